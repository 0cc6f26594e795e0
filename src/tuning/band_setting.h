#pragma once

#include "graph/response.h"
#include "model/channel_values.h"

// What the tuning library adds to a band of the image: the cookbook filter the unit's band
// is. A band is the model's own type, designed by the graph's own code, so that the fit, the
// export and the drawn curve evaluate every band alike.
namespace tuning {

// The cookbook Q of a peaking band whose response is the unit's band exactly (at the unit's
// rate): the unit's bandwidth formula differs from the cookbook one, so this is neither the
// Q the field shows nor the one the curve is designed with.
double EffectiveQ(const model::Band& s);

} // namespace tuning
