// The storage the transport balance counts in fractures and overland flow against the storage the
// solve holds: heat with a retardation other than 1.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "element_2d_trans_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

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
        for (int i = 1; i <= 3; ++i) stored += solve.row_times(i, [](int k) { return vd::cnew(k); }) * vd::delta;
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

}  // namespace
