// The example models of scripts/run-example: each runs to its end without a warning and its result
// files hold what its report reads from them; the pumped well is an open borehole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/examplemodels.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/vtkreader.h"

namespace tnw {
namespace {

using namespace testing;

// Writes the named example in the working folder in a child process (the writer leaves its model
// in the state, which the next example must not inherit) and runs the program on it.
ChildResult write_and_run(const std::string& name) {
    const ChildResult written = run_in_child([&] {
        if (!write_example(name)) std::exit(1);
    });
    EXPECT_TRUE(written.exited && written.status == 0) << written.out << written.err;
    return run_program(TNW_BINARY);
}

// The V-catchment is left out: it runs for about 10 s, and the v_catchment case runs its model.
TEST(Examples, RunWithoutAWarningAndReportTheirFiles) {
    for (const char* name : {"column", "pumped-well", "solute-column", "heat-column", "particles-age"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const ChildResult r = write_and_run(name);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find("WARNING"), std::string::npos) << r.out << r.err;
        const ChildResult report = run_in_child([&] {
            std::string out;
            if (!report_example(name, out)) std::exit(1);
            std::fputs(out.c_str(), stdout);
        });
        EXPECT_TRUE(report.exited && report.status == 0)
            << "a result file the example's report reads is missing";
        // Every example says what its files show.
        EXPECT_NE(report.out, "") << "the report is empty";
        if (std::string(name) == "particles-age") {
            // The paths of the four particles from their starts to the outlet as VTK polylines.
            const VtkFile trace = readvtk("ao.particle_trace.0005.vtk");
            EXPECT_EQ(trace.lines.size(), 4u);
            ASSERT_FALSE(trace.points.empty());
            EXPECT_FLOAT_EQ(trace.points[2], 0.5f) << "the first particle's start";
            EXPECT_FLOAT_EQ(trace.points[trace.points.size() - 1], 20.0f) << "the last point at the outlet";
        }
    }
}

// An open borehole holds one head along its 10 m screen (the pipe's loss at 100 m^3/d is about a
// millimetre), below the aquifer's head at the well.
TEST(Examples, PumpedWellHoldsOneHeadAlongItsScreen) {
    TempDir dir;
    const ChildResult r = write_and_run("pumped-well");
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const std::vector<double> well = read_values("ao.head_well.0001"),
                              aquifer = read_values("ao.head_pm.0001");
    ASSERT_EQ(well.size(), 3u);
    ASSERT_FALSE(aquifer.empty());
    const auto [lo, hi] = std::minmax_element(well.begin(), well.end());
    EXPECT_LT(*hi - *lo, 0.01) << "head along the screen from " << *lo << " to " << *hi << " m";
    // Drawn down below the held 20 m, and below the aquifer at its foot (node 1).
    EXPECT_LT(*hi, aquifer.front());
    EXPECT_LT(aquifer.front(), 20.0);
}

}  // namespace
}  // namespace tnw
