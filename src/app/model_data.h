#pragma once

#include "model/group_image.h"
#include "model/pending_blocks.h"
#include "model/preset_names.h"
#include "model/system_data.h"

// The device's settings as the window holds them, and the queue of what is still to be
// written.
struct ModelData {
    model::GroupImage GroupImage;
    model::SystemData SystemData;
    model::PresetNames PresetNames;
    model::PendingBlocks PendingBlocks;
    // While set, model changes queue no writes: from start until the first group read-back
    // has been applied, and around every refresh of the controls.
    bool WritesHeld = false;
    // This connection's device-wide bytes have arrived: only then may the system block be
    // written back (it carries the device's id and threshold).
    bool SystemDataArrived = false;
};
