/*
 * Checks time averages taken from a column of a text time series, the status codes for bad input,
 * the summary table built from several averages, and the splitting of a variables line. A shared
 * sample series feeds most of the tests. Names from the variables line select the time and value
 * columns, then the rows inside the window are weighted by the time since the row before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/outputfiletimeaverage.h"

namespace vd = tnw::vr_data;
namespace fta = tnw::outputfiletimeaverage;
using tnw::testing::ChildResult;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;

namespace {

// The sample mixes what the parser must cope with: a comment, title and zone lines, an upper-case
// time name, a comma after a number, a repeated time and a step back in time. Changing a row
// changes the hand averages below.
const char* series =
    "# a balance series\n"
    "TITLE = \"water balance\"\n"
    "VARIABLES = \"TIME\", \"Flow\", \"flow2\"\n"
    "zone t=\"all\"\n"
    "  1.0  10.0  0.0\n"
    "  2.0  20.0  0.0\n"
    "  4.0  30.0, 0.0\n"
    "  4.0  99.0  0.0\n"
    "  3.0  50.0  0.0\n"
    "  6.0  60.0  0.0\n";

TEST(TimeAverage, WindowsAgainstHandAverages) {
    TempDir dir;
    dir.write("s.dat", series);
    struct Case {
        const char* what;
        double t0, t1, expected;
    };
    // Each value stands for the interval ending at its row; the first row is weighted from time 0.
    const std::vector<Case> cases = {
        {"inside the rows", 2.0, 4.0, (1 * 20.0 + 2 * 30.0) / 3.0},
        {"starting between rows", 1.5, 2.0, 20.0},
        {"from the start", 0.0, 1.0, 10.0},
        // Equal times count once; a decreasing time adds no weight but moves the previous time back.
        {"over equal and decreasing times", 0.0, 6.0, (1 * 10.0 + 1 * 20.0 + 2 * 30.0 + 3 * 60.0) / 7.0},
        {"empty window", 4.5, 5.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int col = 0, status = -1;
        // Starting at -1 shows that the 0.0 expected for an empty window is set by the call, which
        // still reports status 0.
        double avg = -1.0;
        tnw::getfiletimeaverage("s.dat", "Flow", c.t0, c.t1, col, avg, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(col, 2);
        EXPECT_NEAR(avg, c.expected, 1e-12);
    }
}

TEST(TimeAverage, StatusesAndTheirWarnings) {
    TempDir dir;
    dir.write("s.dat", series);
    dir.write("novars.dat", "TITLE = \"x\"\n 1.0 2.0\n");
    dir.write("bad.dat", "VARIABLES = \"Time\", \"Flow\"\n 1.0 2.0\n 2.0 abc\n");
    dir.write("empty.dat", "");
    struct Case {
        const char *file, *column;
        int status;
        const char* message;
    };
    // The value column must match in full and in case: "flow" fits neither "Flow" nor "flow2". The
    // time column is found as "TIME" as well as "Time".
    const std::vector<Case> cases = {
        {"missing.dat", "Flow", 1, "Unable to open input file missing.dat"},
        {"empty.dat", "Flow", 2, "Error reading header of file empty.dat"},
        {"novars.dat", "Flow", 3, "Unable to find time variable in file novars.dat"},
        {"s.dat", "flow", 3, "Unable to find flow variable in file s.dat"},
        {"bad.dat", "Flow", 4, "Error parsing file bad.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ChildResult r = run_in_child([&c] {
            int col = 0, status = -1;
            double avg = 0.0;
            tnw::getfiletimeaverage(c.file, c.column, 0.0, 10.0, col, avg, status);
            // A wrong status is returned with 10 added, so the failure output tells it apart: an
            // unexpected 2 appears as 12.
            std::exit(status == c.status ? 0 : 10 + status);
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(TimeAverage, SummaryFileWithHeaderAndPaddedRows) {
    TempDir dir;
    dir.write("s.dat", series);
    ChildResult r = run_in_child([] {
        vd::prefix = "m";
        fta::navg = 2;
        fta::ftavg.allocate(2);
        fta::ftavg(1) = {"s.dat", "avg1", "Flow", 2.0, 4.0};
        // Column "x" does not exist in the series. The entry still gets its row, with -9999 as
        // column number and as average, and the summary is completed.
        fta::ftavg(2) = {"s.dat", "second", "x", 0.0, 1.0};
        tnw::writefiletimeaverage();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    // The running average of the window, as accumulated row by row.
    EXPECT_NE(r.out.find("\nWriting averaged output to file: mo.avg_val_summary.dat\n"), std::string::npos)
        << r.out;
    // Names are padded to the longest in their column. The average is 80 / 3; computed as a single
    // quotient it would print with a final 7, so changing the order of the arithmetic can break
    // this comparison.
    const std::string expected =
        "Title=\"Time series average value summary\"\n"
        "Variables=\"ID\", \"Column #\", \"Column Header\", \"T_start\", \"T_end\", \"Average Value\"\n"
        "Zone T=\"Average Value Summary\", I=2\n"
        "avg1       2 Flow  2.000000000000000E+000  4.000000000000000E+000  2.666666666666666E+001\n"
        "second -9999 x     0.000000000000000E+000  1.000000000000000E+000 -9999\n";
    EXPECT_EQ(dir.read("mo.avg_val_summary.dat"), expected);
}

TEST(TimeAverage, VariablesLineNames) {
    std::vector<std::string> names;
    int count = 0;
    // Empty places, as in the doubled and the final comma, yield no name. Quotes are removed and
    // the blank inside "a b" is kept, while the unquoted name keeps its leading blank and loses
    // the trailing one.
    tnw::parsevariableline("VARIABLES = \"Time\", \"H\",,\"a b\", plain ,", names, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(names, (std::vector<std::string>{"Time", "H", "a b", " plain"}));
}

}  // namespace
