// Output times that are decimal fractions of a period (0.1 k T) and so lie a rounding off the step
// ends: the match of a step end with an output time, the landing of a step on its target, and
// runs of the program whose result files, head snapshots of node sets and particle traces hold
// every requested time, in order, numbered 1 to N.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rt/array.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/timestep_control.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;
namespace tp = trace_particle;
using testing::ChildResult;
using testing::TempDir;

// 0.1 k T computed as a user's script does: k = 3, 6, 11, 12 and 17 are a rounding above 10 k.
std::vector<double> tenths_of(double period, int n) {
    std::vector<double> t;
    for (int k = 1; k <= n; ++k) t.push_back(0.1 * k * period);
    return t;
}

rt::Array<double> array_of(const std::vector<double>& v) {
    rt::Array<double> a;
    a.allocate(static_cast<std::int64_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<std::int64_t>(i) + 1) = v[i];
    return a;
}

TEST(OutputTimes, StepEndMeetsTheOutputTimeItRoundsTo) {
    ASSERT_NE(0.1 * 3 * 100.0, 30.0);
    struct Case {
        const char* what;
        double deltamin, t_end;
        std::vector<double> outputs;
        int index;
    };
    const Case cases[] = {
        {"fixed steps, no smallest step", 0.0, 30.0, tenths_of(100.0, 20), 3},
        {"smallest step below the rounding", 1.0e-15, 30.0, tenths_of(100.0, 20), 3},
        {"step end a rounding above", 0.0, 0.1 * 3 * 100.0, {10.0, 20.0, 30.0}, 3},
        {"large times", 0.0, 1.0e9, {1.0e9 + 1.0e-6}, 1},
        {"a real gap is no rounding", 0.0, 30.0, {30.0 + 1.0e-9}, 0},
        {"half the smallest step still counts", 0.1, 30.0, {30.04}, 1},
        {"the first of two that round together", 0.0, 30.0, {30.0, 0.1 * 3 * 100.0}, 1},
        {"scan stops at the first time beyond", 0.0, 30.0, {40.0, 30.0}, 0},
    };
    for (const auto& c : cases) {
        vd::deltamin = c.deltamin;
        vd::output_time = array_of(c.outputs);
        vd::nts_out = static_cast<int>(c.outputs.size());
        EXPECT_EQ(output_index_at(c.t_end), c.index) << c.what;
    }
}

// A step that ends a rounding off its target ends on the target itself, so that the next steps
// start from it; with adaptive steps one that ends a rounding short is not halved.
TEST(OutputTimes, StepLandsExactlyOnARoundedTarget) {
    struct Case {
        bool adaptive;
        double cur, delta, target;
        bool at_target;
        double sim_time;
    };
    const double t3 = 0.1 * 3 * 100.0;
    const Case cases[] = {
        {false, 20.0, 10.0, t3, true, t3},
        {false, 8.0, 3.0, 10.0, true, 11.0},
        {true, 20.0, 10.0, t3, true, t3},
        {true, 20.0, 9.0, t3, false, 20.0 + 0.5 * (t3 - 20.0)},
    };
    for (const auto& c : cases) {
        vd::tcontrol = c.adaptive;
        vd::deltamin = 1.0e-18;
        vd::nts = 1;
        vd::target_time = {c.target};
        vd::ntloop_target = 1;
        vd::cur_time = c.cur;
        vd::delta = c.delta;
        vd::sim_time = c.cur + c.delta;
        vd::tfmt2 = "(f6.2,3(1pe17.10),a)";
        ChildResult r = testing::run_in_child([] { fit_step_to_target(); });
        ASSERT_EQ(r.status, 0) << r.err;
        fit_step_to_target();
        EXPECT_EQ(vd::at_target_time, c.at_target) << c.adaptive << " " << c.cur;
        EXPECT_EQ(vd::sim_time, c.sim_time) << c.adaptive << " " << c.cur;
    }
}

