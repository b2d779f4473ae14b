// Grid Courant and Peclet numbers of an element and the warnings written on the screen and in the
// listing file.
#include "velmora/transport/courant_peclet.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;

// Checks the Courant and Peclet numbers of one element against hand-computed values, then the
// warnings that report where such numbers exceed their maximum. The number routines read
// velocities and the time step from the global model state, and the Peclet routine also fills
// per-element arrays there when its output switch and the first-step flag are both set. The
// warning tests fill the global counts, maxima and element tables, run a writer in a child
// process, and compare its screen text, its listing file and the flags it set.
TEST(ElementNumbers, CourantAndPecletByDirection) {
    vd::vx = {2.0}, vd::vy = {0.0}, vd::vz = {-1.0};
    vd::delta = 0.5;
    double cr[3];
    tnw::updatecourantnum(1, 1.0, 2.0, 4.0, 0.25, 2.0, cr);
    EXPECT_EQ(cr[0], 2.0);
    EXPECT_EQ(cr[1], 0.0);
    EXPECT_EQ(cr[2], 0.25);
    // Both Peclet calls need these allocated: the first must leave them at zero, the second writes
    // them.
    for (auto* a : {&vd::pecx, &vd::pecy, &vd::pecz, &vd::pecx2, &vd::pecy2, &vd::pecz2}) a->allocate(1);
    double pe[3];
    // No flow in y and no dispersion there either: 0, not 0/0.
    vd::output_peclet = true, vd::first_timestep = false;
    // Each number is |v| times length over dispersion. The first dispersion triple gives 2*1/0.5 =
    // 4 in x and 1*4/2 = 2 in z. The second triple goes only to the arrays ending in 2: 2*1/0.25 =
    // 8 and 1*4/0.5 = 8.
    tnw::updatepecletnum(1, 1.0, 2.0, 4.0, 0.5, 0.0, 2.0, 0.25, 0.0, 0.5, pe);
    EXPECT_EQ(pe[0], 4.0);
    EXPECT_EQ(pe[1], 0.0);
    EXPECT_EQ(pe[2], 2.0);
    EXPECT_EQ(vd::pecx(1), 0.0);  // element arrays only on the first step
    vd::first_timestep = true;
    tnw::updatepecletnum(1, 1.0, 2.0, 4.0, 0.5, 0.0, 2.0, 0.25, 0.0, 0.5, pe);
    EXPECT_EQ(vd::pecx(1), 4.0);
    EXPECT_EQ(vd::pecy(1), 0.0);
    EXPECT_EQ(vd::pecz(1), 2.0);
    EXPECT_EQ(vd::pecx2(1), 8.0);
    EXPECT_EQ(vd::pecy2(1), 0.0);
    EXPECT_EQ(vd::pecz2(1), 8.0);
    // The flags are global, so they are put back for later tests.
    vd::output_peclet = vd::first_timestep = false;
}

// Counts, maxima and elements of three species; species 3 has the largest number in x and ties
// species 1 in z.
struct Warnings : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        vd::nspeciesmob = 3;
        // The trailing blanks of the first name let a test see that the writer trims it.
        vd::spname = {"tracer   ", "heat", "age"};
        for (auto* a : {&vd::courcnt, &vd::courelem, &vd::peccnt, &vd::pecelem}) a->allocate(3, 3);
        for (auto* a : {&vd::courmax, &vd::pecmax}) a->allocate(3, 3);
        set(1, 1, 1.2, 4, 1), set(2, 1, 0.25, 3, 0), set(3, 1, 2.0, 7, 1);
        set(1, 3, 1.5, 12, 2), set(2, 3, 0.1, 5, 0), set(3, 3, 2.0, 9, 3);
        vd::courantwarning = vd::pecletwarning = false;
        vd::courantverbose = vd::pecletverbose = false;
    }
    // Direction d runs 1 to 3 for x, y, z. Courant and Peclet tables get the same values, so
    // either writer can be tested on one data set.
    void set(int d, int s, double mx, int elem, int count) {
        vd::courmax(d, s) = vd::pecmax(d, s) = mx;
        vd::courelem(d, s) = vd::pecelem(d, s) = elem;
        vd::courcnt(d, s) = vd::peccnt(d, s) = count;
    }
    // Runs the writer in a child with the listing file open and returns the child's screen
    // output; the listing is left in "w.lst". The flags the writer set come back as text.
    tnw::testing::ChildResult run(void (*writer)(int), int isp) {
        // Flags set in the child do not reach the parent, so each run starts from the parent's
        // values and the result has to be printed.
        return run_in_child([&] {
            vd::ilst = 1500;
            tnw::rt::OpenOptions o;
            // Replacing the file keeps one run's listing out of the next, since a test may call
            // run several times.
            o.status = tnw::rt::OpenStatus::replace;
            tnw::rt::open(vd::ilst, "w.lst", o);
            writer(isp);
            tnw::rt::close(vd::ilst);
            tnw::rt::write_line(
                tnw::rt::stdout_unit,
                std::string("flags ") + (vd::courantwarning ? "C" : "-") + (vd::pecletwarning ? "P" : "-"));
        });
    }
};

