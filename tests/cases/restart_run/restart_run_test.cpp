// A run stopped by its wall-clock budget and continued by the next start in the same folder is the
// run that was stopped: a transient variably saturated column (infiltration through its top face
// into an exponential soil above a water table held at the bottom, fixed steps) runs once
// uninterrupted and once with a budget of 0, which stops it after its first step with the restart
// pair written and the restart index raised; a second start in that folder, given an unbounded
// budget, runs to the end. Its final restart state and its continued water balance file are
// byte-identical to the uninterrupted run's.
//
// Masked: only the creation-date line of the water balance file ("DATASETAUXDATA Date_Created=..."),
// which each start stamps with its own wall-clock date, and the stamp at the end of the restart
// state (restart index and step count of the run that wrote it); the state itself is compared as
// it is.
//
// A tracer column (steady or transient flow between held heads, the tracer held at its inlet)
// stopped the same way continues its transport balance: every balance file of the continued run
// (the summary, the cumulative totals, the raw terms with the held-head inflow) has, after the
// stop, the uninterrupted run's rows to the last digit, and its final state is the uninterrupted
// run's. And a run killed inside a restart write, after
// its step's rows reached the files but before the new pair took its names, continues from the
// pair before: the step's rows are dropped from every series file first, so that the continued
// files hold each step once, the uninterrupted run's rows.
//
// A variably saturated column and a tracer column of 48 steps of 1/48, writing their pair after
// every step, stopped by the budget after steps 5, 8 and 11 (times that print above the values
// held), by SIGINT after step 7, or killed inside the pair write after steps 6 and 9, and
// continued: every series file (the balances, the Newton summary, the observation wells' flow and
// concentrations, the largest velocity) holds the uninterrupted run's rows, each once, and so
// does the stopped folder up to the stop, whose forced result set adds no row of its step a second
// time; the stop leaves the user's budget in the run control file;
// the continued run's catalogue lists every file of the folder once, the stop's result set among
// them; and a further start in the finished folder says the run is complete and how to start it
// afresh, and changes nothing.
//
// Run alone: ctest -R RestartRun (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/control/restart.h"
#include "velmora/control/velmora_driver.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/readerstate.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kKs = 1.0e-2, kAlpha = 2.0, kSwr = 0.1, kTable = 0.5, kEnd = 40.0;
constexpr int kRows = 201, kSteps = 8;

// S(h) = swr + (1 - swr) exp(alpha h), kr = exp(alpha h), at pressure heads 0.02 apart.
void exponential_retention() {
    for (int j = 1; j <= kRows; ++j) {
        const double h = -0.02 * (kRows - j);
        vd::pstab_pw(j, 1) = h;
        vd::pstab_sw(j, 1) = vd::sktab_sw(j, 1) = kSwr + (1.0 - kSwr) * std::exp(kAlpha * h);
        vd::sktab_krw(j, 1) = std::exp(kAlpha * h);
    }
}

// The column's conditions: the table held at its height, rain of half the conductivity on the roof.
CaseModel table_held_under_rain() {
    CaseModel m;
    m.nodesets = {{"table", sheet_nodes(1)}};
    m.conditions = {held_condition("table", 1, "table", kTable),
                    held_condition("rain", 10, "roof", 0.5 * kKs)};
    writefaceset("a", "roof", {{vd::ne, 2}});
    return m;
}

void build_column(bool restart_every_step = false) {
    write_case([restart_every_step] {
        column_model({{2.0, 10, kKs, 1.0e-4, 0.4f}}, kTable, kRows);
        exponential_retention();
        vd::steady_state = false;
        vd::nts = kSteps;
        vd::target_time.allocate(kSteps);
        for (int i = 1; i <= kSteps; ++i) vd::target_time(i) = kEnd * i / kSteps;
        vd::output_time(1) = kEnd;
        vd::restarton = restart_every_step;
        vd::restartfreq = 0.0;
        return table_held_under_rain();
    });
}

// The run control file of one thread with the given wall-clock budget and restart index.
std::string run_control(const std::string& budget, int index) {
    return "__Number_of_CPU\n           1\n__Writing_Output_Time\n " + budget + "\n__Simulation_Restart\n" +
           std::string(12 - std::to_string(index).size(), ' ') + std::to_string(index) + "\n";
}

