// A saturated block model run by the tnw binary: the run reads the model files, opens the listing
// file, derives the initial arrays, runs its time loop and ends normally. A model without its
// general model file stops while reading it.
//
// Run: ctest -R ReadModel (from the build folder). The model is written by the test model writer
// into a temporary folder with "batch.pfx" naming it; the binary runs there with no input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;

// The address sanitizer's shadow memory does not fit the address-space limits of the memory tests.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
using testing::ChildResult;
using testing::TempDir;

// Writes a 3 x 3 x 3 saturated block model with prefix "a" and the settings of a plain run, its
// ".zelk" file and "batch.pfx"; transient flow instead of a steady state when asked.
void write_block_model(const TempDir&, bool transient = false) {
    testing::write_case([transient] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        testing::run_settings();
        if (transient) vd::steady_state = false;
        return testing::CaseModel{};
    });
}

ChildResult run_tnw() {
    return testing::run_program(TNW_BINARY);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ReadModel, SaturatedBlockRunsToItsEnd) {
    TempDir dir;
    write_block_model(dir);

    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    // Banner and problem title on the screen: the model was read and the output files opened.
    EXPECT_TRUE(contains(r.out, "REVISION:")) << r.out;
    EXPECT_TRUE(contains(r.out, "PROBLEM TITLE:")) << r.out;
    EXPECT_FALSE(contains(r.out, "Switching to interactive mode")) << r.out;
    EXPECT_FALSE(contains(r.err, "*** FATAL ERROR, HALTING EXECUTION ***")) << r.err;
    EXPECT_FALSE(contains(r.err, "initialize_arrays")) << r.err;
    EXPECT_FALSE(contains(r.err, "checkoutputvarcontrolfile")) << r.err;
    // The last set-up step wrote the output-variable control file with the defaults.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "a.output_variable.control"));

    // The debug listing and the run control file exist; the listing file holds the banner, the
    // title, the start of the time loop of a steady flow run and the end of the run, in this
    // order.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "vr.dbg"));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "parallelindx.dat"));
    ASSERT_TRUE(fs::is_regular_file(dir.path() / "ao.lst")) << r.out << r.err;
    const std::string lst = dir.read("ao.lst");
    EXPECT_TRUE(contains(lst, "REVISION:")) << lst;
    EXPECT_TRUE(contains(lst, "PROBLEM TITLE:")) << lst;
    const auto title = lst.find("PROBLEM TITLE:");
    const auto start = lst.find(" Steady-state flow simulation");
    const auto stop = lst.find("---- NORMAL EXIT ----");
    ASSERT_NE(start, std::string::npos) << lst;
    ASSERT_NE(stop, std::string::npos) << lst;
    EXPECT_LT(title, start);
    EXPECT_LT(start, stop);
}

TEST(ReadModel, TransientBlockListsItsTimeLoopAndEnds) {
    TempDir dir;
    write_block_model(dir, true);

    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string lst = dir.read("ao.lst");
    const auto start = lst.find(" 1. Initial time = ");
    const auto stop = lst.find("---- NORMAL EXIT ----");
    ASSERT_NE(start, std::string::npos) << lst;
    EXPECT_LT(start, stop) << lst;
    EXPECT_TRUE(contains(r.out, " 1. Initial time = ")) << r.out;
}

TEST(ReadModel, MissingGeneralModelFileStopsWhileReadingTheModel) {
    TempDir dir;
    write_block_model(dir);
    fs::remove(dir.path() / "ao.gen");

    ChildResult r = run_tnw();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "*** FATAL ERROR, HALTING EXECUTION ***")) << r.err;
    EXPECT_TRUE(contains(r.err, "Failed to open file: ao.gen")) << r.err;
    // The run stopped before the output files: no listing file.
    EXPECT_FALSE(fs::exists(dir.path() / "ao.lst"));
    EXPECT_FALSE(contains(r.err, "initialize_arrays")) << r.err;
}

