/*
 * These tests drive the reader and the rewriter of parallelindx.dat and check both the settings
 * left in vr_data and the exact text on disk. Settings live in process-wide variables, so the
 * fixture resets them before each test. Each test creates a TempDir first, because the functions
 * under test use bare file names in the current folder. Calls expected to end the process, or
 * whose output is compared, run in a child process that hands back exit status, standard output
 * and standard error.
 */
#include "velmora/control/parallelindx.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>

#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/runcontrol.h"
#include "velmora/model/vr_data/solver.h"

namespace tnw {
namespace {

using testing::run_in_child;
using testing::TempDir;

// The run-control settings as a fresh process has them before the file is read.
class ParallelIndexFile : public ::testing::Test {
  protected:
    void SetUp() override {
        vr_data::restart_sim = 0;
        vr_data::writing_output_time = -1.0;
        vr_data::numthread = vr_data::nblock = vr_data::solvertype = 1;
        vr_data::multicolor = vr_data::appendoutput = vr_data::color_input = false;
        vr_data::color_input_file.clear();
    }
};

TEST_F(ParallelIndexFile, MissingFileIsWrittenWithDefaultsAndReadBack) {
    TempDir dir;
    readparallelindexfile();
    EXPECT_EQ(dir.read("parallelindx.dat"),
              "__Number_of_CPU\n"
              "           1\n"
              "__Writing_Output_Time\n"
              "  -1.0000000000000000     \n"
              "__Simulation_Restart\n"
              "           1\n");
    EXPECT_EQ(vr_data::numthread, 1);
    // SetUp left the index at 0, so 1 here matches the value in the file just written.
    EXPECT_EQ(vr_data::restart_sim, 1);
    // The file holds -1, but the reader turns a negative budget into 1.0e30, which stands for no
    // limit.
    EXPECT_EQ(vr_data::writing_output_time, 1.0e30);
    EXPECT_EQ(vr_data::solvertype, 1);
    EXPECT_FALSE(vr_data::multicolor);
    EXPECT_FALSE(vr_data::appendoutput);
    EXPECT_FALSE(std::filesystem::exists("parallelindx.dat.tmp"));
}

// The rewrite composes the file under a temporary name: one that cannot be written leaves the
// file of the stopped run as it was.
TEST_F(ParallelIndexFile, RewriteThatFailsLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string before = "__Simulation_Restart\n           1\n";
    dir.write("parallelindx.dat", before);
    // A folder occupying the temporary name makes opening it for writing fail, whatever the user's
    // permissions.
    std::filesystem::create_directory("parallelindx.dat.tmp");
    auto r = run_in_child([] { writeparallelindexfile(); });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("parallelindx.dat.tmp"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("parallelindx.dat"), before);
}

TEST_F(ParallelIndexFile, EveryKeyIsReadCaseInsensitivelyAndDerivesTheSolver) {
    // With one processor the request for 2 threads would be cut to 1, and the expectations below
    // would not hold.
    if (omp_get_num_procs() < 2) GTEST_SKIP() << "needs two processors";
    TempDir dir;
    // The text mixes upper case, leading blanks, a trailing tab, an empty line and the key spelled
    // __wrting_output_time, all of which must be accepted. The colouring entry takes two lines:
    // the flag, then the file name.
    dir.write("parallelindx.dat",
              "  __NUMBER_OF_CPU\t\n 2\n\n__wrting_output_time\n0\n__Simulation_Restart\n1\n"
              "__coloring_input\nT\ncolours of  run.txt\n__solver_type\n7\n");
    readparallelindexfile();
    EXPECT_EQ(vr_data::numthread, 2);
    EXPECT_EQ(vr_data::nblock, 2);
    // The file asks for solver 7, yet the result is 2: with two threads the solver type follows
    // from the thread count.
    EXPECT_EQ(vr_data::solvertype, 2);
    EXPECT_TRUE(vr_data::multicolor);
    EXPECT_TRUE(vr_data::privatization);
    // Zero is kept as a real budget; only negative values become 1.0e30.
    EXPECT_EQ(vr_data::writing_output_time, 0.0);
    EXPECT_TRUE(vr_data::color_input);
    // The double blank inside the name must survive, so the line is not split at blanks.
    EXPECT_EQ(vr_data::color_input_file, "colours of  run.txt");

    // A budget stop rewrites the file with the next restart index and keeps the other entries.
    writeparallelindexfile();
    EXPECT_EQ(vr_data::restart_sim, 2);
    // Keys come back in a fixed order and spelling whatever the input had, and the solver type is
    // not written.
    EXPECT_EQ(dir.read("parallelindx.dat"),
              "__Number_of_CPU\n"
              "           2\n"
              "__Coloring_Input\n"
              " T\n"
              "colours of  run.txt\n"
              "__Writing_Output_Time\n"
              "   0.0000000000000000     \n"
              "__Simulation_Restart\n"
              "           2\n");
}

TEST_F(ParallelIndexFile, NegativeBudgetMeansNone) {
    TempDir dir;
    dir.write("parallelindx.dat", "__writing_output_time\n-5\n");
    readparallelindexfile();
    EXPECT_EQ(vr_data::writing_output_time, 1.0e30);
    // Reading alone does not advance the index, and without a restart entry it keeps its earlier
    // value.
    EXPECT_EQ(vr_data::restart_sim, 0);
}

TEST_F(ParallelIndexFile, BadEntriesStopWithTheirInputError) {
    struct Case {
        const char* text;
        const char* message;
    };
    // An odd count such as 3 is refused although 1 is valid. The even value -4 shows that the sign
    // is checked apart from evenness.
    const Case cases[] = {
        {"__number_of_cpu\n3\n", "Number of CPUs for parallel simulation must be an even number."},
        {"__number_of_cpu\n0\n",
         "Number of CPUs must be > 0.\nFile parallelindx.dat, entry __Number_of_CPU: 0\n"},
        {"__number_of_cpu\n-4\n",
         "Number of CPUs must be > 0.\nFile parallelindx.dat, entry __Number_of_CPU: -4\n"},
        {"__number_of_cpu\nabc\n", "Error reading number of CPUs from parallelindx.dat file."},
        {"__number_of_cpu\n", "Error reading number of CPUs from parallelindx.dat file."},
        {"__simulation_restart\n-1\n", "Simulation restart index must be >= 0."},
        {"__writing_output_time\nx\n", "Error reading output time from parallelindx.dat file."},
        {"__number_of_cpu 2\n", "Unrecognized command __number_of_cpu 2 in parallelindx.dat file."},
        // Emptied or cut files are never a fresh start.
        {"", "The run control file parallelindx.dat is empty."},
        {" \n\n", "The run control file parallelindx.dat is empty."},
        {"__Number_of_CPU\n           1\n__Simulation_Restart\n      ",
         "parallelindx.dat ends inside a line"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("parallelindx.dat", c.text);
        auto r = run_in_child([] { readparallelindexfile(); });
        EXPECT_TRUE(r.exited) << c.text;
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << r.err;
    }
}

// More threads than the machine has processors: the run takes those there are (an even count
// from two up), says so in one line, and a rewritten file keeps what was asked for.
TEST_F(ParallelIndexFile, MoreThreadsThanProcessorsRunOnTheProcessorsThereAre) {
    TempDir dir;
    const int nproc = omp_get_num_procs();
    // The request is even and above the processor count, so only the reduction can apply: 8
    // processors give n = 10 and used = 8, 7 give 10 and 6, and 1 gives 4 and 1.
    const int n = nproc + 2 + nproc % 2;
    const int used = nproc < 2 ? 1 : nproc - nproc % 2;
    dir.write("parallelindx.dat", "__number_of_cpu\n" + std::to_string(n) + "\n");
    auto r = run_in_child([used] {
        readparallelindexfile();
        // Status 3 differs from the 1 of an input error, so a wrong thread count can be told
        // apart.
        if (vr_data::numthread != used || vr_data::nblock != used) std::_Exit(3);
        writeparallelindexfile();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " Warning: parallelindx.dat asks for " + std::to_string(n) +
                         " threads (__Number_of_CPU), this machine has " + std::to_string(nproc) +
                         " processors: running on " + std::to_string(used) + ".\n");
    EXPECT_EQ(r.err, "");
    // The first 29 characters are the key line (16 with its newline), a 12-wide number and a
    // newline. They must show n, not the reduced count.
    EXPECT_EQ(
        dir.read("parallelindx.dat").substr(0, 29),
        "__Number_of_CPU\n" + std::string(12 - std::to_string(n).size(), ' ') + std::to_string(n) + "\n");
}

}  // namespace
}  // namespace tnw
