// Rain into the top of a saturated column under steady downward flow: the rain fraction of the
// top cell follows the recurrence 1 - (1 - c)^k, c = Q dt / V, to round-off, and 1 - exp(-Q t / V)
// within c / (2 e) to first order in c (c (1 + c) / (2 e) bounds it at c = 1/4); the cell below,
// fed by the top cell only, follows 1 - (t1 exp(-t / t1) - t2 exp(-t / t2)) / (t1 - t2),
// ti = Vi / Q, with an error that halves with the step.
#include <gtest/gtest.h>

#include <cmath>

#include "hmc_fixture.h"

namespace tnw::hmc_mod {
namespace {

using namespace testfix;

constexpr double kQ = 1.0, kV1 = 2.0, kV2 = 3.0, kEnd = 8.0;

// Steady flow kQ down a chain of 3 cells of storages kV1, kV2 and kV2.
void column_flow(double dt, double t) {
    ifmm::model.settimecomponents(dt, t);
    pm().clearbcflux();
    pm().clearneighborflux();
    pm().clearstorage();
    pm().setbcflux(1, 1, kQ);
    pm().setbcflux(3, 2, -kQ);
    for (int i = 1; i < 3; ++i) {
        pm().updateneighborflux(i, i + 1, -kQ);
        pm().updateneighborflux(i + 1, i, kQ);
    }
    const double v[] = {kV1, kV2, kV2};
    for (int i = 1; i <= 3; ++i) pm().updatestorage(i, v[i - 1], 0.0, dt);
    double mn, mx, sum;
    pm().updatebalance(mn, mx, sum);
}

double second_cell(double t) {
    const double t1 = kV1 / kQ, t2 = kV2 / kQ;
    return 1.0 - (t1 * std::exp(-t / t1) - t2 * std::exp(-t / t2)) / (t1 - t2);
}

// Runs the column to kEnd in steps dt; returns the largest error of the second cell against its
// closed form and checks the top cell and the fraction sums on the way.
double run_column(double dt) {
    tnw::testing::TempDir dir;
    build_chain(3);
    auto s = chain_setup(3);
    s.rel_error_volume = 1e-9;
    write_setup(s);
    hydraulicmixingcell h;
    setup(h);
    const int steps = static_cast<int>(std::lround(kEnd / dt));
    const double c = kQ * dt / kV1;
    double worst = 0.0;
    for (int k = 1; k <= steps; ++k) {
        vr_data::cur_time = (k - 1) * dt;
        column_flow(dt, k * dt);
        stdout_of([&] { h.hmc_main(k); });
        const double t = k * dt;
        EXPECT_NEAR(h.frac(1, 2), 1.0 - std::pow(1.0 - c, k), 1e-14) << k;
        EXPECT_LE(std::fabs(h.frac(1, 2) - (1.0 - std::exp(-kQ * t / kV1))), c / (2.0 * M_E) * (1.0 + c))
            << k;
        for (int u = 1; u <= 3; ++u) EXPECT_NEAR(h.frac(u, 1) + h.frac(u, 2), 1.0, 1e-12) << k;
        worst = std::max(worst, std::fabs(h.frac(2, 2) - second_cell(t)));
    }
    return worst;
}

TEST(HmcColumn, RainFractionsFollowTheClosedForms) {
    const double coarse = run_column(0.5);
    const double fine = run_column(0.25);
    EXPECT_LT(coarse, 0.1);
    EXPECT_NEAR(coarse / fine, 2.0, 0.3) << coarse << " " << fine;
}

}  // namespace
}  // namespace tnw::hmc_mod
