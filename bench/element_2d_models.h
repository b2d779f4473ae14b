// The fracture and overland elements of the 2-D element benchmarks: one wet sloping overland
// quadrilateral (upstream weighting, rills and obstructions) and one unsaturated fracture
// triangle (pseudo-soil relation, compressive storage), set into a model the caller has made
// over their nodes.
#pragma once

#include <vector>

#include "velmora/flow/flow2d_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace bench_models {

namespace vd = tnw::vr_data;

inline const std::vector<tnw::testing::Point> overland_nodes = {
    {0, 0, 0.30}, {1.2, 0, 0.22}, {1.1, 0.9, 0.05}, {0, 1.0, 0.12}};
inline const std::vector<tnw::testing::Point> fracture_nodes = {
    {0, 0, 0.30}, {1.2, 0, 0.22}, {1.1, 0.9, 0.05}};

inline void overland_state() {
    vd::processing_2d = 4;
    vd::upstream = true;
    vd::rillsh(1) = 0.02;
    vd::obstsh(1) = 0.15;
    vd::max_flow_depth = 0.12;
    vd::min_depth = 1e-6;
    vd::xyfrictionsave.fill(0.05);
    const double d[] = {0.09, 0.21, 0.17, 0.06};
    for (int k = 1; k <= 4; ++k) {
        vd::hnew(k) = d[k - 1];
        vd::hold(k) = 0.8 * d[k - 1];
    }
}

inline void fracture_state() {
    tnw::testing::pseudo_soil_zones(-2.0);
    vd::processing_2d = 2;
    vd::upstream = true;
    vd::ap(1) = 0.01;
    vd::stfrac(1) = 0.2;
    const double h[] = {-0.3, -1.1, -0.7};
    for (int k = 1; k <= 3; ++k) {
        vd::hnew(k) = h[k - 1];
        vd::hold(k) = 0.9 * h[k - 1];
    }
}

}  // namespace bench_models
