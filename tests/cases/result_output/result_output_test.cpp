// Result files of a run of the tnw binary: a steady saturated block writes its heads once with the
// steady time stamp and the head file; a transient block writes its head file at its output time
// and the head file at the end of the run.
//
// Run: ctest -R ResultOutput (from the build folder). The model is written by the test model writer
// into a temporary folder with "batch.pfx" naming it; the binary runs there with no input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "support/childprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;
using testing::ChildResult;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void plain_run_switches() {
    vd::lst_off = false;
    vd::tetra = false;
    vd::runtime_debug = false;
    vd::sound_on = false;
    vd::drtype = 0;
    vd::redblk = 0;
    vd::symm = 0;
    vd::initial_psi_from_head = false;
    vd::kwrith = 1;
    vd::kpvel = 0;
    vd::echo_to_output = false;
    vd::plot_max_vel = false;
    vd::writeinflcoeff = false;
    // Solver and run settings of an ordinary run instead of the writer's distinct values.
    vd::rstall = 1e-10, vd::thresh = 0.1, vd::inithead = 0.0, vd::cnoise = 0.0;
    vd::delnewt = 1e-6, vd::resnewt = 1e-8, vd::nr_2norm_restol = 1e-8;
    for (bool* b : {&vd::massbal, &vd::quasi_steady_gw, &vd::travel_time, &vd::capture_zone, &vd::tracecontsource,
                    &vd::hydromechs, &vd::writeflowdivergence, &vd::axisym, &vd::env_head_out, &vd::timesteps2file,
                    &vd::output_all, &vd::newtinfo, &vd::runtimeinfo, &vd::checkinitconv, &vd::write_time_report})
        *b = false;
}

// Writes a 3 x 3 x 3 saturated block model with prefix "a", its ".zelk" file and "batch.pfx".
void write_block_model(const TempDir& dir, bool transient) {
    ChildResult w = testing::run_in_child([transient] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        plain_run_switches();
        if (transient) vd::steady_state = false;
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

TEST(ResultOutput, SteadyBlockWritesItsHeadsOnce) {
    TempDir dir;
    write_block_model(dir, false);

    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\n Writing steady-state output files\n")) << r.out;
    EXPECT_TRUE(contains(r.out, " Saving steady-state heads\n")) << r.out;
    std::string header;
    std::vector<double> h(27);
    ASSERT_TRUE(fs::exists(dir.path() / "ao.head_pm.0001"));
    bf::read_r8_1d("ao.head_pm.0001", 27, bf::Span1<double>(h), &header);
    EXPECT_EQ(header.substr(0, 6), "1.e20 ");
    // The head file holds one record: the heads of the result file.
    const std::vector<std::string> hen = testing::read_records("ao.hen");
    ASSERT_EQ(hen.size(), 1u);
    ASSERT_EQ(hen[0].size(), 27u * 8u);
    for (int i = 0; i < 27; ++i) {
        double v;
        std::memcpy(&v, hen[0].data() + 8 * i, 8);
        EXPECT_EQ(v, h[static_cast<std::size_t>(i)]) << i;
    }
    // The " Saving" lines go to standard output only.
    EXPECT_FALSE(contains(dir.read("ao.lst"), "Saving"));
}

TEST(ResultOutput, TransientBlockWritesHeadsAtItsOutputTime) {
    TempDir dir;
    write_block_model(dir, true);

    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\n Writing transient output files at time 10")) << r.out;
    std::string header;
    std::vector<double> h(27);
    ASSERT_TRUE(fs::exists(dir.path() / "ao.head_pm.0001")) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "ao.head_pm.0002")) << r.out;
    bf::read_r8_1d("ao.head_pm.0001", 27, bf::Span1<double>(h), &header);
    EXPECT_EQ(std::stod(header.substr(0, 40)), 10.0) << header;
    // The end of the run leaves the last heads in the head file, one record.
    const std::vector<std::string> hen = testing::read_records("ao.hen");
    ASSERT_EQ(hen.size(), 1u);
    ASSERT_EQ(hen[0].size(), 27u * 8u);
    double first;
    std::memcpy(&first, hen[0].data(), 8);
    EXPECT_EQ(first, h[0]);
}

}  // namespace
}  // namespace tnw
