// The simple mixing form of the outflow on one well-mixed cell: rain of its own fraction flows
// through a cell of constant storage, so each sub-step is the implicit step of the cell's mixing
// equation and the rain share after n equal sub-steps has a closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "hmc_fixture.h"

namespace tnw::hmc_mod {
namespace {

using namespace testfix;

// One cell of the simple mixing form over a step of 1: rain qin in, qout out through "out", the
// storage from s0 to s1, the fluxes and the inflows worked for the sub-steps.
void set_up_simple_cell(hydraulicmixingcell& h, double qin, double qout, double s0, double s1) {
    build_chain(1);
    auto set = chain_setup(1);
    set.substep_method = 1;
    write_setup(set);
    setup(h);
    h.nfrac_used = h.nfrac;
    ASSERT_EQ(h.nfrac, 2);
    h.modified_mixing_cell = false;
    h.simple_mixing_cell = true;
    pm().clearbcflux();
    pm().clearstorage();
    pm().setbcflux(1, 1, qin);
    pm().setbcflux(1, 2, -qout);
    pm().updatestorage(1, s0, s1 - s0, 1.0);
    int over = 0;
    double over_max = 0.0;
    flux_vol(h, 1, 1, over, over_max);
    ASSERT_EQ(h.Vout(1), -qout);
    h.mix_in.clear();
    gather_inflows(h, 1, 1);
}

// Rain q into the one cell and q out through "out", storage s, a step of 1; the cell starts with
// the initial water alone.
TEST(HmcSimpleCell, RainShareIsTheClosedFormOfTheWellMixedCell) {
    const double q = 2.0, s = 4.0, x = q * 1.0 / s;
    struct Case {
        int N;  // full sub-steps of share m before the final one of share m_end
        double m, m_end;
    };
    for (const Case c :
         {Case{0, 0.0, 1.0}, Case{3, 0.25, 0.25}, Case{2, 0.3, 0.4}, Case{15, 1.0 / 16, 1.0 / 16}}) {
        SCOPED_TRACE(c.N);
        testing::TempDir dir;
        hydraulicmixingcell h;
        ASSERT_NO_FATAL_FAILURE(set_up_simple_cell(h, q, q, s, s));
        ASSERT_EQ(h.frac(1, 1), 1.0);
        ASSERT_EQ(h.Vin_BC(1, 1), q);
        double e = 0.0;
        int en = 0;
        for (int b = 1; b <= c.N + 1; ++b) ghmc_sub(h, 1, 1, e, en, b, c.m, c.N, c.m_end, 0);
        // A sub-step of share k leaves 1 / (1 + x k) of the water that is not rain.
        const double kept = std::pow(1.0 + x * c.m, -c.N) / (1.0 + x * c.m_end);
        EXPECT_NEAR(h.frac(1, 2), 1.0 - kept, 1e-14);
        EXPECT_NEAR(h.frac(1, 1) + h.frac(1, 2), 1.0, 1e-14);
        EXPECT_LT(e, 1e-14);
        // The continuous cell, 1 - exp(-q t / s), within the implicit steps' error, the sum of
        // (x k)^2 / 2 over the sub-steps.
        const double bound = 0.5 * x * x * (c.N * c.m * c.m + c.m_end * c.m_end);
        EXPECT_NEAR(h.frac(1, 2), 1.0 - std::exp(-x), bound);
    }
}

// A cell that fills over the step: rain 3 in, 1 out, storage from 4 to 6. Its storage, taken to
// change linearly, is S0 + 2 b m at the end of sub-step b, and the outflow's composition differs
// from sub-step to sub-step by the storage it divides by: the first sub-step's outflow is the
// cell's water and the sub-step's rain over T m + S1 (T the rain), the later ones' over T m plus
// the storage at the sub-step's end. Each sub-step's fractions are worked here by those forms
// from the last one's; with the storage held (the test above) S0, Sb and S1 agree, and only a
// changing storage tells them apart (the first sub-step's over T m + Sb is off by 1e-2 here).
// Their sum departs from 1 by what the forms leave out, which the step reports as its error.
TEST(HmcSimpleCell, FillingCellMixesEachSubStepOverItsOwnStorage) {
    const double qin = 3.0, qout = 1.0, s0 = 4.0, s1 = 6.0, m = 0.25;
    const int N = 3;
    testing::TempDir dir;
    hydraulicmixingcell h;
    ASSERT_NO_FATAL_FAILURE(set_up_simple_cell(h, qin, qout, s0, s1));
    double f[2] = {1.0, 0.0};
    const double rain[2] = {0.0, qin};
    double e = 0.0;
    int en = 0;
    for (int b = 1; b <= N + 1; ++b) {
        SCOPED_TRACE(b);
        ghmc_sub(h, 1, 1, e, en, b, m, N, m, 0);
        const double sa = s0 + (s1 - s0) * (b - 1) * m, sb = s0 + (s1 - s0) * b * m;
        const double mixed = qin * m + (b == 1 ? s1 : sb);
        for (int l = 0; l < 2; ++l) {
            const double g = (f[l] * sa + rain[l] * m) / mixed;
            f[l] = ((-qout * g + rain[l]) * m + f[l] * sa) / (b == N + 1 ? s1 : sb);
        }
        EXPECT_NEAR(h.frac(1, 1), f[0], 1e-14);
        EXPECT_NEAR(h.frac(1, 2), f[1], 1e-14);
    }
    EXPECT_NEAR(e, std::fabs(1.0 - f[0] - f[1]), 1e-14);
}

}  // namespace
}  // namespace tnw::hmc_mod