// A 3 x 3 x 3 saturated block under a held head on its bottom sheet, stepping to the given targets
// with output at the given times.
// With writers, the head snapshot of node set "middle" and the traces of one particle are written at
// the output times of their own.
void write_block(bool adaptive, double deltamin, const std::vector<double>& targets,
                 const std::vector<double>& outputs, const std::vector<double>& writer_times = {}) {
    testing::write_case([&] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        testing::run_settings();
        vd::kpvel = 0;
        vd::steady_state = false;
        vd::nts = static_cast<int>(targets.size());
        vd::target_time = array_of(targets);
        vd::nts_out = static_cast<int>(outputs.size());
        vd::output_time = array_of(outputs);
        vd::tcontrol = adaptive;
        if (adaptive) {
            vd::deltain = 3.0, vd::deltamin = deltamin, vd::deltamax = 7.0;
            vd::control_head = true, vd::dh_allowed = 1.0e20;
        }
        testing::CaseModel m;
        m.nodesets = {{"bottom", {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
        m.conditions = {testing::held_condition("base", 1, "bottom", 5.0)};
        if (writer_times.empty()) return m;
        // Upward flow to a lower head on the top sheet carries the particle.
        m.nodesets.push_back({"top", {19, 20, 21, 22, 23, 24, 25, 26, 27}});
        m.conditions.push_back(testing::held_condition("cap", 1, "top", 4.9));
        vd::numcsvheadoutput = 1;
        vd::csvheadoutput.allocate(1);
        auto& o = vd::csvheadoutput(1);
        o.name = "middle", o.outdir = ".";
        o.nodes.allocate(1), o.nodes(1) = 14;
        o.times = array_of(writer_times);
        vd::do_trace_particle = true;
        tp::tracelogging = false;
        auto& tr = tp::tr;
        tr.maxtracecount = 1000, tr.maxtracetime = 1000.0, tr.mininterval = 0.0;
        tr.binary = false, tr.singlefile = false, tr.writetraces = true;
        tr.noutputtimes = static_cast<int>(writer_times.size());
        tr.outputtimes = array_of(writer_times);
        tr.ninit = 1;
        tr.init.allocate(1);
        tr.init(1).init("starts.txt", 1);
        tr.init(1).count = 1;
        tr.init(1).values.allocate(1), tr.init(1).values.fill(0.0);
        tr.nwrite = 1, tr.maxreflections = 10;
        return m;
    });
    if (!writer_times.empty())
        std::ofstream("starts.txt") << "! x, y, z, group, release time\n1.0, 1.0, 0.5, 1, 0.0\n";
}

// The time stamps of the head result files 0001, 0002, ... in the working folder.
std::vector<double> head_file_times(const TempDir& dir) {
    std::vector<double> times;
    for (int k = 1;; ++k) {
        const std::string file = "ao.head_pm." + std::string(k < 10 ? "000" : "00") + std::to_string(k);
        if (!fs::exists(dir.path() / file)) return times;
        std::string header;
        std::vector<double> v(27);
        bf::read_r8_1d(file, 27, bf::Span1<double>(v), &header);
        times.push_back(std::stod(bf::parsetnwbinfileheader(header).timestamp));
    }
}

TEST(OutputTimes, EveryRequestedTimeIsWrittenInOrder) {
    if (!testing::in_fresh_process()) return;  // it writes and runs a whole model in a process of its own
    struct Case {
        const char* what;
        bool adaptive;
        double deltamin;
        std::vector<double> targets;
    };
    std::vector<double> tens;
    for (int k = 1; k <= 20; ++k) tens.push_back(10.0 * k);
    const Case cases[] = {
        {"fixed steps to targets 10 k", false, 0.0, tens},
        {"adaptive steps to targets 10 k, smallest step below the rounding", true, 1.0e-15, tens},
    };
    const std::vector<double> outputs = tenths_of(100.0, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_block(c.adaptive, c.deltamin, c.targets, outputs);
        ChildResult r = testing::run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
        const std::vector<double> times = head_file_times(dir);
        EXPECT_EQ(times.size(), outputs.size());
        for (std::size_t k = 0; k < std::min(times.size(), outputs.size()); ++k)
            EXPECT_NEAR(times[k], outputs[k], 1.0e-9 * outputs[k]) << "file " << k + 1;
    }
}

// The writers with output times of their own match the step ends as the result files do: a
// fixed-step run has no smallest step, and its step ends lie a rounding off most of 0.1 k T.
TEST(OutputTimes, WritersWithTimesOfTheirOwnMeetEveryOne) {
    if (!testing::in_fresh_process()) return;  // it writes and runs a whole model in a process of its own
    std::vector<double> tens;
    for (int k = 1; k <= 20; ++k) tens.push_back(10.0 * k);
    const std::vector<double> times = tenths_of(100.0, 20);
    struct Case {
        const char* what;
        bool adaptive;
        double deltamin;
    };
    const Case cases[] = {
        {"fixed steps", false, 0.0},
        {"adaptive steps, smallest step below the rounding", true, 1.0e-15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_block(c.adaptive, c.deltamin, tens, {200.0}, times);
        ChildResult r = testing::run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (int k = 1; k <= 20; ++k) {
            const std::string kk = (k < 10 ? "0" : "") + std::to_string(k);
            const std::string csv = "ao.head_node.middle." + kk + ".csv";
            EXPECT_TRUE(fs::exists(dir.path() / csv)) << csv;
            const std::string rows = dir.read(csv);
            if (rows.find('\n') != std::string::npos && rows.find('\n') + 1 < rows.size()) {
                EXPECT_NEAR(std::stod(rows.substr(rows.find('\n') + 1)), times[k - 1], 1.0e-9 * times[k - 1])
                    << csv;
            }
            const std::string trace = "ao.particle_trace.00" + kk + ".dat";
            EXPECT_TRUE(fs::exists(dir.path() / trace)) << trace;
        }
    }
}

TEST(OutputTimes, AnOutputTimeNoStepMeetsIsNamed) {
    if (!testing::in_fresh_process()) return;  // it writes and runs a whole model in a process of its own
    TempDir dir;
    write_block(true, 1.0e-6, {10.0, 20.0}, {15.0, 20.0, 25.0});
    ChildResult r = testing::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("Output time 1 ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Output time 3 ("), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Output time 2 ("), std::string::npos) << r.err;
    EXPECT_EQ(head_file_times(dir), (std::vector<double>{20.0}));
}

}  // namespace
}  // namespace tnw
