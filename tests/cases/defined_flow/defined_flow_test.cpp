// Flow states taken from outside, run by the tnw binary on a 2 x 2 x 2 saturated block: heads read
// back from the head files of an earlier run at an output time of a transient run, and the given
// head and velocity field files of a run that solves no flow, with the stops on missing and short
// files.
//
// Run: ctest -R DefinedFlow (from the build folder). Each model is written by the test model
// writer into a temporary folder; the earlier run's head files are written into its "prev" folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
using testing::ChildResult;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A plain 2 x 2 x 2 saturated block with prefix "a", changed by adjust before it is written.
void write_block_model(const TempDir& dir, const std::function<void()>& adjust) {
    ChildResult w = testing::run_in_child([&adjust] {
        vd::prefix = "a";
        testing::block_model(2, 2, 2);
        testing::finish_model();
        testing::run_settings();
        adjust();
        testing::write_model_files();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    dir.write("a.zelk", "");
    dir.write("batch.pfx", "a\n");
}

ChildResult run_tnw() {
    return testing::run_in_child([] {
        int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) ::dup2(fd, 0);
        ::execl(TNW_BINARY, "tnw", static_cast<char*>(nullptr));
        ::_exit(127);
    });
}

// A transient run of one step to time 10 reading back the heads of "prev/a"; time 10 is its one
// output time, or every step is an output step.
void readback_model(const TempDir& dir, bool output_all) {
    write_block_model(dir, [output_all] {
        vd::steady_state = false;
        vd::dodefinedtransientflow = true;
        vd::dtfpath = "prev/a";
        vd::output_all = output_all;
    });
    fs::create_directory("prev");
}

// The step reads the files of output 1 (also when every step is an output step and the output
// times carry no number), reports it on the screen and in the listing file, then balances.
TEST(DefinedFlow, HeadsAreReadBackOnTheStepThatEndsOnAnOutput) {
    for (bool output_all : {false, true}) {
        SCOPED_TRACE(output_all ? "every step an output step" : "output time");
        TempDir dir;
        readback_model(dir, output_all);
        tnwbinaryfilemod::write_r8_1d("prev/ao.head_pm.0001", "earlier run", 1, 8,
                                      std::vector<double>(8, 3.0));
        ChildResult r = run_tnw();
        ASSERT_TRUE(r.exited);
        const std::string lines =
            "Defined transient flow reading head files at time  1.0000000000E+01\n"
            "Defined transient flow reading head files at time index 0001\n\n";
        const std::string lst = dir.read("ao.lst");
        const auto step = lst.find("SOLUTION FOR TIMESTEP      1");
        const auto reading = lst.find("\n" + lines);
        const auto balance = lst.find("FLUID BALANCE, TIME:    10.");
        ASSERT_NE(step, std::string::npos) << lst;
        ASSERT_NE(reading, std::string::npos) << lst;
        ASSERT_NE(balance, std::string::npos) << lst;
        EXPECT_LT(step, reading);
        EXPECT_LT(reading, balance);
        EXPECT_EQ(lst.find("Defined transient flow"), reading + 1) << lst;
        EXPECT_TRUE(contains(r.out, "\n" + lines)) << r.out;
        EXPECT_FALSE(contains(r.err, "WARNING MESSAGE")) << r.err;
    }
}

TEST(DefinedFlow, MissingHeadFileOfAnOutputIsNamed) {
    TempDir dir;
    readback_model(dir, false);
    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_TRUE(contains(r.err, "WARNING MESSAGE")) << r.err;
    EXPECT_TRUE(contains(r.err, "Head file not found: prev/ao.head_pm.0001")) << r.err;
}

// A predefined flow state is balanced as it stands: no flow solution runs.
TEST(DefinedFlow, PredefinedStateIsBalancedWithoutSolving) {
    TempDir dir;
    write_block_model(dir, [] {
        vd::steady_state = false;
        vd::gopredefinedflow = true;
    });
    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    const std::string lst = dir.read("ao.lst");
    EXPECT_TRUE(contains(lst, "FLUID BALANCE, TIME:    10.")) << lst;
    EXPECT_FALSE(contains(r.out, "Calculating")) << r.out;
    EXPECT_FALSE(contains(r.err, "update_defined_flow")) << r.err;
}

TEST(DefinedFlow, MissingOrShortGivenFieldFilesEndTheRun) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> files;
        const char* message;
    };
    const std::string title(80, ' ');
    const Case cases[] = {
        {"no head field file", [](const TempDir&) {}, "Failed to open file: given.hds"},
        {"empty head field file", [](const TempDir& d) { d.write("given.hds", ""); },
         "End-of-file encountered reading head file: given.hds"},
        {"velocity field of one value",
         [&title](const TempDir&) {
             testing::write_records("given.hds", {title, std::string(8 * 8, '\0')});
             testing::write_records("given.vel", {title, std::string(8, '\0')});
         },
         "End-of-file encountered reading velocity file: given.vel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_block_model(dir, [] {
            vd::specified_flow_field = true;
            vd::flow_field_file = "given.hds";
            vd::velocity_field_file = "given.vel";
        });
        c.files(dir);
        const bool had_head = fs::exists("given.hds");
        ChildResult r = run_tnw();
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(fs::exists("given.hds"), had_head);
        EXPECT_FALSE(contains(r.out, "SOLUTION FOR TIMESTEP")) << r.out;
    }
}

}  // namespace
}  // namespace tnw
