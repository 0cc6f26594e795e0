#pragma once

#include "model/group_image.h"
#include "model/param_map.h"

#include <string>
#include <string_view>

// The texts under which edits appear in the undo and redo menus: "Mid band 3 gain",
// "Main high-pass frequency", "High mute". A label names exactly one value of the image (a
// graph drag of a band names the band), so it also serves as the merge key of a run of
// wheel steps or drag moves on that value.
namespace history {

// "Main", "High", "Mid", "Low" for channels 0-3; empty for any other value.
std::string_view ChannelName(int channel);

// Label of an edit of a channel's field, a row of the parameter map; band 0-9 for the band
// fields (shown as 1-10) and ignored for the others. Empty where the channel has no such
// field or the band is not one.
std::string EditLabel(int channel, const model::ParamField& field, int band = 0);

// Label of a drag of a band's point on the graph, its frequency and gain at once: the band
// alone, "Mid band 5". Empty for a channel or band that is none.
std::string PointLabel(int channel, int band);

// The label of what an edit changed, found from the image before and after it: the first
// block that differs and the field its changed bytes belong to (a band whose frequency and
// gain both moved is a drag of its point). Empty when nothing changed or the block is
// nobody's.
std::string LabelOfChange(const model::GroupImage& before, const model::GroupImage& after);

} // namespace history
