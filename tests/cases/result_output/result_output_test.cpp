// Result files of a run of the tnw binary: a steady saturated block writes its heads once with the
// steady time stamp and the head file; a transient block with four steps and two output times
// writes its head, pressure-head and depth files at exactly those times, each with one catalogue
// line, and the head file at the end of the run. A run started afresh where a run of more output
// times ran before warns of that run's later result files, which it leaves as they are.
//
// Run: ctest -R ResultOutput (from the build folder). The model is written by the test model writer
// into a temporary folder with "batch.pfx" naming it; the binary runs there with no input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/readerstate.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;
using testing::ChildResult;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Writes a 3 x 3 x 3 saturated block model of a plain run that writes its head file, its output
// catalogue and no velocities. The transient block steps to 1, 2, 3 and 4 with output at 2 and 4,
// driven by a held head on its bottom sheet.
void write_block_model(bool transient, std::vector<double> output_times = {2.0, 4.0}) {
    testing::write_case([transient, output_times] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        testing::run_settings();
        vd::kwrith = 1;
        vd::kpvel = 0;
        readerstate::outputcatalogue = true;
        testing::CaseModel m;
        if (transient) {
            vd::steady_state = false;
            vd::nts = 4;
            vd::target_time = {1.0, 2.0, 3.0, 4.0};
            vd::nts_out = static_cast<int>(output_times.size());
            vd::output_time.allocate(vd::nts_out);
            for (int i = 1; i <= vd::nts_out; ++i)
                vd::output_time(i) = output_times[static_cast<std::size_t>(i - 1)];
            m.nodesets = {{"bottom", {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
            m.conditions = {testing::held_condition("base", 1, "bottom", 5.0)};
        }
        return m;
    });
}

// The lines of the output catalogue that name files of the given stem.
std::vector<std::string> catalogued(const TempDir& dir, const std::string& stem) {
    std::vector<std::string> v;
    std::istringstream in(dir.read("ao.tnw_output_files.txt"));
    for (std::string l; std::getline(in, l);)
        if (l.starts_with(stem)) v.push_back(l);
    return v;
}

ChildResult run_tnw() {
    return testing::run_program(TNW_BINARY);
}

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

TEST(ResultOutput, TransientBlockWritesItsFilesAtEachOutputTimeOnly) {
    TempDir dir;
    write_block_model(true);

    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\n Writing transient output files at time 2")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n Writing transient output files at time 4")) << r.out;
    EXPECT_FALSE(contains(r.out, "output files at time 1")) << r.out;
    EXPECT_FALSE(contains(r.out, "output files at time 3")) << r.out;
    std::vector<double> heads[2];
    for (int k = 0; k < 2; ++k) {
        const double t = 2.0 * (k + 1);
        const std::string index = ".000" + std::to_string(k + 1);
        SCOPED_TRACE(index);
        for (const char* stem : {"ao.head_pm", "ao.pressure_head_pm", "ao.depth2gwt_pm"}) {
            const std::string file = stem + index;
            ASSERT_TRUE(fs::exists(dir.path() / file)) << r.out;
            std::string header;
            std::vector<double> v(27);
            bf::read_r8_1d(file, 27, bf::Span1<double>(v), &header);
            const bf::BinaryFileHeader h = bf::parsetnwbinfileheader(header);
            EXPECT_EQ(std::stod(h.timestamp), t) << header;
            EXPECT_EQ(h.datatype, "R08");
            // Each file once in the catalogue, with its value count.
            EXPECT_EQ(catalogued(dir, file),
                      (std::vector<std::string>{file + ",binary,nodal,real8,1,27,\"m\""}));
            if (std::string(stem) == "ao.head_pm") heads[k] = v;
        }
        // Saturated: the pressure head is the head less the elevation (unit sheets from z = 0).
        const std::vector<double> p = testing::read_values("ao.pressure_head_pm" + index);
        for (int i = 0; i < 27; ++i) EXPECT_DOUBLE_EQ(p[i], heads[k][i] - i / 9) << i;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "ao.head_pm.0003"));
    EXPECT_EQ(catalogued(dir, "ao.head_pm.").size(), 2u);
    // The heads move between the two output times.
    EXPECT_NE(heads[0], heads[1]);
    // The end of the run leaves the last heads in the head file, one record.
    const std::vector<std::string> hen = testing::read_records("ao.hen");
    ASSERT_EQ(hen.size(), 1u);
    ASSERT_EQ(hen[0].size(), 27u * 8u);
    EXPECT_EQ(std::memcmp(hen[0].data(), heads[1].data(), hen[0].size()), 0);
    EXPECT_TRUE(contains(r.out, " Saving heads\n")) << r.out;
    EXPECT_FALSE(contains(dir.read("ao.lst"), "Saving"));
}

// The block run with results at all four steps, then afresh in its folder with results at two: the
// first run's files 0003 and 0004 of its four result stems are left, not the new run's, and the
// new run says how many there are and that an earlier run wrote them, on standard error and in the
// listing, and keeps them. A first run, a run of as many output times and one of more say nothing.
TEST(ResultOutput, AFreshStartWarnsOfTheLaterResultFilesOfAnEarlierLongerRun) {
    const std::vector<std::string> stems = {"ao.depth2gwt_pm.", "ao.elem_water_volume_pm.", "ao.head_pm.",
                                            "ao.pressure_head_pm."};
    TempDir dir;
    struct Run {
        std::vector<double> outputs;
        int left;  // files 0003 and 0004 of each stem left from the run before, or none
    };
    for (const Run& run : {Run{{1.0, 2.0, 3.0, 4.0}, 0}, Run{{1.0, 2.0, 3.0, 4.0}, 0}, Run{{2.0, 4.0}, 2},
                           Run{{1.0, 2.0, 3.0, 4.0}, 0}}) {
        SCOPED_TRACE(std::to_string(run.outputs.size()) + " output times");
        write_block_model(true, run.outputs);
        const ChildResult r = run_tnw();
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string listing = dir.read("ao.lst");
        if (run.left == 0) {
            EXPECT_FALSE(contains(r.err, "WARNING")) << r.err;
            EXPECT_FALSE(contains(listing, "earlier run")) << listing;
            continue;
        }
        for (const std::string& stem : stems)
            for (const char* index : {"0003", "0004"})
                EXPECT_TRUE(fs::exists(dir.path() / (stem + index))) << "removed: " << stem << index;
        for (const std::string& text : {r.err, listing}) {
            EXPECT_TRUE(contains(text, "8 result files of an earlier run are left in the folder")) << text;
            EXPECT_TRUE(
                contains(text,
                         "\nao.depth2gwt_pm.0003, ao.depth2gwt_pm.0004, ao.elem_water_volume_pm.0003, "
                         "ao.elem_water_volume_pm.0004 and 4 more.\n"))
                << text;
        }
        EXPECT_FALSE(fs::exists(dir.path() / "ao.head_pm.0005"));
    }
}

}  // namespace
}  // namespace tnw
