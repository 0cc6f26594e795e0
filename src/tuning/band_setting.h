#pragma once

#include "tuning/filter_file.h"

#include "graph/response.h"
#include "model/channel_values.h"

#include <optional>
#include <string>

// What the tuning library adds to a band of the image: the cookbook filter the unit's band
// is. A band is the model's own type, designed by the graph's own code, so that the fit, the
// export and the drawn curve evaluate every band alike.
namespace tuning {

// The rate the unit's sections run at; the cookbook filter of a band is one at this rate.
inline constexpr double kUnitRate = 96000;

// The cookbook Q of a peaking band whose response is the unit's band exactly (at the unit's
// rate): the unit's bandwidth formula differs from the cookbook one, so this is neither the
// Q the field shows nor the one the curve is designed with.
double EffectiveQ(const model::Band& s);

// The cookbook filter the unit makes of a band at kUnitRate, as a filter text file holds it:
// PK, LSC or HSC with its frequency, gain and Q, each rounded to the digits the file writes
// (QDecimals). A peaking band's Q is its effective Q; a shelf's frequency and Q are read off
// its section, since the unit moves its shelves' frequencies and gives them slopes of its
// own. Nothing for a flat band or a type code that is none.
std::optional<FileFilter> CookbookFilter(const model::Band& s);

// A number as a filter text file writes it: fixed, with that many decimals and a point,
// whatever the process's locale (the window's may write a comma).
std::string FileDecimal(double v, int decimals);

// The decimals a file's Q is written with: enough to tell every band the unit can hold from
// its neighbours, Q 0.0085 of a wide band at 21900 Hz included.
int QDecimals(double q);

// The band whose CookbookFilter is the file's filter exactly, as an export of the unit's
// bands writes it: what the import at kUnitRate sets, so that an export read back is the
// settings it was made of. A shelf comes with the factory Q index, which it does not use.
// Nothing for a filter that no band is written as.
std::optional<model::Band> BandWrittenAs(const FileFilter& f);

} // namespace tuning
