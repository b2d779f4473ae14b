// Heat stored in a line element whose pipe is filled with porous material: the infill's pores hold
// the water, its grains store heat too, and the solve and the balance take the same storage.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../flow/line_fixture.h"
#include "support/transportsystem.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/global_assembly_1d_trans.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::conc;
using tnw::testing::conc_old;

constexpr double kPhi = 0.25, kRhoW = 1000.0, kCl = 4000.0, kBdens = 1200.0, kCs = 800.0;

// One full well element (nodes 1, 2 of elevations 1, 0, length sqrt(17), radius 0.1) with line
// unknowns 3, 4 at equal driving heads, filled with zone 1's porous material; heat is species 1,
// temperatures 10 and 20 (old 8 and 18).
void filled_well() {
    tnw::testing::line_model(6);
    tnw::testing::transport_system(4, 1);
    vd::is_temperature = {1};
    vd::do_dstar = {0};
    vd::diffrac = {1e-3};
    vd::wellvlong = {0.0f};
    vd::wellcpldispersivity = {0.0};
    vd::al = {0.5};
    vd::tort = {0.4};
    vd::backward = vd::flux_limiter = vd::assemble_advection_only = vd::cvolume = false;
    vd::first_timestep = vd::reactive_transport = vd::overland_flow = false;
    vd::age_isp = 0;
    vd::twc = 1.0;
    vd::c_l = kCl;
    vd::rho_air = 1.2, vd::c_air = 1000.0, vd::k_l = 0.6, vd::k_air = 0.025;
    vd::wellinfilled = {1};
    vd::wellinfilledzone = {1};
    vd::stor = {1e-4};
    vd::kxx = {1e-3};
    vd::por = {static_cast<float>(kPhi)};
    vd::bdens = {kBdens};
    vd::c_s = {kCs};
    vd::saturated = true;
    vd::hnew(3) = vd::hold(3) = vd::hnew(4) = vd::hold(4) = 1.5;
    conc(1, 3) = 10.0, conc(1, 4) = 20.0;
    conc_old(1, 3) = 8.0, conc_old(1, 4) = 18.0;
    vd::mtwell = 0.0;
    vd::mitwell = {0.0};
}

struct Terms {
    double em[8][8], b[8];
};
Terms element() {
    Terms t{};
    int nodes[2], unk[2], p[2], o[2];
    double c[2], q[2], d[2], cp[2], qo[2], dol[2], cw[2];
    tnw::assembly_element_1d_trans(1, 1, nodes, unk, t.em, t.b, c, false, p, q, d, cp, false, o, qo, dol, cw);
    return t;
}

TEST(LineHeatStorage, FilledPipeStoresHeatAsPorousMedium) {
    const double half = 0.5 * std::sqrt(17.0) * std::numbers::pi * 0.01;  // each node's half, L A / 2
    const struct {
        const char* name;
        bool constant_bulk;
        double capacity;  // per unit bulk volume
    } cases[] = {
        // Water in the pores, the grains' bulk density times their specific heat.
        {"from the infill's parts", false, kPhi * kRhoW * kCl + kBdens * kCs},
        // The zone's bulk heat capacity, when the run holds it constant.
        {"zone bulk heat capacity", true, 2.5e6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filled_well();
        vd::constant_rhoc_b = c.constant_bulk;
        vd::rhoc_b = {2.5e6};
        // The solve: each row's storage (the dispersion sums to zero along a row) and the old
        // level's heat on the right-hand side, with twc = 1.
        const Terms t = element();
        const double st = half * c.capacity / vd::delta;
        EXPECT_NEAR(t.em[0][0] + t.em[0][1], st, 1e-12 * st);
        EXPECT_NEAR(t.em[1][1] + t.em[1][0], st, 1e-12 * st);
        EXPECT_NEAR(t.b[0], st * 8.0, 1e-12 * st * 8.0);
        EXPECT_NEAR(t.b[1], st * 18.0, 1e-12 * st * 18.0);
        // The balance: the stored energy of the element.
        vd::do_mass_balance = true;
        element();
        const double stored = half * c.capacity * (10.0 + 20.0);
        EXPECT_NEAR(vd::mtwell, stored, 1e-12 * stored);
    }
}

}  // namespace
