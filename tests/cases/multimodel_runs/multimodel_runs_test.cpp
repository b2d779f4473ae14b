// Two runs of the program coupled under an outside master: each `tnw` works in a folder of its own
// on a transient column (a head step at the bottom diffusing upwards, two steps of 1 s) with the
// multi-model switch on, and the test plays the master through the signal files: it asks each run
// for its state, gives the smallest step they propose, collects the verdicts and tells both
// whether the step stands. The first attempt is declared failed by the master (as when a third
// model fails), so both runs redo it with half the step; the steps after it stand, and the run
// that reaches its last target ends both.
//
// What it shows: both runs end normally through whole step cycles with the real exchanges, a step
// the master refuses leaves no trace (the heads equal those of the same model run alone with the
// steps taken, to the last bit the output keeps), and the state a run reports is its time and step.
//
// Run alone: ctest -R MultiModelRuns (from the build folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rt/listio.h"
#include "support/concurrentrun.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
namespace t = testing;
using Clock = std::chrono::steady_clock;

constexpr double kDt = 1.0;

void put(const fs::path& p, const std::string& text = "") {
    std::ofstream(p) << text;
}
std::string get(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_column(bool coupled) {
    t::write_case([=] {
        t::column_model({{10.0, 10, 1.0e-4, 1.0e-4}}, 10.0);
        vd::steady_state = false;
        // Alone: fixed steps of 0.5, 0.5 and 1. Coupled: targets 1 and 2, the steps from the master.
        vd::nts = coupled ? 2 : 3;
        vd::target_time.allocate(vd::nts);
        if (coupled)
            vd::target_time(1) = kDt, vd::target_time(2) = 2 * kDt;
        else
            vd::target_time(1) = 0.5 * kDt, vd::target_time(2) = kDt, vd::target_time(3) = 2 * kDt;
        vd::output_time(1) = 2 * kDt;
        vd::interactive_run = coupled;
        vd::interactive_mode = 1;
        // A step the master refuses is redone, which fixed steps do not allow: the coupled runs
        // control their steps (the master gives every size).
        vd::tcontrol = coupled;
        vd::deltain = kDt, vd::deltamax = kDt;
        t::CaseModel m;
        m.nodesets = {{"bottom", t::sheet_nodes(1)}};
        m.conditions = {t::held_condition("step", 1, "bottom", 11.0)};
        return m;
    });
}

// A run of the program in its own folder, started without waiting for it.
struct ProgramRun : t::ProgramRun {
    explicit ProgramRun(const fs::path& f) : t::ProgramRun(TNW_BINARY, f) {}
    int finish(std::chrono::seconds limit) { return t::ProgramRun::finish(limit); }
};

// The master's side of one exchange: its data file (when given), the ask, and a bounded wait for
// the run's report; returns the run's data file (when it writes one), removed with the report.
std::string ask(ProgramRun& run, const std::string& a, const std::string& m, const std::string& mtext,
                const std::string& s, const std::string& report) {
    const fs::path& f = run.folder;
    if (!m.empty()) put(f / m, mtext);
    put(f / a);
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(f / report)) {
        if (run.ended() || Clock::now() > end) {
            ADD_FAILURE() << "no " << report << " in " << f << " (run status " << run.status << "):\n"
                          << get(f / "run.out");
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string text = s.empty() ? "" : get(f / s);
    fs::remove(f / report);
    if (!s.empty()) fs::remove(f / s);
    return text;
}
void go(const ProgramRun& r) {
    put(r.folder / "multimodel_go");
}

TEST(MultiModelRuns, TwoRunsThroughWholeStepCyclesUnderAScriptedMaster) {
    t::TempDir dir;
    write_column(false);
    const std::vector<double> alone = t::run_for_heads(TNW_BINARY);
    ASSERT_FALSE(alone.empty());

    const fs::path folders[] = {dir.path() / "a", dir.path() / "b"};
    for (const auto& f : folders) {
        fs::create_directories(f);
        fs::current_path(f);
        write_column(true);
    }
    fs::current_path(dir.path());
    ProgramRun a(folders[0]), b(folders[1]);
    auto both = [&](const auto& step) {
        step(a);
        step(b);
    };

    // The master takes the smallest step the runs propose. It refuses attempt 1 (both runs then
    // halve their steps); the runs end when one of them reports its last target reached.
    double time = 0.0;
    bool finished = false;
    int attempt = 0;
    while (!finished && attempt < 8) {
        ++attempt;
        SCOPED_TRACE(attempt);
        const bool refused = attempt == 1;
        double dt = 1e30;
        both([&](ProgramRun& f) {
            std::istringstream info(
                ask(f, "ask_info_master", "info_master", "1\n", "info_slave", "report_info_slave"));
            double t_run = -1.0, dt_run = -1.0;
            info >> t_run >> dt_run;
            EXPECT_DOUBLE_EQ(t_run, time) << f.folder;
            EXPECT_GT(dt_run, 0.0) << f.folder;
            dt = std::min(dt, dt_run);
        });
        both([&](ProgramRun& f) {
            EXPECT_EQ(ask(f, "ask_update_info_master", "update_info_master", rt::list_text(dt) + "\n",
                          "update_info_slave", "report_update_info_slave"),
                      rt::list_text(1100) + "\n");
            go(f);
        });
        both([&](ProgramRun& f) {
            // Each run solved its step: it reports no failure of its own.
            const std::string s = ask(f, "ask_failure_master", "failure_master", "1\n", "failure_slave",
                                      "report_failure_slave");
            EXPECT_NE(s.find('F'), std::string::npos) << s;
        });
        both([&](ProgramRun& f) {
            ask(f, "ask_update_failure_master", "update_failure_master", refused ? "T\n" : "F\n",
                "update_failure_slave", "report_update_failure_slave");
            ask(f, "ask_update_convergence_master", "update_convergence_master",
                refused ? "F\n1\n5\n" : "T\n1\n5\n", "", "report_update_convergence_slave");
            go(f);
        });
        if (refused) continue;
        time += dt;
        both([&](ProgramRun& f) {
            const std::string s = ask(f, "ask_solve_finished_master", "", "", "solve_finished_slave",
                                      "report_solve_finished_slave");
            finished = finished || s.find('T') != std::string::npos;
        });
        both([&](ProgramRun& f) {
            ask(f, "ask_update_solve_finished_master", "update_solve_finished_master",
                finished ? "T\n" : "F\n", "", "report_update_solve_finished_slave");
            go(f);
        });
    }
    // Steps of 0.5 (the halved redo), 0.5 (to the first target) and 1.
    EXPECT_TRUE(finished);
    EXPECT_EQ(attempt, 4);
    EXPECT_DOUBLE_EQ(time, 2 * kDt);
    EXPECT_EQ(a.finish(std::chrono::seconds(60)), 0) << get(folders[0] / "run.out");
    EXPECT_EQ(b.finish(std::chrono::seconds(60)), 0) << get(folders[1] / "run.out");
    for (const auto& f : folders) {
        EXPECT_NE(get(f / "run.out").find("---- NORMAL EXIT ----"), std::string::npos) << get(f / "run.out");
        fs::current_path(f);
        const std::vector<double> h = t::read_values("ao.head_pm.0001");
        ASSERT_EQ(h.size(), alone.size()) << f;
        for (std::size_t i = 0; i < h.size(); ++i) EXPECT_EQ(h[i], alone[i]) << f << " node " << i + 1;
    }
    fs::current_path(dir.path());
}

}  // namespace
}  // namespace tnw
