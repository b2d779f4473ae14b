/*
 * Exercises the run's progress file, closing time report, partial-run note and periodic auto-save
 * by setting globals in vr_data, calling the routine and comparing the exact text or binary
 * records it leaves. Those globals outlive a test, so each test that depends on them assigns its
 * inputs before the call. Output files are opened by bare name and then looked up through the
 * TempDir object, which therefore has to exist first. Calls whose console output or exit status
 * matters go through run_in_child, while files written there are still inspected from the test
 * itself.
 */
#include "velmora/control/run_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rt/clock.h"
#include "rt/records.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using testing::run_in_child;
using testing::TempDir;

TEST(WriteSimProgress, TwoCrLfLinesRewrittenInPlace) {
    using namespace vr_data;
    TempDir dir;
    isimprog = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.line_end = rt::LineEnd::crlf;
    ASSERT_EQ(rt::open(isimprog, "mo.simulation_progress.csv", opt), 0);
    steady_state = false;
    transport = false;
    tinit = 0.0;
    nts = 1;
    target_time = {100.0};
    time_begin = rt::cpu_time();
    start_sim_time = rt::wall_time();

    struct Case {
        double t;
        const char* done;
    };
    // With a start of 0 and a target of 100, a time of 25 gives 25.00, while 123456.789 and -5 are
    // clamped to 100.00 and 0.00. The longest time comes first, so leftover bytes from a longer
    // earlier row would show up in the later, shorter ones.
    const Case cases[] = {{123456.789012345, "100.00"}, {25.0, "25.00"}, {-5.0, "0.00"}};
    for (const auto& c : cases) {
        writesimprogress(c.t);
        // The unit is still open here, so the text must have reached the file by the time
        // writesimprogress returns.
        const std::string text = dir.read("mo.simulation_progress.csv");
        const std::string head = "sim time,%done,wall time,cpu time\r\n";
        ASSERT_EQ(text.substr(0, head.size()), head);
        const std::string values = text.substr(head.size());
        // Guards the size() - 2 below, which would wrap around on a shorter string.
        ASSERT_GE(values.size(), 2u);
        EXPECT_EQ(values.substr(values.size() - 2), "\r\n");
        EXPECT_EQ(values.find('\n'), values.size() - 1) << "exactly two lines";
        // Only the first two fields are compared, because wall and CPU time differ from run to
        // run.
        const std::string prefix = stringhelpersmod::tostring_r8(c.t) + "," + c.done + ",";
        EXPECT_EQ(values.substr(0, prefix.size()), prefix) << values;
        EXPECT_EQ(values.find(' '), std::string::npos) << values;
    }

    // A run with no period left to simulate, and a steady flow run, are complete.
    target_time = {0.0};
    // Target and start are both 0, so a plain ratio would be 0/0; the expected result is 100.00.
    writesimprogress(0.0);
    EXPECT_NE(dir.read("mo.simulation_progress.csv").find(",100.00,"), std::string::npos);
    steady_state = true;
    target_time = {100.0};
    // Time 1 of 100 would otherwise give 1.00; steady flow with transport still off reports 100.00
    // instead.
    writesimprogress(1.0);
    EXPECT_NE(dir.read("mo.simulation_progress.csv").find(",100.00,"), std::string::npos);
    newfileunitmod::freeunit(isimprog);
}

