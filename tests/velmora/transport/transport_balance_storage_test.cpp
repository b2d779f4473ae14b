// The storage the transport balance counts against the storage the solve holds: heat with a
// retardation other than 1 in fractures and overland flow, a tracer in a filled well.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../flow/line_fixture.h"
#include "element_2d_trans_fixture.h"
#include "support/transportsystem.h"
#include "velmora/flow/properties_1d.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/global_assembly_1d_trans.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::Point;
using tnw::testing::Transport2d;
using tnw::testing::transport2d_model;

// Heat in a triangle of the fracture (aperture 0.2, saturation 0.5) or of the overland domain (unit
// depth at every node), retardation 2, conduction on, no advection; step 2. The solve's storage
// is its matrix applied to the temperatures times the step (conduction rows and columns sum to
// zero); the balance's dissolved and sorbed shares must add up to it.
TEST(TransportBalanceStorage, HeatInFracturesAndOverlandFlowStoresAsTheSolve) {
    const std::vector<Point> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (bool overland : {false, true}) {
        SCOPED_TRACE(overland ? "overland" : "fracture");
        auto model = [&] {
            transport2d_model(triangle);
            vd::cvolume = true;  // without conductance: no advection
            vd::frack(1) = 0.0;
            vd::processing_2d = overland ? 4 : 2;
            vd::xyfrictionsave.fill(1e30);
            vd::is_temperature(1) = 1;
            vd::density = false;
            vd::rho = 1000.0;
            vd::delta = 2.0;
            vd::ap(1) = 0.2;
            vd::satfrac(1) = 0.5;
            vd::rfrac(1, 1) = vd::rolf(1, 1) = 2.0;
            const double c[] = {10, 20, 60}, co[] = {30, 30, 0};
            for (int k = 1; k <= 3; ++k) {
                vd::cnew(k) = c[k - 1];
                vd::cold(k) = co[k - 1];
                vd::hnew(k) = vd::hold(k) = 1.0;
            }
        };
        model();
        Transport2d solve{1, 2, 3};
        solve.run();
        double stored = 0.0;
        for (int i = 1; i <= 3; ++i)
            stored += solve.row_times(i, [](int k) { return vd::cnew(k); }) * vd::delta;
        ASSERT_GT(stored, 0.0);

        model();
        vd::do_mass_balance = true;
        Transport2d balance{1, 2, 3};
        balance.run();
        EXPECT_NEAR(balance.rec(20) + balance.rec(22), stored, 1e-9 * stored);
        // Sorbed as much as dissolved at R = 2.
        EXPECT_NEAR(balance.rec(22), balance.rec(20), 1e-9 * stored);

        // The initial storage of the first step, at the old temperatures (mean 20), alike.
        model();
        vd::first_timestep = true;
        Transport2d first{1, 2, 3};
        first.run();
        EXPECT_NEAR(first.rec(18), first.rec(17), 1e-9 * first.rec(17));
        EXPECT_GT(first.rec(17), 0.0);
        vd::do_mass_balance = vd::first_timestep = false;
    }
}

// A well element filled with gravel of porosity 0.25 (full, no advection: equal driving heads),
// the tracer at 3 in both nodes: the solve's storage rows and the balance's mass hold the water
// of the infill's pores, phi A L.
TEST(TransportBalanceStorage, FilledWellHoldsItsPoreWater) {
    tnw::testing::line_model(6);
    tnw::testing::transport_system(6, 1);
    vd::delta = 10.0;
    for (auto* a : {&vd::diffrac}) a->allocate(1), a->fill(0.0);
    for (auto* a : {&vd::is_temperature, &vd::do_dstar}) a->allocate(1), a->fill(0);
    vd::wellvlong = {0.0};
    vd::wellcpldispersivity = {0.0};
    vd::al = {0.5};
    vd::tort = {0.4};
    vd::backward = vd::flux_limiter = vd::assemble_advection_only = vd::cvolume = false;
    vd::first_timestep = vd::reactive_transport = vd::overland_flow = false;
    vd::age_isp = 0;
    vd::mtwell = 0.0;
    vd::mitwell = {0.0};
    vd::welladvtrans.allocate(3, 4, 1, 1);
    vd::welldisptrans.allocate(3, 4, 1, 1);
    vd::welladvtrans.fill(0.0);
    vd::welldisptrans.fill(0.0);
    vd::link_pm2olf = {5, 6};
    vd::wellinfilled = {1};
    vd::stor = {1e-4};
    vd::kxx = {1e-3};
    vd::por = {0.25f};
    vd::saturated = true;
    vd::hnew(3) = vd::hold(3) = vd::hnew(4) = vd::hold(4) = 1.0;
    for (int u : {3, 4}) tnw::testing::conc(1, u) = tnw::testing::conc_old(1, u) = 3.0;

    int zone = 0, nodes[8] = {}, unk[8] = {}, up[8][8] = {};
    double volume = 0, length = 0, f = 0;
    float phi = 0;
    double h[8] = {}, ho[8] = {}, hp[8] = {}, z[8] = {}, kr[8] = {}, k[8] = {}, a[8] = {}, krp[8] = {},
           kp[8] = {}, ap[8] = {}, s[8] = {}, so[8] = {}, sp[8] = {}, per[8] = {}, pp[8] = {}, x[8] = {},
           xp[8] = {};
    tnw::get_1d_prop(1, zone, nodes, unk, volume, phi, h, ho, hp, z, kr, k, a, length, krp, kp, ap, s, so, sp,
                     up, per, pp, f, x, xp);
    ASSERT_FLOAT_EQ(phi, 0.25f);
    const double water = 0.25 * 0.5 * length * (a[0] * s[0] + a[1] * s[1]);

    auto run = [] {
        int n[2], u[2], p[2], o[2];
        double em[8][8], b[8], c[2], q[2], d[2], cp[2], qo[2], dol[2], cw[2];
        tnw::assembly_element_1d_trans(1, 1, n, u, em, b, c, false, p, q, d, cp, false, o, qo, dol, cw);
        return std::pair{em[0][0] + em[0][1] + em[1][1] + em[1][0], b[0] + b[1]};
    };
    const auto [rows, old] = run();
    EXPECT_NEAR(rows * vd::delta, water, 1e-12 * water);
    EXPECT_NEAR(old * vd::delta, water * 3.0, 1e-12 * water);
    vd::do_mass_balance = true;
    run();
    EXPECT_NEAR(vd::mtwell, water * 3.0, 1e-12 * water);
    vd::do_mass_balance = false;
}

}  // namespace
