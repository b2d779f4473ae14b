/*
 * Tests the exchange of files by which a master steers slave runs, and the head files written for
 * other runs. The single-exchange tests play the master in the working folder, call a reader
 * directly and check the files and vr_data values it leaves. The cycle tests fork slaves that run
 * slave_loop in folders of their own while the test process serves them through ask and go. After
 * the fork the two sides share no memory, so the order of files carries the control: data before
 * its ask, the answer collected once its report is there, and a go to end each phase.
 */
#include "velmora/control/multimodel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "rt/listio.h"
#include "rt/stop.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
using testing::run_in_child;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

// The stream is a temporary, so the file is closed, with its text written out, before put returns.
// The default text makes an empty marker file such as an ask or a go.
void put(const fs::path& p, const std::string& text = "") {
    std::ofstream(p) << text;
}
// A file that cannot be opened gives an empty string, so comparing with non-empty text also
// catches a missing file.
std::string get(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The globals outlive a test, so the tests that call a reader start from here. sim_time fits the
// step, 4.0 + 0.5 = 4.5, and the flags that an update can set start false, so that a T from the
// master shows.
void slave_state() {
    vd::cur_time = 4.0;
    vd::delta = 0.5;
    vd::sim_time = 4.5;
    vd::solution_failed = true;
    vd::solution_failed_any = false;
    vd::all_converged = false;
    vd::mm_iteration_count = vd::mm_iteration_count_max = 0;
    vd::solve_finished = false;
    vd::any_solve_finished = false;
    vd::iteration_failed_multimodel = false;
}

using ReaderFn = void (*)(bool&);

// One row of the exchange table: the master writes M (when given) and then the ask; the slave's
// reader answers with S (when given) and R; the ask and M are gone afterwards.
struct Row {
    ReaderFn reader;
    const char* ask;
    // Null when the ask carries no data; the loop then neither writes nor looks for such a file.
    const char* m;
    const char* mtext;
    // Null when the slave answers with its report alone; stext then goes unused.
    const char* s;
    std::string stext;
    const char* report;
    // Runs after the file checks and looks at what the reader stored in vr_data; empty for asks
    // that only fetch a value.
    std::function<void()> check;
};

TEST(MultiModel, EachExchangeRoundTripsItsValues) {
    TempDir dir;
    slave_state();
    using rt::list_text;
    // The rows share one set of globals with no reset between them, so their order counts: the
    // first expects delta to be still 0.5, and the second replaces it by 0.25.
    const Row rows[] = {
        {read_master_instruction, "ask_info_master", "info_master", "7\n", "info_slave",
         list_text(4.0) + "\n" + list_text(0.5) + "\n", "report_info_slave", [] {}},
        {read_master_instruction, "ask_update_info_master", "update_info_master", "0.25\n",
         "update_info_slave", list_text(1100) + "\n", "report_update_info_slave",
         [] {
             // The step end moves with the step: 4.0 + 0.25 = 4.25.
             EXPECT_DOUBLE_EQ(vd::delta, 0.25);
             EXPECT_DOUBLE_EQ(vd::sim_time, 4.25);
         }},
        {read_master_instruction_end, "ask_failure_master", "failure_master", "1\n", "failure_slave",
         list_text(true) + "\n", "report_failure_slave", [] {}},
        {read_master_instruction_end, "ask_update_failure_master", "update_failure_master", "T\n",
         "update_failure_slave", list_text(1100) + "\n", "report_update_failure_slave",
         [] { EXPECT_TRUE(vd::solution_failed_any); }},
        {read_master_instruction_end, "ask_update_convergence_master", "update_convergence_master",
         "T\n3\n10\n", nullptr, "", "report_update_convergence_slave",
         [] {
             EXPECT_TRUE(vd::all_converged);
             EXPECT_EQ(vd::mm_iteration_count, 3);
             EXPECT_EQ(vd::mm_iteration_count_max, 10);
         }},
        {read_master_instruction_finished, "ask_solve_finished_master", nullptr, "", "solve_finished_slave",
         list_text(false) + "\n", "report_solve_finished_slave", [] {}},
        {read_master_instruction_finished, "ask_update_solve_finished_master", "update_solve_finished_master",
         "T\n", nullptr, "", "report_update_solve_finished_slave",
         [] { EXPECT_TRUE(vd::any_solve_finished); }},
        {read_master_instruction_fail, "ask_update_iteration_failed_master", "update_iteration_failed_master",
         "T\n", nullptr, "", "report_update_iteration_failed_slave",
         [] { EXPECT_TRUE(vd::iteration_failed_multimodel); }},
    };
    for (const auto& row : rows) {
        // Data before the ask, as a master running beside its slave has to do it: the ask is what
        // makes the reader look for the data.
        if (row.m) put(row.m, row.mtext);
        put(row.ask);
        // Starts true, so that false afterwards shows that the reader cleared it: answering an ask
        // is no go.
        bool go = true;
        row.reader(go);
        EXPECT_FALSE(go) << row.ask;
        EXPECT_FALSE(fs::exists(row.ask)) << row.ask;
        if (row.m) {
            EXPECT_FALSE(fs::exists(row.m)) << row.ask;
        }
        if (row.s) {
            EXPECT_EQ(get(row.s), row.stext) << row.ask;
            fs::remove(row.s);
        }
        EXPECT_TRUE(fs::exists(row.report)) << row.ask;
        fs::remove(row.report);
        row.check();
    }
    // No file of a reader's own: back at once, nothing written.
    bool go = true;
    read_master_instruction(go);
    EXPECT_FALSE(go);
    // Covers the whole table too: anything a reader failed to take away in an earlier row would
    // still lie here.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(MultiModel, GoComesBeforeAnAskAndAMissingMasterFileIsSkipped) {
    TempDir dir;
    slave_state();
    put("multimodel_running", "1\n");
    put("multimodel_go");
    put("ask_update_info_master");
    // Starts false, so that true can only come from the go file.
    bool go = false;
    read_master_instruction(go);
    EXPECT_TRUE(go);
    EXPECT_FALSE(fs::exists("multimodel_go"));
    EXPECT_FALSE(fs::exists("multimodel_running"));
    EXPECT_TRUE(fs::exists("ask_update_info_master"));
    // The ask is handled by the next call; without its data file the step stays.
    read_master_instruction(go);
    EXPECT_FALSE(go);
    // update_info_master was never written, so both values keep their start, yet the answer and
    // the report still come and the master is not left waiting.
    EXPECT_DOUBLE_EQ(vd::delta, 0.5);
    EXPECT_DOUBLE_EQ(vd::sim_time, 4.5);
    EXPECT_TRUE(fs::exists("update_info_slave"));
    EXPECT_TRUE(fs::exists("report_update_info_slave"));
}

TEST(MultiModel, SlaveWaitsForItsPreviousFileToBeTaken) {
    TempDir dir;
    slave_state();
    // An answer that the master has not collected yet; the reader may not write over it.
    put("info_slave", "old\n");
    put("ask_info_master");
    // Plays a slow master. A report seen before the old file is gone would make a master read
    // "old" as the new answer, so none may exist after 150 ms; removing the file then frees the
    // slave.
    std::thread master([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(fs::exists("report_info_slave"));
        fs::remove("info_slave");
    });
    bool go = false;
    const auto start = Clock::now();
    read_master_instruction(go);
    master.join();
    // The bound is below the 150 ms of the thread because the clock is read after the thread
    // starts and may miss part of its sleep.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(get("info_slave"), rt::list_text(4.0) + "\n" + rt::list_text(0.5) + "\n");
    EXPECT_TRUE(fs::exists("report_info_slave"));
}

TEST(MultiModel, MalformedOrUnsafeMasterValuesAreInputErrorsNamingTheFile) {
    TempDir dir;
    slave_state();
    // No number, a negative one, zero, nan and an empty file: a time step has to be a number above
    // zero.
    for (const char* text : {"abc\n", "-1.0\n", "0\n", "nan\n", ""}) {
        put("update_info_master", text);
        put("ask_update_info_master");
        // Bad input ends the process with status 1, so the reader runs in a child; the files it
        // leaves can still be checked from here.
        auto r = run_in_child([] {
            bool go = false;
            read_master_instruction(go);
        });
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_NE(r.err.find("update_info_master"), std::string::npos) << text << r.err;
        // A report would tell the master that the step was taken.
        EXPECT_FALSE(fs::exists("report_update_info_slave")) << text;
        // Clears what the child left before the next text; removing a file that is already gone is
        // no error.
        fs::remove("update_info_master");
        fs::remove("ask_update_info_master");
    }
}

// A slave run as a child process in its own folder; waits are bounded by the test.
struct Slave {
    pid_t pid = -1;
    fs::path folder;

    // The constructor returns in the parent only, with the child's pid. The child starts with a
    // copy of the globals as they are at the fork, and its own changes stay with it.
    Slave(const fs::path& f, const std::function<void()>& body) : folder(f) {
        fs::create_directories(f);
        // Text still in a buffer at the fork would be copied into the child and could be written
        // twice.
        rt::flush_all();
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            if (::chdir(f.c_str()) != 0) ::_exit(3);
            body();
            // The child has to end here; if it returned, it would carry on with the test as a
            // second runner.
            rt::stop(0);
        }
    }
    // The exit status, or -1 when the slave did not end within the limit (it is then killed).
    int finish(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        int ws = 0;
        while (Clock::now() < end) {
            // WNOHANG lets the loop keep its time limit. A slave ended by a signal gives -2, apart
            // from the -1 of a time-out.
            if (::waitpid(pid, &ws, WNOHANG) == pid) return WIFEXITED(ws) ? WEXITSTATUS(ws) : -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &ws, 0);
        // The child has been waited for by now, so it can change no more files while the test
        // looks at its folder.
        return -1;
    }
};

