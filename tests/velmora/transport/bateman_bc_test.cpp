// Decay-chain boundary values: the single-precision Laplace inversion against closed forms, and the
// chain's zone values.
#include "velmora/transport/bateman_bc.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>

#include "rt/units.h"
#include "support/tempdir.h"
#include "transport_bc_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using cd = std::complex<double>;

// The inversion as bateman_bc drives it: T = 0.799 t, gamma = -ln(1e-4) / (2 T), M = 5.
double invert(const std::function<cd(cd)>& F, float t) {
    const float T = 0.799f * t;
    // 9.2103405 is -ln(1e-4). For t = 10, T is 7.99 and gamma about 0.576; t must be above 0,
    // since gamma divides by T.
    const float gamma = 9.2103405f / (2.0f * T);
    std::array<std::complex<float>, 11> a{};
    // The 2 M + 1 = 11 samples lie on the line Re s = gamma, pi / T apart. F is evaluated in
    // double and only then rounded, so the error measured is that of the single-precision
    // inversion.
    for (int k = 0; k <= 10; ++k) a[k] = std::complex<float>(F(cd(gamma, k * M_PI / T)));
    return hoog2s(a, t, gamma, T, 5, bateman_mxterm);
}

TEST(Hoog2s, ClosedFormsWithinItsOwnError) {
    const double c0 = 2.0, l1 = 0.3, l2 = 0.05;
    struct Case {
        const char* name;
        std::function<cd(cd)> F;
        std::function<double(double)> f;
    };
    // The daughter form divides by l2 - l1, so the two decay constants must differ. At t = 10 it
    // gives about 1.336.
    const Case cases[] = {
        {"constant", [&](cd s) { return c0 / s; }, [&](double) { return c0; }},
        {"decay", [&](cd s) { return c0 / (s + l1); }, [&](double t) { return c0 * std::exp(-l1 * t); }},
        {"daughter", [&](cd s) { return l1 * c0 / ((s + l1) * (s + l2)); },
         [&](double t) { return c0 * l1 * (std::exp(-l1 * t) - std::exp(-l2 * t)) / (l2 - l1); }},
    };
    // The tolerance is absolute, 4e-4 for c0 = 2, so late times with nearly vanished values are
    // held no tighter than early ones.
    for (const auto& c : cases)
        for (float t : {0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f})
            EXPECT_NEAR(invert(c.F, t), c.f(t), 2e-4 * c0) << c.name << " at t = " << t;
}

TEST(Hoog2s, DimensionMismatchStops) {
    std::array<std::complex<float>, 11> a{};
    // The stop ends the process, so it runs in a death-test child and the other tests go on.
    EXPECT_EXIT(hoog2s(a, 1.0f, 1.0f, 1.0f, 5, 10), ::testing::ExitedWithCode(1),
                "Main-hoog dimension mismatch in mxterm.\nmxterm: 12, mxterm-main: 10");
}

class BatemanBc : public ::testing::Test {
  protected:
    void SetUp() override {
        using namespace vr_data;
        nunk = nn = 4;
        testing::transport_state(3);
        // Chain 1 -> 2 (yield 1); species 1 lists species 3 as its parent, which comes later and
        // so adds nothing.
        npa.allocate(3);
        kparen.allocate(3, 1);
        aparen.allocate(3, 1);
        npa(1) = 1;
        kparen(1, 1) = 3;
        aparen(1, 1) = 1.0;
        npa(2) = 1;
        kparen(2, 1) = 1;
        aparen(2, 1) = 1.0;
        npa(3) = 0;
        clambda.allocate(3, 1);
        clambda(1, 1) = 0.3;
        clambda(2, 1) = 0.05;
        clambda(3, 1) = 0.2;
        // Nodes 1 and 2 form zone 1, with 2.0 from time 0 to 100; node 3 forms zone 2, whose panel
        // begins only at 50.
        testing::first_type_zones({{1, 2}, {3}}, {{{0.0, 100.0, 2.0}}, {{50.0, 100.0, 1.0}}});
        // Species 2 and 3 start at 0 in zone 1; species 3 has its own source.
        conc_bc1(1, 1, 2) = 0.0;
        // Species 3 starts from 5 here but from 0 in the third-type zone below.
        conc_bc1(1, 1, 3) = 5.0;
        testing::third_type_zones({{{{1, 1}}, 1, {0.0, 100.0, 2.0}}});
        conc_bc3(1, 1, 2) = 0.0;
        conc_bc3(1, 1, 3) = 0.0;
        idbg = 93;
        ASSERT_EQ(rt::open(idbg, (dir.path() / "dbg").string(), {rt::OpenStatus::replace}), 0);
    }
    // Runs before dir is destroyed, so the unit does not stay open past its folder's object.
    void TearDown() override { rt::close(vr_data::idbg); }
    testing::TempDir dir;
};