// A text file without its creation-date line.
std::string undated(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("DATASETAUXDATA Date_Created=", 0) != 0) out += line + "\n";
    return out;
}

ChildResult expect_normal_exit(const ChildResult& r, const TempDir& dir) {
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err << dir.read("ao.lst");
    EXPECT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;
    return r;
}

TEST(RestartRun, StoppedAndContinuedRunIsTheUninterruptedRun) {
    std::string state, balance;
    {
        TempDir dir;
        build_column();
        expect_normal_exit(run_program(TNW_BINARY), dir);
        state = dir.read("restart_state.dat");
        balance = dir.read("ao.water_balance.dat");
        ASSERT_EQ(read_series("ao.water_balance.dat").rows.size(), static_cast<std::size_t>(kSteps));
    }
    ASSERT_FALSE(state.empty());

    TempDir dir;
    build_column();
    dir.write("parallelindx.dat", run_control("0.0", 1));
    expect_normal_exit(run_program(TNW_BINARY), dir);
    // Stopped after its first step, the pair written and the index raised for the next start.
    EXPECT_EQ(read_series("ao.water_balance.dat").rows.size(), 1u);
    EXPECT_FALSE(dir.read("restart_file_info.dat").empty());
    EXPECT_EQ(dir.read("restart_state.dat").size(), state.size());
    const std::string control = dir.read("parallelindx.dat");
    EXPECT_NE(control.find("__Simulation_Restart\n           2\n"), std::string::npos) << control;

    dir.write("parallelindx.dat", run_control("1.0e30", 2));
    const ChildResult continued = expect_normal_exit(run_program(TNW_BINARY), dir);
    EXPECT_NE(continued.out.find("Restarting simulation at restart index ="), std::string::npos)
        << continued.out;
    const std::string continued_state = dir.read("restart_state.dat");
    ASSERT_EQ(continued_state.size(), state.size());
    EXPECT_TRUE(continued_state.compare(0, state.size() - 16, state, 0, state.size() - 16) == 0)
        << "final restart state differs";
    EXPECT_EQ(undated(dir.read("ao.water_balance.dat")), undated(balance));
}

// A tracer column: flow from a head of 3 held at the bottom to 0 held at the top, steady (solved
// once, the continued run taking the heads from the pair) or transient from rest at head 0; the
// tracer held at 1 at the inlet; eight fixed steps of 0.5.
void build_tracer_column(bool steady_flow, bool restart_every_step = false) {
    write_case([steady_flow, restart_every_step] {
        column_model({{10.0, 20, 1.0, 1.0e-2, 0.3f}}, 0.0);
        vd::steady_state = steady_flow;
        vd::nts = kSteps;
        vd::target_time.allocate(kSteps);
        for (int i = 1; i <= kSteps; ++i) vd::target_time(i) = 0.5 * i;
        vd::output_time(1) = 0.5 * kSteps;
        Solute s;
        s.al = 0.1;
        add_transport({s}, 0.0, {{sheet_nodes(1), 1, 1.0}}, 0.5);
        vd::restarton = restart_every_step;
        vd::restartfreq = 0.0;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(21)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 3.0), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
}

// The transport balance files of the tracer run and the water balance.
const char* const kBalanceFiles[] = {"ao.mass_balance_summary.tracer.dat",
                                     "ao.mass_balance_cumulative.tracer.dat",
                                     "ao.mass_balance_raw.tracer.dat", "ao.water_balance.dat"};

// The data rows of a series file as written, the header and zone lines left out.
std::vector<std::string> data_rows(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const char c = line[first];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')
            rows.push_back(line);
    }
    return rows;
}