const char* const header = "Dimension             Maximum   Element";

TEST_F(Warnings, PerSpecies) {
    vd::courantverbose = true;
    const auto r = run(tnw::writecourantwarning, 3);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\n !!! WARNING: Courant number exceeds prescribed maximum for age\n"
              "              Please check the .lst file for more info\n\nflags C-\n");
    // Once a species is reported, all three directions are listed; y has a count of 0 and so gets
    // no exceedance note.
    EXPECT_EQ(dir.read("w.lst"),
              std::string("\nWARNING: Courant number exceeds prescribed maximum for age\n") + header +
                  "\n"
                  "        x   1.5000000000E+000        12 *** 2 elements exceed the prescribed maximum\n"
                  "        y   1.0000000000E-001         5\n"
                  "        z   2.0000000000E+000         9 *** 3 elements exceed the prescribed maximum\n");
    // A single mobile species reports without the switch; its name is trimmed.
    vd::courantverbose = false;
    // The tables stay 3 by 3; only the species count shrinks, which makes species 1 also the last
    // one.
    vd::nspeciesmob = 1;
    const auto p = run(tnw::writepecletwarning, 1);
    EXPECT_EQ(p.out,
              "\n !!! WARNING: Peclet number exceeds prescribed maximum for tracer\n"
              "              Please check the .lst file for more info\n\nflags -P\n");
    EXPECT_EQ(dir.read("w.lst"),
              std::string("\nWARNING: Peclet number exceeds prescribed maximum for tracer\n") + header +
                  "\n"
                  "        x   1.2000000000E+000         4 *** 1 element exceeds the prescribed maximum\n"
                  "        y   2.5000000000E-001         3\n"
                  "        z   2.0000000000E+000         7 *** 1 element exceeds the prescribed maximum\n");
}

TEST_F(Warnings, SummaryOnTheLastSpeciesOnly) {
    // Without the verbose switch the earlier species stay silent and raise no flag, although
    // species 1 has exceedances; the listing is created but empty.
    for (int isp : {1, 2}) {
        const auto r = run(tnw::writepecletwarning, isp);
        EXPECT_EQ(r.out, "flags --\n");
        EXPECT_EQ(dir.read("w.lst"), "");
    }
    // Each row takes count and element from the species holding the maximum, without summing: x
    // shows 2 elements from species 3, not 3, and z shows 1 from species 1, not 4.
    const auto r = run(tnw::writepecletwarning, 3);
    EXPECT_EQ(r.out,
              "\n !!! WARNING: Peclet number exceeds prescribed maximum\n"
              "              Please check the .lst file for more info\n\nflags -P\n");
    // x from species 3, y from species 1 (0.25 > 0.1), z tied: the lower species 1.
    EXPECT_EQ(dir.read("w.lst"), std::string("\nWARNING: Peclet number exceeds prescribed maximum\n") +
                                     header + "  Species #\n" +
                                     "        x   1.5000000000E+000        12          3 *** 2 elements "
                                     "exceed the prescribed maximum\n"
                                     "        y   2.5000000000E-001         3          1\n"
                                     "        z   2.0000000000E+000         7          1 *** 1 element "
                                     "exceeds the prescribed maximum\n");
}

TEST_F(Warnings, NothingWithoutExceedance) {
    // Only the counts are cleared. The maxima stay as high as 2.0, so this shows that the counts
    // decide whether a warning appears.
    for (int d = 1; d <= 3; ++d)
        for (int s = 1; s <= 3; ++s) vd::courcnt(d, s) = 0;
    const auto summary = run(tnw::writecourantwarning, 3);
    EXPECT_EQ(summary.out, "flags --\n");
    vd::courantverbose = true;
    const auto single = run(tnw::writecourantwarning, 1);
    EXPECT_EQ(single.out, "flags --\n");
    EXPECT_EQ(dir.read("w.lst"), "");
}

}  // namespace
