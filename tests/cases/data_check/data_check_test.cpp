// A data-check-only run of the tnw binary: with variable density and a temperature species it
// writes the temperature table of "fluid_properties.txt" and ends normally without a listing file;
// without variable density it stops as an input error and writes no table.
//
// Run: ctest -R DataCheck (from the build folder). The model is written by the test model writer
// into a temporary folder with "batch.pfx" naming it; the binary runs there with no input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
using testing::ChildResult;
using testing::TempDir;

// A 3 x 3 x 3 saturated block with one transported species, the temperature, that takes part in
// the fluid properties; a data-check-only run, with or without variable density.
void write_model(const TempDir& dir, bool density) {
    ChildResult w = testing::run_in_child([density] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        vd::lst_off = false;
        vd::tetra = false;
        vd::runtime_debug = false;
        vd::sound_on = false;
        vd::transport = true;
        vd::nspeciesmob = vd::nsptot = 1;
        vd::spname.allocate(1);
        vd::spname(1) = "heat";
        vd::is_temperature = {std::uint8_t{1}};
        vd::affects_fluid_props = {std::uint8_t{1}};
        vd::itemperature = 1;
        vd::twc = 1.0;
        vd::density = density;
        vd::output_fluid_props = true;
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

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

TEST(DataCheck, TemperatureTableIsWrittenAndTheRunEndsNormally) {
    TempDir dir;
    write_model(dir, true);
    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(
        contains(r.out, "Data check only: fluid properties written to file. Simulation not performed..."))
        << r.out;
    EXPECT_TRUE(contains(r.out, "---- NORMAL EXIT ----")) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "ao.lst"));

    const auto l = lines_of(dir.read("fluid_properties.txt"));
    ASSERT_EQ(l.size(), 2u + 301u);
    EXPECT_EQ(l[0], " FLUID PROPERTIES FOR TEMPERATURE");
    EXPECT_EQ(l[1], R"( "T","density","viscosity")");
    EXPECT_EQ(l[2 + 25], "    25.0        997.075118       0.887952735E-03");
}

TEST(DataCheck, WithoutVariableDensityNoTableIsWritten) {
    TempDir dir;
    write_model(dir, false);
    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "*** INPUT ERROR, HALTING EXECUTION ***")) << r.err;
    EXPECT_TRUE(contains(r.err, "At least one density-species must be defined.")) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "fluid_properties.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "ao.lst"));
}

}  // namespace
}  // namespace tnw
