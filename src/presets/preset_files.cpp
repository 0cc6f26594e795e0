#include "app/main_window.h"

// Preset files and the all-groups transfers. None of them is offered yet: no request for a
// stored group or a file save goes out, so these have nothing to act on.

void TForm1::Ack_Rw_20_Group_proc(std::span<const std::uint8_t>) {}
void TForm1::OfferOneGroupSave(std::span<const std::uint8_t>) {}
void TForm1::tmr_apply20grpTimer() {}
void TForm1::tmr_send20grpTimer() {}
