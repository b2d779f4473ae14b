// Zoned overrides of element-wise porous-medium properties, applied by the zonation update.
#pragma once

#include <cstdint>

#include "rt/array.h"

namespace tnw::vr_data {

// Zones override the element conductivities, porosities, specific storages (model file).
inline bool overwriteelemk = false;
inline bool overwriteelempor = false;
inline bool overwriteelemstor = false;
// Only the elements of the property's mask are overridden (model file).
inline bool overwriteelemkzonalonly = false;
inline bool overwriteelemporzonalonly = false;
inline bool overwriteelemstorzonalonly = false;
// Bit sets over the elements: the element always takes its zone's value (model file).
extern rt::Array<std::int32_t> kzonedmask;
extern rt::Array<std::int32_t> porzonedmask;
extern rt::Array<std::int32_t> storzonedmask;
// Conductivity components of each zone, kzoned(zone, 1..3 or 1..6) (model file).
extern rt::Array2<double> kzoned;
// Element factor on the zone conductivities and on the zone porosity (model file).
extern rt::Array<double> kscale;
extern rt::Array<double> porscale;
// Porosity and specific storage of each zone (model file).
extern rt::Array<float> porzoned;
extern rt::Array<double> storzoned;

}  // namespace tnw::vr_data
