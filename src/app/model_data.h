#pragma once

#include "model/group_image.h"
#include "model/preset_names.h"
#include "model/system_data.h"

// The device's settings as the window shows them. The queue of what is still to be written
// is the device session's.
//
// The working image and whether writes are held are the device session's; the window reaches
// them by their names.
struct ModelData {
    ModelData(model::GroupImage& image, bool& writesHeld)
        : GroupImage(image), WritesHeld(writesHeld) {}

    model::GroupImage& GroupImage;
    // The unit whose device-wide data the window shows (SystemData()): the one its read chain
    // read, under the id it has now. The data itself is the session's, kept once per unit.
    int SystemDataUnit = 0;
    model::PresetNames PresetNames;
    // While set, model changes queue no writes: from start until the first group read-back
    // has been applied, and around every refresh of the controls.
    bool& WritesHeld;
};