TEST(RestartRun, AContinuedTransportRunKeepsItsBalance) {
    for (bool steady : {true, false}) {
        SCOPED_TRACE(steady ? "steady flow" : "transient flow");
        std::map<std::string, std::string> whole;
        {
            TempDir dir;
            build_tracer_column(steady);
            expect_normal_exit(run_program(TNW_BINARY), dir);
            for (const char* f : kBalanceFiles) whole[f] = dir.read(f);
            whole["restart_state.dat"] = dir.read("restart_state.dat");
            // The held-head inflow is a column of the raw terms and carries mass in every step.
            const Series raw = read_series("ao.mass_balance_raw.tracer.dat");
            ASSERT_EQ(raw.rows.size(), static_cast<std::size_t>(kSteps));
            for (double v : raw.column("Fixed head+")) EXPECT_GT(v, 0.0);
        }

        TempDir dir;
        build_tracer_column(steady);
        dir.write("parallelindx.dat", run_control("0.0", 1));
        expect_normal_exit(run_program(TNW_BINARY), dir);
        ASSERT_EQ(read_series("ao.mass_balance_summary.tracer.dat").rows.size(), 1u);
        dir.write("parallelindx.dat", run_control("1.0e30", 2));
        expect_normal_exit(run_program(TNW_BINARY), dir);
        // The state at the end, its stamp aside: heads, concentrations and the balance's totals.
        const std::string state = dir.read("restart_state.dat"), whole_state = whole["restart_state.dat"];
        ASSERT_EQ(state.size(), whole_state.size());
        const std::size_t kept = state.size() - 16;
        const auto differs = std::mismatch(state.begin(), state.begin() + kept, whole_state.begin());
        EXPECT_EQ(differs.first - state.begin(), static_cast<std::ptrdiff_t>(kept))
            << "the final states differ";
        for (const char* f : kBalanceFiles) {
            SCOPED_TRACE(f);
            const std::vector<std::string> a = data_rows(whole[f]), b = data_rows(dir.read(f));
            ASSERT_EQ(b.size(), a.size());
            for (std::size_t k = 1; k < a.size(); ++k) EXPECT_EQ(b[k], a[k]) << "row " << k + 1;
        }
    }
}

// Every file of the folder by name, but the debug listing, which every start writes anew.
std::map<std::string, std::string> folder(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name != "vr.dbg") files[name] = dir.read(name);
    }
    return files;
}

// A run that writes its restart pair after every step is killed between the two renames of its
// third write: the rows of its three finished steps are on disk, and a start told to continue
// from the mixed pair (or from a target past the last) is refused, naming what it refuses,
// before it opens any output file: every file of the folder stays as the killed run left it.
TEST(RestartRun, KilledBetweenTheRestartRenamesLosesNoRowAndIsNotContinued) {
    TempDir dir;
    build_column(true);
    const ChildResult killed = run_in_child([] {
        restartmod::between_renames = [] {
            static int writes = 0;
            if (++writes == 3) std::raise(SIGKILL);
        };
        velmora();
    });
    ASSERT_FALSE(killed.exited) << killed.out << killed.err;
    ASSERT_EQ(killed.status, SIGKILL);
    EXPECT_EQ(read_series("ao.water_balance.dat").rows.size(), 3u);
    EXPECT_EQ(read_series("ao.newton_info.dat").rows.size(), 3u);

    dir.write("parallelindx.dat", run_control("1.0e30", 2));
    const auto before = folder(dir);
    ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 1) << r.out << r.err;
    EXPECT_NE(
        r.err.find("Restart files restart_file_info.dat and restart_state.dat were not written together"),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(folder(dir) == before) << "a refused start changed a file";

    std::string info = dir.read("restart_file_info.dat");
    const std::string key = " __ntloop_target\n";
    const auto at = info.find(key);
    ASSERT_NE(at, std::string::npos) << info;
    info.replace(at + key.size(), info.find('\n', at + key.size()) - at - key.size(), " 99");
    dir.write("restart_file_info.dat", info);
    const auto edited = folder(dir);
    r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Restart target index 99 is outside the target times 1 to 8."), std::string::npos)
        << r.err;
    EXPECT_TRUE(folder(dir) == edited) << "a refused start changed a file";
}

