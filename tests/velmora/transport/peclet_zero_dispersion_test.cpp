// Grid Peclet numbers without dispersion: infinite where water flows, 0 where it does not (round-off
// across the flow included), and the warnings name the infinite number for what it is.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/courant_peclet.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;

const double inf = std::numeric_limits<double>::infinity();

TEST(PecletWithoutDispersion, InfiniteWhereWaterFlowsOnly) {
    vd::vx = {0.5}, vd::vy = {0.0}, vd::vz = {-0.25};
    vd::output_peclet = false;
    double pe[3];
    tnw::updatepecletnum(1, 1.0, 1.0, 2.0, 0.0, 0.0, 0.1, 0.0, 0.0, 0.0, pe);
    EXPECT_EQ(pe[0], inf);
    EXPECT_EQ(pe[1], 0.0);
    EXPECT_EQ(pe[2], 5.0);
    // Across a column flowing along z the heads of a sheet differ in their last digits: that
    // velocity is no flow, whether there is no dispersion across or one as small (here from a
    // longitudinal dispersivity of 0.01 on the round-off component, v_x^2 / |v| 0.01); a component
    // above round-off keeps its number.
    vd::vx = {3.0e-18}, vd::vy = {-1.0e-9}, vd::vz = {-0.25};
    tnw::updatepecletnum(1, 1.0, 1.0, 2.0, 0.01 * 9.0e-36 / 0.25, 1.0e-3, 0.0, 0.0, 0.0, 0.0, pe);
    EXPECT_EQ(pe[0], 0.0);
    EXPECT_DOUBLE_EQ(pe[1], 1.0e-6);
    EXPECT_EQ(pe[2], inf);
}

// One species; x infinite in element 3 (two elements above the limit), y within it, z above it.
struct ZeroDispersionWarning : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        vd::nspeciesmob = 1;
        vd::spname = {"tracer"};
        vd::pecletverbose = false;
        vd::pecletwarning = false;
        for (auto* a : {&vd::peccnt, &vd::pecelem}) a->allocate(3, 1);
        vd::pecmax.allocate(3, 1);
        const double mx[3] = {inf, 0.5, 4.0};
        const int el[3] = {3, 1, 2}, cnt[3] = {2, 0, 1};
        for (int d = 1; d <= 3; ++d) {
            vd::pecmax(d, 1) = mx[d - 1];
            vd::pecelem(d, 1) = el[d - 1];
            vd::peccnt(d, 1) = cnt[d - 1];
        }
    }
    // The warning in a child with the listing on "w.lst"; the child's screen output comes back
    // with the end-of-run note after it.
    tnw::testing::ChildResult run() {
        return run_in_child([] {
            vd::ilst = 1500;
            tnw::rt::OpenOptions o;
            o.status = tnw::rt::OpenStatus::replace;
            tnw::rt::open(vd::ilst, "w.lst", o);
            const std::string before = tnw::peclet_warning_note();
            tnw::writepecletwarning(1);
            tnw::rt::close(vd::ilst);
            tnw::rt::write_line(tnw::rt::stdout_unit, "note before [" + before + "]");
            tnw::rt::write_line(tnw::rt::stdout_unit, "note after [" + tnw::peclet_warning_note() + "]");
            const bool infinite = std::isinf(tnw::largest_peclet_reported());
            tnw::rt::write_line(tnw::rt::stdout_unit,
                                std::string("largest ") + (infinite ? "inf" : "finite"));
        });
    }
};

TEST_F(ZeroDispersionWarning, ListingAndEndOfRunNoteSayTheNumberIsInfinite) {
    const auto r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string lst = dir.read("w.lst");
    EXPECT_NE(lst.find("        x            Infinity         3 *** 2 elements exceed the prescribed maximum"
                       " (no dispersion in x)\n"),
              std::string::npos)
        << lst;
    // Finite rows carry no such note.
    EXPECT_NE(
        lst.find("        z   4.0000000000E+000         2 *** 1 element exceeds the prescribed maximum\n"),
        std::string::npos)
        << lst;
    EXPECT_NE(r.out.find("note before []"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("note after [ (the largest grid Peclet number was infinite: no dispersion where water "
                   "flows)]"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("largest inf"), std::string::npos) << r.out;
}

TEST_F(ZeroDispersionWarning, FiniteNumbersAreNamedAndNoExceedanceNotesNothing) {
    vd::pecmax(1, 1) = 7.5;
    const auto r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("w.lst").find("no dispersion"), std::string::npos);
    EXPECT_NE(r.out.find("note after [ (the largest grid Peclet number was 7.50000000000000)]"),
              std::string::npos)
        << r.out;
    // Without an element above the limit nothing is written and nothing noted.
    for (int d = 1; d <= 3; ++d) vd::peccnt(d, 1) = 0;
    vd::pecmax(1, 1) = inf;
    const auto quiet = run();
    EXPECT_EQ(dir.read("w.lst"), "");
    EXPECT_NE(quiet.out.find("note after []"), std::string::npos) << quiet.out;
}

}  // namespace
