// A run of the program stopped by SIGINT or SIGTERM while it steps: it ends between two steps with
// status 128 + the signal's number, says on the screen and in the listing when it stopped, and its
// water-balance series holds every accepted step up to that time, each row whole. It writes the
// restart pair and raises the restart index, so that the next start in the folder continues it:
// the continued run ends with the restart state and the water balance of a run never stopped.
//
// Run alone: ctest -R RunInterrupt (from the build folder).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/concurrentrun.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A transient column of many short steps: it runs far longer than the test waits.
void write_long_run(int steps = 20000) {
    write_case([steps] {
        column_model({{20.0, 200, 1.0e-4, 1.0e-4}}, 10.0);
        even_steps(steps, 1.0e-3);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions = {held_condition("step", 1, "bottom", 11.0)};
        return m;
    });
}

TEST(RunInterrupt, StopsBetweenStepsWithTheSignalsStatusAndWholeSeries) {
    const struct {
        int signo;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_long_run();
        ProgramRun run(TNW_BINARY, fs::current_path());
        const auto rows = [] { return read_series("ao.water_balance.dat").rows.size(); };
        ASSERT_TRUE(wait_until([&] { return fs::exists("ao.water_balance.dat") && rows() >= 5; }, 60s));
        run.kill(c.signo);
        ASSERT_EQ(run.finish(60s), 128 + c.signo);

        const Series s = read_series("ao.water_balance.dat");
        ASSERT_GE(s.rows.size(), 5u);
        ASSERT_LT(s.rows.size(), 20000u);
        // Every row whole (the file ends a line), the last one the step named in the report.
        const std::string text = slurp("ao.water_balance.dat");
        EXPECT_EQ(text.back(), '\n');
        for (const auto& r : s.rows) EXPECT_EQ(r.size(), s.names.size());
        const std::string said = std::string("Run interrupted by ") + c.name + " after accepted step " +
                                 std::to_string(s.rows.size()) + " at time ";
        EXPECT_NE(slurp("run.out").find(said), std::string::npos) << slurp("run.out");
        EXPECT_NE(slurp("ao.lst").find(said), std::string::npos);
        EXPECT_EQ(slurp("run.out").find("NORMAL EXIT"), std::string::npos);
        // The pair for the next start, and the index raised to name it.
        EXPECT_TRUE(fs::exists("restart_file_info.dat") && fs::exists("restart_state.dat"));
        EXPECT_NE(slurp("parallelindx.dat").find("__Simulation_Restart\n           2\n"), std::string::npos)
            << slurp("parallelindx.dat");
        // The budget as the file had it (written by the start itself: none), not the run's limit.
        EXPECT_NE(slurp("parallelindx.dat").find("__Writing_Output_Time\n  -1.0000000000000000"),
                  std::string::npos)
            << slurp("parallelindx.dat");
    }
}

// A text file without its creation-date line, which each start stamps with its own date.
std::string without_dates(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("DATASETAUXDATA Date_Created=")) out += line + "\n";
    return out;
}

TEST(RunInterrupt, AnInterruptedRunContinuedIsTheUninterruptedRun) {
    constexpr int kSteps = 2500;
    std::string state, balance;
    {
        TempDir dir;
        write_long_run(kSteps);
        ProgramRun run(TNW_BINARY, fs::current_path());
        ASSERT_EQ(run.finish(300s), 0) << slurp("run.out");
        state = slurp("restart_state.dat");
        balance = slurp("ao.water_balance.dat");
        ASSERT_EQ(read_series("ao.water_balance.dat").rows.size(), static_cast<std::size_t>(kSteps));
    }
    TempDir dir;
    write_long_run(kSteps);
    {
        ProgramRun run(TNW_BINARY, fs::current_path());
        ASSERT_TRUE(wait_until(
            [&] {
                return fs::exists("ao.water_balance.dat") &&
                       read_series("ao.water_balance.dat").rows.size() >= 5;
            },
            60s));
        run.kill(SIGINT);
        ASSERT_EQ(run.finish(60s), 128 + SIGINT) << slurp("run.out");
    }
    const std::size_t stopped_at = read_series("ao.water_balance.dat").rows.size();
    ASSERT_LT(stopped_at, static_cast<std::size_t>(kSteps)) << "the run ended before the signal";
    // The next start, with the run control file as the stopped run left it.
    ProgramRun run(TNW_BINARY, fs::current_path());
    ASSERT_EQ(run.finish(300s), 0) << slurp("run.out");
    EXPECT_NE(slurp("run.out").find("Restarting simulation at restart index ="), std::string::npos);
    const std::string continued = slurp("restart_state.dat");
    ASSERT_EQ(continued.size(), state.size());
    // The stamp at the end (restart index and step count of the writing run) is the start's own.
    EXPECT_TRUE(continued.compare(0, state.size() - 16, state, 0, state.size() - 16) == 0)
        << "final restart state differs, stopped after step " << stopped_at;
    EXPECT_EQ(without_dates(slurp("ao.water_balance.dat")), without_dates(balance))
        << "stopped after step " << stopped_at;
}

}  // namespace
}  // namespace tnw