// A run that writes its pair after every step is killed inside its third write, its step's rows
// on disk and the pair of the second step still in place: the continued run starts after the
// second step and its files hold every step once, the uninterrupted run's rows.
TEST(RestartRun, KilledInsideARestartWriteRepeatsNoRow) {
    std::map<std::string, std::string> whole;
    {
        TempDir dir;
        build_tracer_column(false, true);
        expect_normal_exit(run_program(TNW_BINARY), dir);
        for (const char* f : kBalanceFiles) whole[f] = dir.read(f);
    }
    TempDir dir;
    build_tracer_column(false, true);
    const ChildResult killed = run_in_child([] {
        restartmod::before_renames = [] {
            static int writes = 0;
            if (++writes == 3) std::raise(SIGKILL);
        };
        velmora();
    });
    ASSERT_FALSE(killed.exited) << killed.out << killed.err;
    ASSERT_EQ(killed.status, SIGKILL);
    for (const char* f : kBalanceFiles) ASSERT_EQ(data_rows(dir.read(f)).size(), 3u) << f;

    dir.write("parallelindx.dat", run_control("1.0e30", 2));
    expect_normal_exit(run_program(TNW_BINARY), dir);
    for (const char* f : kBalanceFiles) {
        SCOPED_TRACE(f);
        EXPECT_EQ(data_rows(dir.read(f)), data_rows(whole[f]));
    }
}

// ---- series files of a continued run ----

// A variably saturated column of 48 steps of 1/48 (its times print above the values a run holds
// for some steps: 11/48 prints as 2.291666666666667E-001), writing its restart pair after every
// step, with an observation well, results at three output times and the output catalogue.
constexpr int kSeriesSteps = 48;

void build_series_column() {
    write_case([] {
        column_model({{2.0, 6, kKs, 1.0e-4, 0.4f}}, kTable, kRows);
        exponential_retention();
        vd::steady_state = false;
        vd::nts = kSeriesSteps;
        vd::target_time.allocate(kSeriesSteps);
        for (int i = 1; i <= kSeriesSteps; ++i) vd::target_time(i) = static_cast<double>(i) / kSeriesSteps;
        vd::nts_out = 3;
        vd::output_time = {0.25, 0.5, 1.0};
        vd::restarton = true;
        vd::restartfreq = 0.0;
        readerstate::outputcatalogue = true;
        one_point_well("top", sheet_nodes(7)[0]);
        return table_held_under_rain();
    });
}

// The tracer column above, over 48 steps of 1/48, writing its pair after every step: the
// transport series beside the flow's.
void build_series_tracer_column() {
    write_case([] {
        column_model({{10.0, 10, 1.0, 1.0e-2, 0.3f}}, 0.0);
        vd::steady_state = false;
        vd::nts = kSeriesSteps;
        vd::target_time.allocate(kSeriesSteps);
        for (int i = 1; i <= kSeriesSteps; ++i) vd::target_time(i) = static_cast<double>(i) / kSeriesSteps;
        vd::output_time(1) = 1.0;
        Solute s;
        s.al = 0.1;
        add_transport({s}, 0.0, {{sheet_nodes(1), 1, 1.0}}, 0.5);
        vd::restarton = true;
        vd::restartfreq = 0.0;
        readerstate::outputcatalogue = true;
        one_point_well("middle", sheet_nodes(6)[0]);
        // A row of the largest velocity per step.
        vd::plot_max_vel = true;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(11)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 3.0), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
}

// The series files of a run: its plot and CSV files, by name.
std::map<std::string, std::string> series_files(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (name.rfind("ao.", 0) == 0 && (ext == ".dat" || ext == ".csv" || name == "ao.maxvel_pm"))
            files[name] = dir.read(name);
    }
    return files;
}

// The data rows of a series file, each with the processor and wall-clock columns and the share of
// the run done left out (each start measures its own, from its own start).
std::vector<std::string> rows_without_clocks(const std::string& text) {
    std::vector<std::size_t> clocks;
    std::istringstream in(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VARIABLES=", 0) == 0) {
            std::size_t k = 0;
            for (std::size_t q = line.find('"'); q != std::string::npos; q = line.find('"', q + 1), ++k) {
                const std::size_t e = line.find('"', q + 1);
                const std::string name = line.substr(q + 1, e - q - 1);
                if (name == "CPU Time" || name == "Wall Time" || name == "Percent Done") clocks.push_back(k);
                q = e;
            }
        }
    }
    for (const std::string& row : data_rows(text)) {
        std::istringstream fields(row);
        std::string kept, f;
        for (std::size_t k = 0; fields >> f; ++k)
            if (std::find(clocks.begin(), clocks.end(), k) == clocks.end()) kept += f + " ";
        rows.push_back(kept);
    }
    return rows;
}