TEST_F(BatemanBc, ChainValuesAtTheMiddleOfTheStep) {
    using namespace vr_data;
    // The middle of the step is 10.5 - 1.0 / 2 = 10, the t of the closed forms below.
    sim_time = 10.5;
    delta = 1.0;
    // Marker values: -7 shows whether an inactive zone's concentration is written, and node type 1
    // makes the reset to 0 visible.
    current_bc1_conc(2, 1) = -7.0;
    nodtyp_t(3) = 1;
    bateman_bc();
    const double t = 10.0, l1 = 0.3, l2 = 0.05;
    // Species 1 decays alone (its listed parent comes later); species 2 grows in from it.
    EXPECT_NEAR(current_bc1_conc(1, 1), 2.0 * std::exp(-l1 * t), 4e-4);
    EXPECT_NEAR(current_bc1_conc(1, 2), 2.0 * l1 * (std::exp(-l1 * t) - std::exp(-l2 * t)) / (l2 - l1), 4e-4);
    // The same relative allowance as for the others: 2e-4 of the starting value 5.
    EXPECT_NEAR(current_bc1_conc(1, 3), 5.0 * std::exp(-0.2 * t), 1e-3);
    EXPECT_NEAR(current_bc3_conc(1, 2), 2.0 * l1 * (std::exp(-l1 * t) - std::exp(-l2 * t)) / (l2 - l1), 4e-4);
    // Zone 2 has no panel at this time: inactive, its node type 0, its value kept.
    EXPECT_FALSE(zone_bc1_active(2));
    EXPECT_EQ(nodtyp_t(3), 0);
    EXPECT_EQ(current_bc1_conc(2, 1), -7.0);
    EXPECT_EQ(nodtyp_t(1), 1);
    EXPECT_TRUE(zone_bc3_active(1));
    // Closed before reading, so that everything written to the unit is in the file.
    rt::close(idbg);
    const std::string text = dir.read("dbg");
    EXPECT_NE(text.find(" Computing Bateman, zone,conbc,time:"), std::string::npos);
    EXPECT_NE(text.find(" Species No. "), std::string::npos);
    char line[32];
    // Formatted from the computed value, not the closed form, so the text must match to the last
    // of its six decimals.
    std::snprintf(line, sizeof line, "%5d%16.6f", 1, current_bc1_conc(1, 1));
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

// The middle of this step is 0.5 - 0.5 = 0, where the inversion's T would be 0; the values must
// therefore equal the specified ones exactly, with no tolerance.
TEST_F(BatemanBc, AtTheStartTheSpecifiedValues) {
    using namespace vr_data;
    sim_time = 0.5;
    delta = 1.0;
    bateman_bc();
    EXPECT_EQ(current_bc1_conc(1, 1), 2.0);
    EXPECT_EQ(current_bc1_conc(1, 2), 0.0);
    EXPECT_EQ(current_bc1_conc(1, 3), 5.0);
    EXPECT_EQ(current_bc3_conc(1, 1), 2.0);
}

}  // namespace
}  // namespace tnw
