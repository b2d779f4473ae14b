// Given and read-back flow states: the head result files of an earlier run read back by output
// number into every domain, the given head and velocity fields and the heads (and concentrations)
// read at set-up, and the stops on missing and short files.
#include "velmora/control/defined_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
using testing::ChildResult;
using testing::run_in_child;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string bytes(const std::vector<double>& v) {
    std::string s(v.size() * sizeof(double), '\0');
    std::memcpy(s.data(), v.data(), s.size());
    return s;
}

std::vector<double> values(const rt::Array<double>& a) {
    return {a.begin(), a.end()};
}

void write_heads(const std::string& name, const std::vector<double>& v) {
    tnwbinaryfilemod::write_r8_1d(name, "earlier run", 1, static_cast<int>(v.size()), v);
}

// Porous-medium nodes 1..3 at elevations 10, 20, 30 with the wall duplicate 4 of node 2; dual
// unknowns 5, 6 over nodes 1, 3; overland unknowns 7, 8 over nodes 2, 3; well unknown 9 over
// node 1. Every unknown starts at -1.
void domains(bool saturated) {
    vd::saturated = saturated;
    vd::nn = 3;
    vd::nunk = 9;
    vd::elev = {10.0, 20.0, 30.0};
    vd::numwallnodepm = 1;
    vd::wallnodestartpm = vd::wallnodeendpm = 4;
    vd::linkwallnodepm = {2};
    vd::nndual = 2;
    vd::dual_s = 5;
    vd::link_d2pm = {1, 3};
    vd::nnolf = 2;
    vd::olf_s = 7;
    vd::link_olf2pm = {2, 3};
    vd::wellnn = 1;
    vd::wellstartnunk = 9;
    vd::wellpmlink = {1};
    vd::hnew.allocate(9);
    vd::hnew.fill(-1.0);
    vd::dtfpath = "prev/a";
}

// The files of output 2 of the earlier run, without the dual file.
void earlier_run() {
    fs::create_directory("prev");
    write_heads("prev/ao.head_pm.0002", {11.0, 22.0, 33.0, 24.0});
    write_heads("prev/ao.head_olf.0002", {20.5, 30.25});
    write_heads("prev/ao.head_well.0002", {19.0});
    write_heads("prev/ao.head_dual.0001", {99.0, 99.0});  // another output: not read
}

TEST(ReadHeadFiles, ByOutputNumberWithElevationsTakenOffPerDomain) {
    TempDir dir;
    earlier_run();
    for (bool sat : {true, false}) {
        SCOPED_TRACE(sat ? "saturated" : "pressure heads");
        domains(sat);
        readheadfiles(2);
        const double z = sat ? 0.0 : 1.0;
        // Porous medium and wall duplicate (over node 2), the missing dual file leaves 5 and 6,
        // overland always as depths, the well over node 1.
        const std::vector<double> expected = {
            11.0 - z * 10, 22.0 - z * 20, 33.0 - z * 30, 24.0 - z * 20, -1.0, -1.0, 0.5, 0.25, 19.0 - z * 10};
        EXPECT_EQ(values(vd::hnew), expected);
    }
}