void expect_same_series(const std::map<std::string, std::string>& whole, const TempDir& dir) {
    const auto continued = series_files(dir);
    for (const auto& [name, text] : whole) {
        SCOPED_TRACE(name);
        const auto it = continued.find(name);
        ASSERT_NE(it, continued.end()) << "missing";
        const auto a = rows_without_clocks(text), b = rows_without_clocks(it->second);
        EXPECT_EQ(b.size(), a.size());
        for (std::size_t r = 0; r < std::min(a.size(), b.size()); ++r)
            if (a[r] != b[r]) {
                ADD_FAILURE() << "first differing row " << r + 1 << ":\n  " << b[r] << "\nfor\n  " << a[r];
                break;
            }
    }
}

// The series files of a run stopped after step k (time k/48) hold the uninterrupted run's rows
// up to that time, each once: every row begins with its time (printed to 10 digits or more).
void expect_series_to_step(const std::map<std::string, std::string>& whole, const TempDir& dir, int k) {
    const double stop_time = static_cast<double>(k) / kSeriesSteps;
    const auto stopped = series_files(dir);
    for (const auto& [name, text] : whole) {
        SCOPED_TRACE(name + " of the stopped run");
        const auto it = stopped.find(name);
        ASSERT_NE(it, stopped.end()) << "missing";
        std::vector<std::string> expected;
        for (const std::string& row : rows_without_clocks(text))
            if (std::stod(row) <= stop_time * (1.0 + 1.0e-9)) expected.push_back(row);
        const auto rows = rows_without_clocks(it->second);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(rows.size(), expected.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (r >= expected.size() || rows[r] != expected[r]) {
                ADD_FAILURE() << "row " << r + 1 << " is not the uninterrupted run's:\n  " << rows[r];
                break;
            }
    }
}

// The files the output catalogue of the folder lists.
std::set<std::string> catalogued(const TempDir& dir) {
    std::istringstream in(dir.read("ao.tnw_output_files.txt"));
    std::set<std::string> files;
    for (std::string line; std::getline(in, line);) files.insert(line.substr(0, line.find(',')));
    return files;
}

// The run control file a stopped run writes for the next start: one thread, no budget.
std::string run_control_as_written(int index) {
    return "__Number_of_CPU\n           1\n__Writing_Output_Time\n  -1.0000000000000000     "
           "\n__Simulation_Restart\n" +
           std::string(12 - std::to_string(index).size(), ' ') + std::to_string(index) + "\n";
}

// The step after which a child run stops, by its budget or by a failed pair write.
int stop_step = 0;

// Stops the run by its wall-clock budget after step stop_step: the pair written after the step
// before sets the budget to nothing left.
void budget_out_after_step() {
    static int writes = 0;
    if (++writes == stop_step - 1) vd::writing_output_time = 0.0;
}

// Interrupts the run by SIGINT during the pair write of the step before stop_step: the run stops
// once step stop_step is accepted.
void interrupt_before_step() {
    static int writes = 0;
    if (++writes == stop_step - 1) std::raise(SIGINT);
}

// Kills the run inside the pair write of step stop_step, its rows on disk.
void kill_in_pair_write() {
    static int writes = 0;
    if (++writes == stop_step) std::raise(SIGKILL);
}

TEST(RestartRun, ContinuedSeriesFilesHoldEveryRowOnce) {
    const std::function<void()> models[] = {build_series_column, build_series_tracer_column};
    const char* const names[] = {"variably saturated column", "tracer column"};
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(names[m]);
        std::map<std::string, std::string> whole;
        std::set<std::string> whole_catalogue;
        {
            TempDir dir;
            models[m]();
            expect_normal_exit(run_program(TNW_BINARY), dir);
            whole = series_files(dir);
            whole_catalogue = catalogued(dir);
            ASSERT_GE(whole.size(), 3u);
            ASSERT_EQ(data_rows(whole["ao.water_balance.dat"]).size(),
                      static_cast<std::size_t>(kSeriesSteps));
        }
        // Stopped by the budget after steps 5, 8 and 11, whose times print above the values held,
        // by SIGINT after step 7, and killed in the pair write after steps 6 and 9, so that the
        // run continues from their pairs. A stopped folder holds each row up to the stop once.
        enum Stop { budget, interrupt, kill };
        const struct {
            int k;
            Stop how;
        } stops[] = {{5, budget}, {8, budget}, {11, budget}, {7, interrupt}, {6, kill}, {9, kill}};
        for (const auto [k, how] : stops) {
            {
                const bool killed = how == kill;
                SCOPED_TRACE((killed          ? "killed in the pair write of step "
                              : how == budget ? "budget stop after step "
                                              : "SIGINT stop after step ") +
                             std::to_string(k));
                TempDir dir;
                models[m]();
                dir.write("parallelindx.dat", run_control("-1.0", 1));
                stop_step = k;
                const ChildResult first = run_in_child([how] {
                    restartmod::before_renames = how == kill     ? kill_in_pair_write
                                                 : how == budget ? budget_out_after_step
                                                                 : interrupt_before_step;
                    velmora();
                });
                if (killed) {
                    ASSERT_FALSE(first.exited) << first.out << first.err;
                    dir.write("parallelindx.dat", run_control("-1.0", 2));
                } else {
                    ASSERT_TRUE(first.exited && first.status == (how == budget ? 0 : 128 + SIGINT))
                        << first.out << first.err;
                    expect_series_to_step(whole, dir, k);
                    // The stop's own result set, before the first output time: the first of its
                    // number, catalogued.
                    EXPECT_TRUE(catalogued(dir).count("ao.head_pm.0001"))
                        << dir.read("ao.tnw_output_files.txt");
                }
                EXPECT_EQ(data_rows(dir.read("ao.water_balance.dat")).size(), static_cast<std::size_t>(k));
                const std::set<std::string> stopped_files = catalogued(dir);
                const std::set<std::string>* stopped = &stopped_files;
                if (!killed) {
                    // The stop keeps the user's budget (none) beside the next restart index.
                    const std::string control = dir.read("parallelindx.dat");
                    EXPECT_EQ(control, run_control_as_written(2)) << control;
                }
                expect_normal_exit(run_program(TNW_BINARY), dir);
                expect_same_series(whole, dir);
                // Every file the stopped run and the uninterrupted one listed is listed once in the
                // catalogue of the continued run, the stop's own result set among them.
                const std::string catalogue = dir.read("ao.tnw_output_files.txt");
                const std::set<std::string> listed = catalogued(dir);
                EXPECT_EQ(listed.size(), std::count(catalogue.begin(), catalogue.end(), '\n')) << catalogue;
                for (const std::set<std::string>* earlier :
                     {stopped, static_cast<const std::set<std::string>*>(&whole_catalogue)})
                    for (const std::string& f : *earlier) {
                        EXPECT_TRUE(listed.count(f)) << f << " is not listed:\n" << catalogue;
                        EXPECT_TRUE(std::filesystem::exists(f)) << f;
                    }
                if (k == 5 && !killed) {
                    // The run is complete: the next start says so and how to start afresh, and
                    // changes no file; started afresh, it runs again.
                    const auto before = folder(dir);
                    const ChildResult again = run_program(TNW_BINARY);
                    EXPECT_TRUE(again.exited && again.status == 1) << again.out << again.err;
                    EXPECT_NE(again.err.find("The run in this folder is complete"), std::string::npos)
                        << again.err;
                    EXPECT_NE(again.err.find("To run it again from its start, set __Simulation_Restart in "
                                             "parallelindx.dat to 1."),
                              std::string::npos)
                        << again.err;
                    EXPECT_TRUE(folder(dir) == before) << "a refused start changed a file";
                    dir.write("parallelindx.dat", run_control("-1.0", 1));
                    expect_normal_exit(run_program(TNW_BINARY), dir);
                    expect_same_series(whole, dir);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tnw
