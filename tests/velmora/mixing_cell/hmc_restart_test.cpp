// The fractions across a restart: the segment read back bit for bit, a stopped and continued run
// equal to an uninterrupted one, and restart matrices that do not fit the model.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "hmc_fixture.h"

namespace tnw::hmc_mod {
namespace {

using namespace testfix;

// Gives the caller a unit it must hand back with freeunit. Writing replaces a file of that name,
// while reading needs one that exists. A failed open is recorded as a test failure, but the unit
// is still returned.
int open_stream(const std::string& file, bool write) {
    int unit = newfileunitmod::getunit();
    rt::OpenOptions o;
    o.form = rt::Form::unformatted;
    o.access = rt::Access::stream;
    o.status = write ? rt::OpenStatus::replace : rt::OpenStatus::old;
    o.action = write ? rt::Action::write : rt::Action::read;
    EXPECT_EQ(rt::open(unit, file, o), 0);
    return unit;
}

// Compares bytes, not values, so 0.0 and -0.0 differ. The shapes are compared first because the
// byte count comes from a alone and must also fit b.
bool same_bits(const FracMatrix& a, const FracMatrix& b) {
    return a.size(1) == b.size(1) && a.size(2) == b.size(2) &&
           std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) == 0;
}

TEST(HmcRestart, SegmentReadsBackBitForBit) {
    tnw::testing::TempDir dir;
    newfileunitmod::freeunitall();
    hydraulicmixingcell a;
    a.frac.allocate(3, 2);
    // Cells fastest, as the segment holds them.
    const double v[] = {0.1, -0.0, std::numeric_limits<double>::denorm_min(), 1.0 / 3.0, 1e300, 0.7};
    // The cell index runs fastest: cell 2 of fraction 2 takes v[1 + 3 * 1] = v[4], which is 1e300.
    for (int l = 1; l <= 2; ++l)
        for (int u = 1; u <= 3; ++u) a.frac(u, l) = v[(u - 1) + 3 * (l - 1)];
    int u = open_stream("restart_state.dat", true);
    a.writerestartdata(u);
    hydraulicmixingcell empty;
    empty.writerestartdata(u);
    newfileunitmod::freeunit(u);
    // The 3 x 2 matrix holds 6 doubles, 48 bytes, on top of 8 others; the object without fractions
    // adds only 8.
    EXPECT_EQ(std::filesystem::file_size("restart_state.dat"), 8u + 48u + 8u);

    hydraulicmixingcell b;
    u = open_stream("restart_state.dat", false);
    b.readrestartdata(u);
    ASSERT_EQ(b.frac_restart.size(1), 3);
    ASSERT_EQ(b.frac_restart.size(2), 2);
    EXPECT_EQ(std::memcmp(b.frac_restart.data(), v, sizeof v), 0);
    b.readrestartdata(u);  // a second read replaces the first
    EXPECT_EQ(b.frac_restart.size(), 0);
    newfileunitmod::freeunit(u);
}

class HmcContinue : public ::testing::Test {
  protected:
    void SetUp() override {
        newfileunitmod::freeunitall();
        build_chain(4);
        auto s = chain_setup(4);
        s.rel_error_volume = 1e-6;
        write_setup(s);
    }
    // Steps from..to of steady flow 1.5 through cells of storage 2, each of length 1.
    void run(hydraulicmixingcell& h, int from, int to) {
        // Step k starts at time k - 1, so a run continued at step 4 starts at time 3, as the
        // uninterrupted one does. Times and flows must be in place before hmc_main mixes the step.
        for (int k = from; k <= to; ++k) {
            vr_data::cur_time = k - 1;
            ifmm::model.settimecomponents(1.0, k);
            steady_flow(4, 1.5, 2.0);
            stdout_of([&] { h.hmc_main(k); });
        }
    }
    tnw::testing::TempDir dir;
};

TEST_F(HmcContinue, StoppedAndContinuedRunMatchesTheUninterruptedOne) {
    hydraulicmixingcell whole;
    stdout_of([&] { whole.initialise_hmc("abc", 0); });
    run(whole, 1, 6);

    hydraulicmixingcell first;
    newfileunitmod::freeunitall();
    stdout_of([&] { first.initialise_hmc("abc", 0); });
    run(first, 1, 3);
    int u = open_stream("restart_state.dat", true);
    first.writerestartdata(u);
    newfileunitmod::freeunit(u);

    hydraulicmixingcell second;
    newfileunitmod::freeunitall();
    u = open_stream("restart_state.dat", false);
    // The read must come before initialise_hmc, which with restart_sim set takes its starting
    // fractions from frac_restart and leaves that matrix unallocated.
    second.readrestartdata(u);
    newfileunitmod::freeunit(u);
    vr_data::restart_sim = 2;
    stdout_of([&] { second.initialise_hmc("abc", 0); });
    // The flag is global and would otherwise carry over into later set-ups.
    vr_data::restart_sim = 0;
    EXPECT_TRUE(second.initial_fractions);
    EXPECT_FALSE(second.frac_restart.allocated());
    run(second, 4, 6);
    EXPECT_TRUE(same_bits(whole.frac, second.frac));
    // Fraction 2 must be present in cell 4, so the match above is not just between columns of
    // zeros.
    EXPECT_GT(whole.frac(4, 2), 0.0);
}

// A step solved again after the analysis ran is mixed from the fractions of its start.
TEST_F(HmcContinue, RepeatedStepMixesFromItsStart) {
    hydraulicmixingcell once, twice;
    stdout_of([&] { once.initialise_hmc("abc", 0); });
    run(once, 1, 2);
    newfileunitmod::freeunitall();
    stdout_of([&] { twice.initialise_hmc("abc", 0); });
    run(twice, 1, 2);
    // Solves step 2 again at the same time and flows. Starting from the fractions the first solve
    // left would mix the step twice and change the bits.
    run(twice, 2, 2);
    EXPECT_TRUE(same_bits(once.frac, twice.frac));
}

TEST_F(HmcContinue, EmptyRestartMatrixKeepsTheSetupFractions) {
    hydraulicmixingcell h;
    // Allocated with no elements, which is different from a matrix that was never allocated.
    h.frac_restart.allocate(0, 0);
    vr_data::restart_sim = 2;
    ::testing::internal::CaptureStderr();
    stdout_of([&] { h.initialise_hmc("abc", 0); });
    std::string err = ::testing::internal::GetCapturedStderr();
    vr_data::restart_sim = 0;
    EXPECT_NE(err.find("The restart state holds no mixing-cell fractions"), std::string::npos) << err;
    EXPECT_FALSE(h.initial_fractions);
    ASSERT_EQ(h.frac.size(1), 4);
    ASSERT_EQ(h.frac.size(2), 2);
    EXPECT_EQ(h.frac(3, 1), 1.0);
}

TEST_F(HmcContinue, RestartMatrixOfAnotherShapeIsAnInputError) {
    hydraulicmixingcell h;
    h.frac_restart.allocate(3, 2);
    vr_data::restart_sim = 2;
    // The exit happens in a child process, so this process goes on and must still reset
    // restart_sim.
    EXPECT_EXIT(
        h.initialise_hmc("abc", 0), ::testing::ExitedWithCode(1),
        literal("restart_state.dat: mixing-cell fractions of shape 3 x 2 do not match the model's 4 x 2"));
    vr_data::restart_sim = 0;
}

}  // namespace
}  // namespace tnw::hmc_mod
