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
#include <fstream>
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
void build_tracer_column(bool steady_flow, bool restart_every_step = false, bool well = false) {
    write_case([steady_flow, restart_every_step, well] {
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
        if (well) one_point_well("low", sheet_nodes(3)[0]);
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

// The whole content of a file ("" when it does not exist).
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The series files of the run in folder: its plot and CSV files, by name.
std::map<std::string, std::string> series_files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (name.rfind("ao.", 0) == 0 && (ext == ".dat" || ext == ".csv" || name == "ao.maxvel_pm"))
            files[name] = slurp(e.path());
    }
    return files;
}

std::map<std::string, std::string> series_files(const TempDir& dir) {
    return series_files(dir.path());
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

void expect_same_series(const std::map<std::string, std::string>& whole, const std::filesystem::path& dir) {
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

void expect_same_series(const std::map<std::string, std::string>& whole, const TempDir& dir) {
    expect_same_series(whole, dir.path());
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

// Runs the model of folder f in a child killed in the pair write of step k, and has the next start
// continue from the pair.
template <class Folder>
void kill_in_pair_write_of_step(const Folder& f, int k) {
    stop_step = k;
    const ChildResult killed = run_in_child([] {
        restartmod::before_renames = kill_in_pair_write;
        velmora();
    });
    ASSERT_FALSE(killed.exited) << killed.out << killed.err;
    f.write("parallelindx.dat", run_control("-1.0", 2));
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

// ---- the series entries of the restart info, checked against the files ----

// A run folder inside a folder of its own, so that the files beside it are known: "outside.txt"
// stands next to it, two lines without a number that fit a size of 7 as a series file would.
struct NestedRun {
    TempDir root;
    std::filesystem::path run = root.path() / "run";
    NestedRun() {
        std::filesystem::create_directory(run);
        root.write("outside.txt", "# kept\n# beside\n");
        std::filesystem::current_path(run);
    }
    ~NestedRun() { std::filesystem::current_path(root.path()); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(run / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const { return slurp(run / name); }
    // Every file of the run folder (but the debug listing each start writes anew) and beside it.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root.path()))
            if (e.is_regular_file() && e.path().filename() != "vr.dbg")
                all[std::filesystem::relative(e.path(), root.path()).string()] = slurp(e.path());
        return all;
    }
};

// The info file with one more entry before its stamp.
std::string with_entry(const std::string& info, const std::string& entry) {
    const auto at = info.find(" __restart_stamp");
    return info.substr(0, at) + " __series_file_size\n " + entry + "\n" + info.substr(at);
}

// The value line of the entry of file in the info text, without its leading blank.
std::string entry_of(const std::string& info, const std::string& file) {
    const auto end = info.find(" " + file + "\n");
    const auto begin = info.rfind('\n', end) + 1;
    return info.substr(begin + 1, end + file.size() + 1 - begin - 1);
}

// The text with its lines from the first to the given count dropped from its end.
std::string without_last_lines(const std::string& text, int n) {
    std::size_t end = text.size() - 1;
    for (int k = 0; k < n; ++k) end = text.rfind('\n', end - 1);
    return text.substr(0, end + 1);
}

// Damage that adds an entry for file of the run folder giving its size up to its last line end (its
// whole size when it ends a line), as a series file's entry would; an entry for the info file
// itself counts its own line.
std::function<void(const NestedRun&)> entry_fitting(const std::string& file) {
    return [file](const NestedRun& f) {
        const std::string info = f.read("restart_file_info.dat");
        std::string text = with_entry(info, "0 " + file);
        for (int k = 0; k < 3; ++k) {
            const std::string content = file == "restart_file_info.dat" ? text : f.read(file);
            const std::size_t end = content.rfind('\n');
            const std::size_t size = end == std::string::npos ? content.size() : end + 1;
            text = with_entry(info, std::to_string(size) + " " + file);
        }
        f.write("restart_file_info.dat", text);
    };
}

// The info file of the folder without its series sizes, as a pair written before they were kept.
void drop_series_sizes() {
    std::istringstream in(slurp("restart_file_info.dat"));
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line == " __series_file_size")
            std::getline(in, line);
        else
            kept += line + "\n";
    }
    std::ofstream("restart_file_info.dat") << kept;
}

// A run killed inside the pair write of a middle step, damaged, and started again: refused with
// a message naming the file and what differs, no file changed; or, undamaged, continued to the
// uninterrupted run's series, each row once, its model files as they were. An entry naming a file
// that is no series of the run (a model file, the run's control, restart or listing file) is
// refused though the size it gives fits the file.
TEST(RestartRun, AContinuationCutsOnlyItsOwnSeriesAsRecorded) {
    std::map<std::string, std::string> whole;
    {
        TempDir dir;
        build_series_column();
        expect_normal_exit(run_program(TNW_BINARY), dir);
        whole = series_files(dir);
        ASSERT_FALSE(data_rows(whole["ao.newton_info.dat"]).empty());
    }
    const std::string balance = "ao.water_balance.dat";
    const struct {
        const char* what;
        std::function<void(const NestedRun&)> damage;
        std::vector<std::string> said;  // empty: continued
        bool sizes = false;             // the refusal gives the recorded and the present size
    } cases[] = {
        {"an entry for the initial heads",
         [](const NestedRun& f) {
             f.write("restart_file_info.dat", with_entry(f.read("restart_file_info.dat"), "10 ao.hi"));
         },
         {"restart_file_info.dat", "\"10 ao.hi\""}},
        {"an entry for a file beside the folder",
         [](const NestedRun& f) {
             f.write("restart_file_info.dat",
                     with_entry(f.read("restart_file_info.dat"), "7 ../outside.txt"));
         },
         {"restart_file_info.dat", "\"7 ../outside.txt\"", "outside the run's folder"}},
        {"an entry with an absolute path",
         [](const NestedRun& f) {
             const std::string entry = "7 " + (f.root.path() / "outside.txt").string();
             f.write("restart_file_info.dat", with_entry(f.read("restart_file_info.dat"), entry));
         },
         {"restart_file_info.dat", "outside.txt\"", "outside the run's folder"}},
        {"an entry given twice",
         [balance](const NestedRun& f) {
             const std::string info = f.read("restart_file_info.dat");
             f.write("restart_file_info.dat", with_entry(info, entry_of(info, balance)));
         },
         {"restart_file_info.dat", balance, "a second time"}},
        {"a recorded size of 0",
         [balance](const NestedRun& f) {
             std::string info = f.read("restart_file_info.dat");
             const std::string entry = entry_of(info, balance);
             info.replace(info.find(entry), entry.size(), "0 " + balance);
             f.write("restart_file_info.dat", info);
         },
         {"restart_file_info.dat", "\"0 " + balance + "\""}},
        {"a recorded size 100 bytes short",
         [balance](const NestedRun& f) {
             std::string info = f.read("restart_file_info.dat");
             const std::string entry = entry_of(info, balance);
             const long size = std::stol(entry);
             info.replace(info.find(entry), entry.size(), std::to_string(size - 100) + " " + balance);
             f.write("restart_file_info.dat", info);
         },
         {"restart_file_info.dat", balance}},
        {"a recorded size one row short",
         [balance](const NestedRun& f) {
             std::string info = f.read("restart_file_info.dat");
             const std::string entry = entry_of(info, balance), text = f.read(balance);
             const std::size_t size = std::stoul(entry), row = text.rfind('\n', size - 2) + 1;
             info.replace(info.find(entry), entry.size(), std::to_string(row) + " " + balance);
             f.write("restart_file_info.dat", info);
         },
         {balance, "is not later than the restart time"}},
        {"a recorded size one row long",
         [balance](const NestedRun& f) {
             std::string info = f.read("restart_file_info.dat");
             const std::string entry = entry_of(info, balance), text = f.read(balance);
             const std::size_t row = text.find('\n', std::stoul(entry)) + 1;
             info.replace(info.find(entry), entry.size(), std::to_string(row) + " " + balance);
             f.write("restart_file_info.dat", info);
         },
         {balance, "later than the restart time"}},
        {"the file cut to half",
         [balance](const NestedRun& f) {
             const std::string text = f.read(balance);
             f.write(balance, text.substr(0, text.size() / 2));
         },
         {balance},
         true},
        {"the file emptied", [balance](const NestedRun& f) { f.write(balance, ""); }, {balance}, true},
        {"its last lines removed",
         [balance](const NestedRun& f) { f.write(balance, without_last_lines(f.read(balance), 3)); },
         {balance},
         true},
        {"a comment line inserted near the top",
         [balance](const NestedRun& f) {
             std::string text = f.read(balance);
             text.insert(text.find('\n') + 1, "# checked\n");
             f.write(balance, text);
         },
         {balance, "restart_file_info.dat"}},
        {"CR-LF line ends",
         [balance](const NestedRun& f) {
             std::string text, lf = f.read(balance);
             for (char c : lf) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
             f.write(balance, text);
         },
         {balance, "restart_file_info.dat"}},
        {"an entry fitting a text file of the folder that is no series",
         [](const NestedRun& f) {
             f.write("ao.notes", "# kept\n# beside\n");
             entry_fitting("ao.notes")(f);
         },
         {"restart_file_info.dat", "\"16 ao.notes\"", "does not begin as a series file"}},
        {"an entry fitting the flow conditions (text)",
         entry_fitting("ao.boundary_conditions"),
         {"restart_file_info.dat", " ao.boundary_conditions\"", "does not begin as a series file"}},
        {"an entry fitting the initial heads (binary)",
         entry_fitting("ao.hi"),
         {"restart_file_info.dat", " ao.hi\"", "does not begin as a series file"}},
        {"an entry fitting the restart state",
         entry_fitting("restart_state.dat"),
         {"restart_file_info.dat", " restart_state.dat\"", "does not begin as a series file"}},
        {"an entry fitting the restart info itself",
         entry_fitting("restart_file_info.dat"),
         {"restart_file_info.dat\" of __series_file_size", "does not begin as a series file"}},
        {"an entry fitting the run control file",
         entry_fitting("parallelindx.dat"),
         {"restart_file_info.dat", " parallelindx.dat\"", "does not begin as a series file"}},
        {"an entry fitting the model's name file",
         entry_fitting("batch.pfx"),
         {"restart_file_info.dat", " batch.pfx\"", "does not begin as a series file"}},
        {"an entry fitting the listing",
         entry_fitting("ao.lst"),
         {"restart_file_info.dat", " ao.lst\"", "does not begin as a series file"}},
        {"no damage", [](const NestedRun&) {}, {}},
        {"a pair without the series sizes", [](const NestedRun&) { drop_series_sizes(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NestedRun f;
        build_series_column();
        const auto model = f.files();
        ASSERT_NO_FATAL_FAILURE(kill_in_pair_write_of_step(f, 9));
        c.damage(f);
        const auto before = f.files();
        const ChildResult r = run_program(TNW_BINARY);
        if (c.said.empty()) {
            EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
            expect_same_series(whole, f.run);
            const auto after = f.files();
            for (const auto& [name, text] : model) {
                if (name == "run/parallelindx.dat") continue;
                EXPECT_TRUE(after.at(name) == text) << name << " changed";
            }
        } else {
            EXPECT_TRUE(r.exited && r.status == 1) << r.out << r.err;
            std::vector<std::string> said = c.said;
            if (c.sizes) {
                said.push_back(" " + std::to_string(f.read(balance).size()) + " bytes");
                said.push_back(
                    std::to_string(std::stoul(entry_of(f.read("restart_file_info.dat"), balance))) +
                    " bytes recorded");
            }
            for (const std::string& s : said)
                EXPECT_NE(r.err.find(s), std::string::npos) << s << " in\n" << r.err;
            EXPECT_TRUE(f.files() == before) << "a refused start changed a file";
        }
    }
}

// A tracer column under a steady flow: its observation well's flow file holds the one row of the
// steady heads, without a time, its head (2.7) above the restart time (1.5); a continuation after
// a kill in the pair write of step 4 keeps it, cut by the sizes of the pair or, on a pair without
// them, by the times of the rows.
TEST(RestartRun, AContinuationKeepsTheSteadyRowOfAnObservationWell) {
    std::map<std::string, std::string> whole;
    {
        TempDir dir;
        build_tracer_column(true, true, true);
        expect_normal_exit(run_program(TNW_BINARY), dir);
        whole = series_files(dir);
        ASSERT_EQ(data_rows(whole["ao.observation_well_flow.low.dat"]).size(), 1u);
    }
    for (bool sizes : {true, false}) {
        SCOPED_TRACE(sizes ? "the pair's sizes" : "a pair without sizes");
        TempDir dir;
        build_tracer_column(true, true, true);
        ASSERT_NO_FATAL_FAILURE(kill_in_pair_write_of_step(dir, 4));
        if (!sizes) drop_series_sizes();
        expect_normal_exit(run_program(TNW_BINARY), dir);
        expect_same_series(whole, dir);
    }
}

}  // namespace
}  // namespace tnw
