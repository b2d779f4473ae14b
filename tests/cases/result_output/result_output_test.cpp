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

#include "support/childprocess.h"
#include "support/flowcase.h"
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

// Writes a 3 x 3 x 3 saturated block model of a plain run that writes its head file and no
// velocities.
void write_block_model(bool transient) {
    testing::write_case([transient] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        testing::run_settings();
        vd::kwrith = 1;
        vd::kpvel = 0;
        if (transient) vd::steady_state = false;
        return testing::CaseModel{};
    });
}

ChildResult run_tnw() { return testing::run_program(TNW_BINARY); }

TEST(ResultOutput, SteadyBlockWritesItsHeadsOnce) {
    TempDir dir;
    write_block_model(false);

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
    write_block_model(true);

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
