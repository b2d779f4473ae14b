// The solute of the transport benchmarks: zone 1 sorbing, decaying and dispersing, a time weighting
// of 1/2 and a step of 0.5, set over the transport state of the current mesh.
#pragma once

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/trans_element_fixture.h"

namespace bench_solute {

// Lays out the transport state (every switch off) and sets the solute's properties.
inline void sorbing_decaying_solute() {
    namespace vd = tnw::vr_data;
    tnw::testing::transport_model();
    vd::delta = 0.5;
    vd::twc = 0.5;
    vd::al(1) = 0.5;
    vd::at(1) = 0.1;
    vd::atv(1) = 0.05;
    vd::diffrac(1) = 1e-4;
    vd::dkd(1, 1) = 0.2;
    vd::bdens(1) = 1.6;
    vd::clambda(1, 1) = 0.01;
}

}  // namespace bench_solute
