// The command line's assignment parser over arbitrary text: whatever it accepts names a
// field of the table and a code that field can hold, which the image keeps and shows.
#include "fuzz_support.h"

#include "fields.h"
#include "model/defaults.h"

#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = ctl::ParseAssignment(text);
    if (const auto* error = std::get_if<ctl::AssignmentError>(&parsed)) {
        FUZZ_CHECK(!error->message.empty());
        return 0;
    }
    const ctl::Assignment& a = std::get<ctl::Assignment>(parsed);
    FUZZ_CHECK(a.field.def != nullptr);
    // The name it was found by comes back from the table.
    const std::string name = a.field.name();
    const auto again = ctl::FindField(name);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->def == a.field.def && again->channel == a.field.channel &&
               again->band == a.field.band);
    const int block = a.field.block();
    FUZZ_CHECK(block >= 0 && block < model::kChannelBlockEnd);
    // The code fits its bytes, the image keeps it, and it reads as a known value.
    FUZZ_CHECK(a.code >= 0 && a.code <= (a.field.def->width == 2 ? 0xFFFF : 0xFF));
    model::GroupImage image;
    model::Init_value(image);
    ctl::StoreCode(image, a.field, a.code);
    FUZZ_CHECK(ctl::StoredCode(image, a.field) == a.code);
    const ctl::Shown shown = ctl::Show(a.field, a.code);
    FUZZ_CHECK(shown.known);
    FUZZ_CHECK(!shown.text.empty());
    // What is shown parses to the same code.
    const auto back = ctl::ParseValue(a.field, shown.text);
    FUZZ_CHECK(back.has_value() && *back == a.code);
    return 0;
}