TEST(ReadHeadFiles, ReportsTheIndexAndWarnsOfAMissingDomainFile) {
    TempDir dir;
    earlier_run();
    ChildResult r = run_in_child([] {
        domains(true);
        readheadfiles(2);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Defined transient flow reading head files at time index 0002\n\n");
    EXPECT_TRUE(contains(r.err, "WARNING MESSAGE")) << r.err;
    EXPECT_TRUE(contains(r.err, "Head file not found: prev/ao.head_dual.0002")) << r.err;
    EXPECT_FALSE(contains(r.err, "head_pm")) << r.err;
}

TEST(ReadHeadFiles, WrongValueCountStops) {
    TempDir dir;
    earlier_run();
    write_heads("prev/ao.head_pm.0002", {11.0, 22.0, 33.0});  // no wall duplicate
    ChildResult r = run_in_child([] {
        domains(true);
        readheadfiles(2);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Size mismatch reading file prev/ao.head_pm.0002")) << r.err;
}

TEST(ReadbackOutputNumber, OutputTimeOrEveryStep) {
    struct Case {
        int ntloop_output;
        bool output_all, do_output;
        int iphead, k;
    };
    const Case cases[] = {
        {3, false, true, 7, 3},   // the output time the step ends on
        {0, false, false, 7, 0},  // between output times: nothing read
        {0, true, true, 0, 1},    // every step an output step: the next head output number
        {0, true, true, 4, 5},    // ... continuing a restarted numbering
    };
    for (const Case& c : cases) {
        vd::ntloop_output = c.ntloop_output;
        vd::output_all = c.output_all;
        vd::do_output = c.do_output;
        vd::iphead = c.iphead;
        EXPECT_EQ(readback_output_number(), c.k) << c.ntloop_output << " " << c.output_all << " " << c.iphead;
    }
}

// Three unknowns, two elements; the given field files named h.dat and v.dat; no given flow state
// asked for.
void given_field_model() {
    vd::specified_flow_field = vd::v_from_file_h = vd::v_from_file_hc = false;
    vd::flux_limiter = false;
    vd::nunk = vd::nn = 3;
    vd::ne = 2;
    vd::hnew = {0.0, 0.0, 0.0};
    vd::hold = {0.0, 0.0, 0.0};
    vd::vx = {5.0};  // the wrong size: resized
    vd::flow_field_file = "h.dat";
    vd::velocity_field_file = "v.dat";
    vd::v_head_file = "hv.dat";
}

const std::string title(80, 't');

TEST(GivenFlowField, HeadsAndInterleavedVelocities) {
    TempDir dir;
    testing::write_records("h.dat", {title, bytes({1.0, 2.0, 3.0})});
    testing::write_records("v.dat", {title, bytes({1, 2, 3, 4, 5, 6})});
    given_field_model();
    read_given_flow_field();
    EXPECT_EQ(values(vd::hnew), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(values(vd::hold), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(values(vd::vx), (std::vector<double>{1.0, 4.0}));
    EXPECT_EQ(values(vd::vy), (std::vector<double>{2.0, 5.0}));
    EXPECT_EQ(values(vd::vz), (std::vector<double>{3.0, 6.0}));
}

TEST(GivenFlowState, MissingAndShortFilesStopTheRun) {
    struct Case {
        const char* what;
        int which;                                // 1 given field, 2 heads from a file
        std::vector<std::string> head, velocity;  // records; none: the file is missing
        bool head_exists, velocity_exists;
        const char* message;
    };
    const std::string three = bytes({1, 2, 3});
    const Case cases[] = {
        {"missing head field", 1, {}, {}, false, false, "Failed to open file: h.dat"},
        {"missing velocity field", 1, {title, three}, {}, true, false, "Failed to open file: v.dat"},
        {"empty head field", 1, {}, {}, true, false, "End-of-file encountered reading head file: h.dat"},
        {"head title only", 1, {title}, {}, true, false, "End-of-file encountered reading head file: h.dat"},
        {"short head record",
         1,
         {title, bytes({1, 2})},
         {},
         true,
         false,
         "End-of-file encountered reading head file: h.dat"},
        {"velocity title only",
         1,
         {title, three},
         {title},
         true,
         true,
         "End-of-file encountered reading velocity file: v.dat"},
        {"short velocity record",
         1,
         {title, three},
         {title, bytes({1, 2, 3, 4, 5})},
         true,
         true,
         "End-of-file encountered reading velocity file: v.dat"},
        {"missing head file", 2, {}, {}, false, false, "Failed to open file: hv.dat"},
        {"short head file", 2, {bytes({1, 2})}, {}, true, false, "Error reading flow field from file hv.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const char* head = c.which == 1 ? "h.dat" : "hv.dat";
        if (c.head_exists) testing::write_records(head, c.head);
        if (c.velocity_exists) testing::write_records("v.dat", c.velocity);
        ChildResult r = run_in_child([&c] {
            given_field_model();
            vd::specified_flow_field = c.which == 1;
            vd::v_from_file_h = c.which == 2;
            modify_time_case();
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // A missing file is not created by the attempt to open it.
        EXPECT_EQ(fs::exists(head), c.head_exists);
        EXPECT_EQ(fs::exists("v.dat"), c.velocity_exists);
    }
}

TEST(GivenFlowState, HeadsFromAFileThenOneSteadyStep) {
    TempDir dir;
    testing::write_records("hv.dat", {bytes({4.0, 5.0, 6.0})});
    given_field_model();
    vd::time_case_flow = 3;
    vd::steady_state = false;
    vd::v_from_file_h = true;
    modify_time_case();
    EXPECT_EQ(vd::time_case_flow, 2);
    EXPECT_TRUE(vd::steady_state);
    EXPECT_EQ(values(vd::v_head_vals), (std::vector<double>{4.0, 5.0, 6.0}));
    EXPECT_EQ(values(vd::hnew), (std::vector<double>{4.0, 5.0, 6.0}));
    EXPECT_EQ(values(vd::hold), (std::vector<double>{4.0, 5.0, 6.0}));
}

TEST(GivenFlowState, NoneAskedForChangesNothing) {
    given_field_model();
    vd::time_case_flow = 3;
    vd::steady_state = false;
    modify_time_case();
    EXPECT_EQ(vd::time_case_flow, 3);
    EXPECT_FALSE(vd::steady_state);
    EXPECT_EQ(values(vd::hnew), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(GivenConcentrations, DensityOnForTheEvaluationOnlyAndEverythingGivenBack) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    testing::write_records("c.dat", {bytes({7.0, 8.0, 9.0})});
    vd::nunk = vd::nn = 3;
    vd::pm_s = 1;
    vd::nsptot = 1;
    vd::cold = {1.0, 2.0, 3.0};
    vd::cnew = {1.0, 2.0, 3.0};
    vd::v_conc_file = "c.dat";
    vd::vrhomax = 1025.0;
    vd::vcmax = 35.0;
    vd::rho = 1000.0;
    vd::rhomax = 1.5;
    vd::cmax = 2.5;
    vd::const_visc = false;
    vd::sim_time = 3.5;
    bool ran = false;
    with_given_concentrations([&ran] {
        ran = true;
        EXPECT_TRUE(vd::density);
        EXPECT_EQ(vd::irelconc, 1);
        EXPECT_TRUE(vd::const_visc);
        EXPECT_EQ(vd::rhomax, 1025.0);
        EXPECT_EQ(vd::cmax, 35.0);
        EXPECT_EQ(vd::sim_time, 0.001);
        EXPECT_EQ(vd::gamdens, 1025.0 / 1000.0 - 1.0);
        EXPECT_EQ(values(vd::cold), (std::vector<double>{7.0, 8.0, 9.0}));
        EXPECT_EQ(values(vd::cnew), (std::vector<double>{7.0, 8.0, 9.0}));
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(vd::density);
    EXPECT_EQ(vd::irelconc, 0);
    EXPECT_EQ(vd::gamdens, 0.0);
    EXPECT_EQ(values(vd::cold), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(values(vd::cnew), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(vd::rhomax, 1.5);
    EXPECT_EQ(vd::cmax, 2.5);
    EXPECT_FALSE(vd::const_visc);
    EXPECT_EQ(vd::sim_time, 3.5);
}

TEST(GivenConcentrations, MissingFileStops) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    ChildResult r = run_in_child([] {
        vd::v_conc_file = "c.dat";
        with_given_concentrations([] {});
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Failed to open file: c.dat")) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "c.dat"));
}

}  // namespace
}  // namespace tnw
