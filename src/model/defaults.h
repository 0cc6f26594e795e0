#pragma once

#include "model/group_image.h"

namespace model {

// Factory defaults of every channel block. Spare blocks and the trailer are left as they
// are (zero at start-up). The window's own Init_value resets its editing state around it.
void Init_value(GroupImage& image);

} // namespace model
