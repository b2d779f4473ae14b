// The fractions a cell offers downstream under the class sub-step method: over the sub-steps of a
// step, the running mean of its fractions at the step start and at the end of each sub-step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hmc_fixture.h"

namespace tnw::hmc_mod {
namespace {

using namespace testfix;

TEST(HmcOffered, RunningMeanOverTheSubsteps) {
    tnw::testing::TempDir dir;
    build_chain(2);
    write_setup(chain_setup(2));
    hydraulicmixingcell h;
    setup(h);
    h.nfrac_used = 2;
    // Cell 1 holds fraction 1 only; cell 2, which feeds it 10 per step, fraction 2 only. Storage
    // 10 at both ends, 10 out: each quarter sub-step keeps 3/4 of fraction 1.
    h.frac(1, 1) = 1.0, h.frac(1, 2) = 0.0, h.frac(2, 1) = 0.0, h.frac(2, 2) = 1.0;
    pm().updatestorage(1, 10.0, 0.0, 1.0);
    h.Vin_adj(1, 1) = 10.0;
    h.Vout(1) = -10.0;
    // One class, one plane; cell 2 is not mixed in the step and offers its fractions.
    h.class_count.assign(31, 0);
    h.class_count[0] = 2;
    h.plane_of_class.fill(0);
    h.plane_of_class[0] = 1;
    h.nplanes = 1;
    h.subtime_fractions.allocate(2, 1, 2);
    h.subtime_fractions.fill(-1.0);
    h.ratio_class.allocate(2), h.sub_calc_arr.allocate(2);
    h.ratio_class.fill(1), h.sub_calc_arr.fill(1);
    h.mix_in.clear();
    gather_inflows(h, 1, 1);
    double e = 0.0;
    int en = 0;
    // Three full quarter sub-steps and the final quarter.
    std::vector<double> ends = {1.0};
    for (int b = 1; b <= 4; ++b) {
        SCOPED_TRACE(b);
        ghmc_sub(h, 1, 1, e, en, b, 0.25, 3, 0.25, 1);
        ends.push_back(h.frac(1, 1));
        EXPECT_NEAR(h.frac(1, 1), std::pow(0.75, b), 1e-15);
        double mean = 0.0;
        for (double f : ends) mean += f;
        mean /= static_cast<double>(ends.size());
        EXPECT_NEAR(h.subtime_fractions(1, 1, 1), mean, 1e-15);
        EXPECT_NEAR(h.subtime_fractions(2, 1, 1), 1.0 - mean, 1e-15);
    }
}

}  // namespace
}  // namespace tnw::hmc_mod