// A damaged count in a small file ends the run with an input error naming the file and the count,
// before anything is allocated for it: a node count of 10^8 in a node file of a few hundred bytes,
// a condition count of a million in a boundary-condition file without conditions.
TEST(ReadModel, DamagedCountsStopBeforeAllocating) {
    struct Case {
        const char* file;
        std::function<void(const TempDir&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"ao.coordinates_pm",
         [](const TempDir&) {
             std::vector<std::string> recs = testing::read_records("ao.coordinates_pm");
             const std::int32_t n = 100000000;
             std::memcpy(recs[0].data(), &n, 4);
             testing::write_records("ao.coordinates_pm", recs);
         },
         "Input error reading file ao.coordinates_pm: Node count = 100000000 (record 1) needs 2400000000 "
         "bytes"},
        {"ao.boundary_conditions",
         [](const TempDir& d) { d.write("ao.boundary_conditions", "1000000\n2\n0\n"); },
         "Input error reading file ao.boundary_conditions: number of boundary conditions = 1000000 needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        write_block_model(dir);
        c.damage(dir);
        ChildResult r = run_tnw();
        ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "*** INPUT ERROR, HALTING EXECUTION ***")) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
}

// The address space the runs below are given: a few times what the tnw binary takes for the
// 3 x 3 x 3 block model, so that an allocation sized by a damaged count cannot succeed.
constexpr rlim_t run_address_space = 512L << 20;

ChildResult run_tnw_limited() {
    return testing::run_in_child([] {
        const rlimit lim{run_address_space, run_address_space};
        if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(126);
        int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) ::dup2(fd, 0);
        ::execl(TNW_BINARY, TNW_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    });
}

// The matrix capacity of the array-size file sizes the pattern and the matrix values before the
// mesh bounds it: a capacity of 2 x 10^9 entries (24 GB) is refused once the mesh is read and
// before anything is sized by it, in an address space the undamaged model runs to its end in.
TEST(ReadModel, DamagedMatrixCapacityStopsWithinTheModelsMemory) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
    TempDir dir;
    write_block_model(dir);
    ChildResult ok = run_tnw_limited();
    ASSERT_TRUE(ok.exited) << "killed by signal " << ok.status;
    ASSERT_EQ(ok.status, 0) << ok.err;

    std::vector<std::string> lines;
    {
        std::ifstream in("ao.siz");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    ASSERT_FALSE(lines.empty());
    lines[0] = "2000000000";
    {
        std::ofstream out("ao.siz");
        for (const auto& l : lines) out << l << "\n";
    }
    ChildResult r = run_tnw_limited();
    ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "*** INPUT ERROR, HALTING EXECUTION ***")) << r.err;
    EXPECT_TRUE(contains(r.err, "Input error reading file ao.siz: nja = 2000000000 is more than ")) << r.err;
}

// The zone table capacity of the array-size file and the panel capacity of the boundary-condition
// file size nothing: with room for 10^9 rows in every unsaturated table of four zones and for 10^9
// panels in every condition (once 128 GB each), the model reads and runs to the same heads in the
// address space of the undamaged run.
TEST(ReadModel, DamagedTableAndPanelCapacitiesRunWithinTheModelsMemory) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
    TempDir dir;
    testing::write_case([] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::unsaturated_zones({2, 2, 2, 2});
        testing::finish_model();
        testing::run_settings();
        testing::CaseModel m;
        m.nodesets = {{"top", {19, 20, 21, 22, 23, 24, 25, 26, 27}}};
        m.conditions = {testing::held_condition("top", 1, "top", 10.0)};
        return m;
    });
    ChildResult ok = run_tnw_limited();
    ASSERT_TRUE(ok.exited) << "killed by signal " << ok.status;
    ASSERT_EQ(ok.status, 0) << ok.err;
    const std::string heads = dir.read("ao.head_pm.0001");
    fs::remove(dir.path() / "ao.head_pm.0001");

    auto set_line = [](const char* file, std::size_t line, const char* value) {
        std::vector<std::string> lines;
        {
            std::ifstream in(file);
            for (std::string l; std::getline(in, l);) lines.push_back(l);
        }
        ASSERT_GT(lines.size(), line) << file;
        lines[line] = value;
        std::ofstream out(file);
        for (const auto& l : lines) out << l << "\n";
    };
    set_line("ao.siz", 3, "1000000000");
    set_line("ao.boundary_conditions", 1, "1000000000");
    ChildResult r = run_tnw_limited();
    ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("ao.head_pm.0001"), heads);
}

}  // namespace
}  // namespace tnw
