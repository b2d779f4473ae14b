// One evapotranspiration zone for the end-to-end cases, in the model state of a variably saturated
// model: canopy storage cint and leaf-area index lai, half the demand transpiring (c1 0.2, c2 0.1,
// c3 1), moisture limits as saturations (wilting 0.2, field capacity 0.5, oxic 0.8, anoxic 0.95;
// evaporation 0.5 to 0.1), every element in the zone, the roots' share of each element in
// `roots` (2 m deep) and the evaporation's in `evaporation` (1 m deep), whose elements lie at the
// land surface.
#pragma once

#include <utility>
#include <vector>

namespace tnw::testing {

void one_et_zone(double cint, double lai, const std::vector<std::pair<int, double>>& roots,
                 const std::vector<std::pair<int, double>>& evaporation);

}  // namespace tnw::testing
