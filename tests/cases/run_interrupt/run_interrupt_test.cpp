// A run of the program stopped by SIGINT or SIGTERM while it steps: it ends between two steps with
// status 128 + the signal's number, says on the screen and in the listing when it stopped, and its
// water-balance series holds every accepted step up to that time, each row whole.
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
void write_long_run() {
    write_case([] {
        column_model({{20.0, 200, 1.0e-4, 1.0e-4}}, 10.0);
        even_steps(20000, 1.0e-3);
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
    }
}

}  // namespace
}  // namespace tnw
