/*
 * Checks how a run ends: which file units stay open, what the closing step writes, and when the
 * final heads are asked for. The tests pass their settings through the vr_data globals, since the
 * functions under test take no arguments for them. finalize_program runs in a child process that
 * starts from those settings, and the test then reads its exit status, its standard error and the
 * files it leaves in the temporary directory.
 */
#include "velmora/control/finalize.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/courant_peclet.h"

namespace tnw {
namespace {

using testing::run_in_child;
using testing::TempDir;

TEST(CloseFiles, KeepsOnlyTheListingFileOpen) {
    TempDir dir;
    vr_data::ilst = newfileunitmod::getunit();
    ASSERT_EQ(rt::open(vr_data::ilst, "m.lst"), 0);
    const int other = newfileunitmod::getunit();
    ASSERT_EQ(rt::open(other, "other.dat"), 0);
    rt::write_line(other, "kept on close");
    close_files();
    EXPECT_TRUE(rt::is_open(vr_data::ilst));
    EXPECT_FALSE(rt::is_open(other));
    // Closing the file and giving its unit number back are separate effects, so both are checked.
    EXPECT_FALSE(newfileunitmod::fileunitused(other));
    EXPECT_EQ(dir.read("other.dat"), "kept on close\n");
    EXPECT_TRUE(rt::is_open(rt::stdout_unit));
}

TEST(FinalizeProgram, ProcessorTimeFileAndTheTransportWarningsLast) {
    using namespace vr_data;
    TempDir dir;
    // Longer than the new record, so that text surviving from the old file would show.
    dir.write("mo.time", "an older and much longer file\nof two lines\n");
    prefix = "m";
    travel_time = false;
    kwrith = 1;
    steady_state = true;  // a steady run writes no end-of-run heads
    kwrithc = 0;
    pecletwarning = true;
    courantwarning = true;
    pectol = 2.0;
    courtol = 0.5;
    auto r = run_in_child([] { finalize_program(); });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string time_file = dir.read("mo.time");
    // The first newline must also be the last character; appending to the old two-line file would
    // put one earlier.
    EXPECT_EQ(time_file.find('\n'), time_file.size() - 1) << time_file;
    const auto peclet = r.err.find("The maximum Peclet number was exceeded: 2");
    const auto courant = r.err.find("The maximum Courant number was exceeded: 0.5");
    ASSERT_NE(peclet, std::string::npos) << r.err;
    ASSERT_NE(courant, std::string::npos) << r.err;
    EXPECT_LT(peclet, courant);
    EXPECT_NE(r.err.find("Please review the .lst file"), std::string::npos);
}

// A run whose Peclet warning met an element without dispersion: the end-of-run warning gives the
// limit and says that the number was infinite, not a figure below the limit.
TEST(FinalizeProgram, PecletWarningOfARunWithoutDispersionSaysTheNumberWasInfinite) {
    using namespace vr_data;
    TempDir dir;
    prefix = "m";
    travel_time = false;
    kwrith = 0;
    kwrithc = 0;
    // Both flags start off, so the warning expected at the end depends on what writepecletwarning
    // records in the child.
    pecletwarning = courantwarning = false;
    pectol = 0.0;
    auto r = run_in_child([] {
        nspeciesmob = 1;
        spname = {"tracer"};
        pecletverbose = false;
        for (auto* a : {&peccnt, &pecelem}) a->allocate(3, 1);
        pecmax.allocate(3, 1);
        peccnt.fill(0);
        pecelem.fill(0);
        pecmax.fill(0.0);
        peccnt(3, 1) = 4;
        pecelem(3, 1) = 2;
        // The infinite maximum is reported in words, while the limit, pectol = 0.0, is still
        // printed as a figure.
        pecmax(3, 1) = std::numeric_limits<double>::infinity();
        writepecletwarning(1);
        finalize_program();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("The maximum Peclet number was exceeded: 0.00000000000000 (the largest grid Peclet "
                         "number was infinite: no dispersion where water flows)\n"),
              std::string::npos)
        << r.err;
}

TEST(FinalizeProgram, FinalHeadsOnlyForTransientRunsThatAskForThem) {
    using namespace vr_data;
    kwrith = 1;
    steady_state = true;
    EXPECT_FALSE(writes_final_heads());
    steady_state = false;
    EXPECT_TRUE(writes_final_heads());
    // A nonzero kwrith is not enough: with the run still transient, 1 asks for the heads and 2
    // does not.
    kwrith = 2;
    EXPECT_FALSE(writes_final_heads());
}

}  // namespace
}  // namespace tnw