// The master's side of one exchange with a slave folder: data file, ask, and a bounded wait for
// the report, which is removed with the slave's data file (returned).
std::string ask(const fs::path& f, const std::string& a, const std::string& m, const std::string& mtext,
                const std::string& s, const std::string& report) {
    if (!m.empty()) put(f / m, mtext);
    put(f / a);
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(f / report)) {
        if (Clock::now() > end) {
            ADD_FAILURE() << "no " << report << " in " << f;
            // The empty answer lets the caller go on and fail its own comparison instead of
            // hanging.
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The report is the sign that the answer is complete, so the file is read only after the wait.
    std::string text = s.empty() ? "" : get(f / s);
    // A report left behind would end the wait of the next cycle at once, before the new answer is
    // there.
    fs::remove(f / report);
    // Makes room for the next answer, since a slave waits as long as its previous file exists.
    if (!s.empty()) fs::remove(f / s);
    return text;
}

void go(const fs::path& f) {
    // One go ends one waiting loop of slave_loop; the reader removes the file, so the next phase
    // needs a new one.
    put(f / "multimodel_go");
}

// A slave's time loop: begin (until go), step end (until go), the verdict, and after an accepted
// step the finishing exchange; ends when the master says the runs end.
void slave_loop() {
    vd::cur_time = 0.0;
    vd::delta = 1.0;
    int step = 0;
    // Each pass is one attempt at a step. The asks are answered inside the inner loops, and a go
    // moves the slave on to the next part.
    for (;;) {
        bool g = false;
        for (;;) {
            read_master_instruction(g);
            if (g) break;
            multimodel_wait();
        }
        vd::solution_failed = vd::delta > 1.5;  // a step longer than 1.5 fails
        for (;;) {
            read_master_instruction_end(g);
            if (g) break;
            multimodel_wait();
        }
        // A rejected step leaves cur_time alone, so the next ask_info_master gets the old time
        // again. There is no finishing exchange on this path, and the master has to leave it out
        // as well.
        if (vd::solution_failed_any || !vd::all_converged) continue;
        ++step;
        // The master's update has set sim_time to cur_time plus the step it sent.
        vd::cur_time = vd::sim_time;
        for (;;) {
            read_master_instruction_finished(g);
            if (g) break;
            multimodel_wait();
        }
        if (vd::any_solve_finished) break;
    }
    std::ofstream("done") << step << " " << vd::cur_time << "\n";
}

TEST(MultiModel, TwoSlavesThroughWholeStepCyclesWithVerdicts) {
    TempDir dir;
    Slave a(dir.path() / "a", slave_loop);
    Slave b(dir.path() / "b", slave_loop);
    const fs::path slaves[] = {a.folder, b.folder};
    auto both = [&](const std::function<void(const fs::path&)>& f) {
        for (const auto& s : slaves) f(s);
    };
    // Step 1 is tried at 2 (and fails in both), then at 1; step 2 at 1 ends the runs.
    const double sizes[] = {2.0, 1.0, 1.0};
    double time = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double dt = sizes[attempt];
        both([&](const fs::path& f) {
            const std::string info =
                ask(f, "ask_info_master", "info_master", "1\n", "info_slave", "report_info_slave");
            std::istringstream in(info);
            // An empty answer leaves t at -1, which matches no expected time.
            double t = -1, d = -1;
            in >> t >> d;
            EXPECT_DOUBLE_EQ(t, time) << f;
            EXPECT_EQ(ask(f, "ask_update_info_master", "update_info_master", rt::list_text(dt) + "\n",
                          "update_info_slave", "report_update_info_slave"),
                      rt::list_text(1100) + "\n");
            go(f);
        });
        bool failed = false;
        both([&](const fs::path& f) {
            const std::string s = ask(f, "ask_failure_master", "failure_master", "1\n", "failure_slave",
                                      "report_failure_slave");
            // One failing slave rejects the step for both, so the answers of both are gathered
            // before a verdict goes out.
            failed = failed || s.find('T') != std::string::npos;
        });
        EXPECT_EQ(failed, attempt == 0);
        both([&](const fs::path& f) {
            ask(f, "ask_update_failure_master", "update_failure_master", failed ? "T\n" : "F\n",
                "update_failure_slave", "report_update_failure_slave");
            ask(f, "ask_update_convergence_master", "update_convergence_master",
                failed ? "F\n1\n5\n" : "T\n1\n5\n", "", "report_update_convergence_slave");
            go(f);
        });
        // The slaves are back at the begin loop, where a finishing ask would get no answer. time
        // stays, so the second attempt expects 0 again.
        if (failed) continue;
        time += dt;
        const bool last = attempt == 2;
        both([&](const fs::path& f) {
            EXPECT_EQ(ask(f, "ask_solve_finished_master", "", "", "solve_finished_slave",
                          "report_solve_finished_slave"),
                      rt::list_text(false) + "\n");
            ask(f, "ask_update_solve_finished_master", "update_solve_finished_master", last ? "T\n" : "F\n",
                "", "report_update_solve_finished_slave");
            go(f);
        });
    }
    EXPECT_EQ(a.finish(std::chrono::seconds(20)), 0);
    EXPECT_EQ(b.finish(std::chrono::seconds(20)), 0);
    // Two accepted steps of 1.0 end at time 2; the failed try at 2.0 adds neither a step nor time.
    EXPECT_EQ(get(a.folder / "done"), "2 2\n");
    EXPECT_EQ(get(b.folder / "done"), "2 2\n");
}