TEST(SimTimeReport, BlockAndRunReportFile) {
    using namespace vr_data;
    TempDir dir;
    prefix = "m";
    write_time_report = true;
    numthread = 2;
    nunk = 10;
    ntstep = 3;
    nr_iteration = 4;
    solver_iteration = 5;
    // These four times add up to the 5.00000 expected under 4_Major_times: 1.5 + 2.25 + 0.25 +
    // 1.0. The total of 12.5 is set separately.
    wctime_assembly = 1.5;
    wctime_iluc = 2.25;
    wctime_solver = 0.25;
    wctime_bc = 1.0;
    total_sim_time = 12.5;
    auto r = run_in_child([] { sim_time_report(); });
    ASSERT_EQ(r.status, 0) << r.err;
    // The match stops after the CPU time label because that value cannot be predicted.
    EXPECT_NE(r.out.find("\n--------- SIMULATION TIME REPORT -------------------------\n"
                         "Number of CPUs applied               =          2\n"
                         "Number of time steps                 =          3\n"
                         "Number of total Newton-Raphson loops =          4\n"
                         "Number of total solver iterations    =          5\n"
                         "Number of equations                  =         10\n"
                         "Global assembly time (s) =   1.5000    \n"
                         "ILUC            time (s) =   2.2500    \n"
                         "Solver          time (s) =  0.25000    \n"
                         "SetBC           time (s) =   1.0000    \n"
                         "Simulation wall time (s) =   12.500    \n"
                         "Simulation CPU  time (s) = "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n" + std::string(58, '-') + "\n"), std::string::npos);
    EXPECT_EQ(
        dir.read("mo.sim_time_report"),
        "        CPU,         NEQ,   Time_step,     NR_iter, Solver_iter, Global_assembly,    Precondition,"
        "          Solver,         BC_sets,   4_Major_times,      Total_time\n"
        "          2,          10,           3,           4,           5,         1.50000,         2.25000,"
        "         0.25000,         1.00000,         5.00000,        12.50000\n");

    // The first call created this file, so it must go before its absence can prove that the switch
    // suppresses it. The console block is expected either way.
    std::filesystem::remove(dir.path() / "mo.sim_time_report");
    write_time_report = false;
    r = run_in_child([] { sim_time_report(); });
    EXPECT_NE(r.out.find("SIMULATION TIME REPORT"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mo.sim_time_report"));
}

TEST(WritePartialSimNote, NamesTheRunWithItsOrdinal) {
    auto r = run_in_child([] { writepartialsimnote(2); });
    EXPECT_EQ(r.out, "\n*** NOTE: PARTIAL SIMULATION: 2nd ***\n");
}

// Two porous-medium nodes and one dual-continuum node partnered with node 2.
void small_model() {
    using namespace vr_data;
    prefix = "m";
    asv_on = true;
    asv_interval = 600.0;
    nunk = 3;
    nn = 2;
    pm_s = 1;
    pm_e = 2;
    nndual = 1;
    dual_s = 3;
    dual_e = 3;
    // Node numbers start at 1: dual node 3 is tied to porous-medium node 2.
    link_d2pm = {2};
    // The porous medium and its dual continuum alone.
    nnolf = nnfrac = channn = wellnn = tilenn = 0;
    // An end below the start makes this range empty.
    wallnodestartpm = 0;
    wallnodeendpm = -1;
    // Elevations exist only for the two porous-medium nodes, so the dual node has to use its
    // partner's value, 20.
    elev = {10.0, 20.0};
    hnew = {1.0, 2.0, 3.0};
    saturated = false;
    steady_state = false;
    transport = false;
}

// Returns the first record of an unformatted file as doubles, taking the count from the record's
// byte length divided by 8. The open is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<double> read_head_record(const std::string& name) {
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.form = rt::Form::unformatted;
    EXPECT_EQ(rt::open(unit, name, opt), 0);
    rt::RecordReader rec(unit);
    std::vector<double> v(static_cast<std::size_t>(rec.length() / 8));
    rec.get_n(v.data(), static_cast<std::int64_t>(v.size()));
    newfileunitmod::freeunit(unit);
    return v;
}

TEST(AutoSave, SavesHydraulicHeadsOnceTheIntervalHasPassed) {
    TempDir dir;
    small_model();
    double last = 0.0;
    // 599.9 is just short of the 600 interval, so neither the file nor the last save time may
    // change.
    auto_save(last, 599.9);
    EXPECT_EQ(last, 0.0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mo.head.asv"));

    auto r = run_in_child([&] { auto_save(last, 600.0); });
    EXPECT_NE(r.out.find("auto save at"), std::string::npos) << r.out;
    // Repeated outside the child so that the update of last can be checked in this process.
    auto_save(last, 600.0);
    EXPECT_EQ(last, 600.0);
    // With saturated off, elevation is added to each value: 1 + 10, 2 + 20 and, through the
    // partner node, 3 + 20.
    EXPECT_EQ(read_head_record("mo.head.asv"), (std::vector<double>{11.0, 22.0, 23.0}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mo.head.asv.tmp"));

    // With saturated on, the values are saved without elevation, and the second save replaces the
    // first.
    vr_data::saturated = true;
    auto_save(last, 1200.0);
    EXPECT_EQ(read_head_record("mo.head.asv"), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(AutoSave, SteadyFlowOnlyReportsButWritesNoFile) {
    TempDir dir;
    small_model();
    vr_data::steady_state = true;
    double last = 0.0;
    auto r = run_in_child([&] { auto_save(last, 700.0); });
    EXPECT_NE(r.out.find("auto save at"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(AutoSave, SteadyRunWithTransportSavesOnlyConcentrations) {
    using namespace vr_data;
    TempDir dir;
    small_model();
    steady_state = true;
    transport = true;
    nsptot = 1;
    nspeciesmob = 1;
    is_colloid = {0};
    cnew = {0.5, 0.25, 0.125};
    double last = 0.0;
    auto_save(last, 600.0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mo.head.asv"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mo.conc.asv.tmp"));
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.form = rt::Form::unformatted;
    ASSERT_EQ(rt::open(unit, "mo.conc.asv", opt), 0);
    double pm[2] = {}, dual = 0.0;
    // Each reader takes one record, so the order matters: the porous-medium values come first,
    // then the dual node's.
    rt::RecordReader(unit).get_n(pm, 2);
    rt::RecordReader(unit).get(dual);
    newfileunitmod::freeunit(unit);
    EXPECT_EQ(pm[0], 0.5);
    EXPECT_EQ(pm[1], 0.25);
    EXPECT_EQ(dual, 0.125);
}

TEST(AutoSave, FailedOpenStopsAndKeepsTheEarlierSave) {
    TempDir dir;
    small_model();
    dir.write("mo.head.asv", "earlier save");
    // A folder in the way of the temporary file makes its open fail.
    std::filesystem::create_directory(dir.path() / "mo.head.asv.tmp");
    double last = 0.0;
    // Runs in a child because the failed open ends the process with status 1. The earlier save
    // survives since new data goes to the .tmp name first.
    auto r = run_in_child([&] { auto_save(last, 700.0); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to open file: mo.head.asv.tmp"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("mo.head.asv"), "earlier save");
}

}  // namespace
}  // namespace tnw