TEST(MultiModel, AWaitingSlaveWhoseMasterDiedIsEndedByTheTestWithNothingHalfWritten) {
    TempDir dir;
    Slave s(dir.path() / "s", slave_loop);
    // The master asks once and then dies: the slave answers and waits for its go for ever.
    ask(s.folder, "ask_info_master", "info_master", "1\n", "", "report_info_slave");
    EXPECT_EQ(s.finish(std::chrono::milliseconds(300)), -1);
    // The ask above named no slave file, so the answer was left in place: time 0 and step 1, the
    // start values of slave_loop.
    EXPECT_EQ(get(s.folder / "info_slave"), rt::list_text(0.0) + "\n" + rt::list_text(1.0) + "\n");
    for (const auto& e : fs::directory_iterator(s.folder))
        EXPECT_EQ(e.path().extension(), "") << e.path();  // no partial data file
}

TEST(GenInteractiveData, HeadFilesForOtherRunsAndAMissingNodeSet) {
    TempDir dir;
    vd::nn = 3;
    vd::hnew = {1.0, 2.0, 3.0};
    vd::elev = {10.0, 20.0, 30.0};
    vd::transport = false;
    bc_data::nbc = 3;
    bc_data::bc_type = {29, 1, 30};
    bc_data::bc_domain = {1, 1, 1};
    // Condition 1 takes its nodes from a file, while condition 3 names none and uses its own node
    // list.
    bc_data::bc_headout_nset = {"nodes.txt", "", ""};
    bc_data::bc_headout_name = {"heads29.txt", "", "heads30.txt"};
    bc_data::bc_nodelist.allocate(3);
    bc_data::bc_nodelist(3).size = 2;
    bc_data::bc_nodelist(3).node = {2, 1};
    // The count comes first, then the nodes; the heads are expected in the listed order, node 3
    // before node 1.
    dir.write("nodes.txt", "2\n3\n1\n");
    for (bool sat : {true, false}) {
        vd::saturated = sat;
        gen_interactive_data();
        // An unsaturated run adds the elevation to the head: node 3 gives 3 + 30 = 33, against 3
        // in a saturated one.
        const double add3 = sat ? 0.0 : 30.0, add1 = sat ? 0.0 : 10.0, add2 = sat ? 0.0 : 20.0;
        EXPECT_EQ(dir.read("heads29.txt"),
                  rt::list_text(3.0 + add3) + "\n" + rt::list_text(1.0 + add1) + "\n");
        EXPECT_EQ(dir.read("heads30.txt"),
                  rt::list_text(2.0 + add2) + "\n" + rt::list_text(1.0 + add1) + "\n");
    }
    // Announces three nodes but lists two, so reading runs into the end of the file.
    dir.write("nodes.txt", "3\n3\n1\n");
    auto r = run_in_child([] { gen_interactive_data(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error reading node set file nodes.txt"), std::string::npos) << r.err;
    fs::remove("nodes.txt");
    r = run_in_child([] { gen_interactive_data(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error opening node set file nodes.txt"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tnw
