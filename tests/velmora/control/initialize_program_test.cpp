// The initialisation driver on models written by the test model writer: the order of its steps as
// the files and screen show it, the data-check-only end, the debug listing, and the switches of
// the start modifications, the water-depth maxima and the set-up steps that are not built yet.
#include "velmora/control/initialize_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "rt/array.h"
#include "rt/stop.h"
#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/control/defined_flow.h"
#include "velmora/control/restart.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
using testing::ChildResult;
using testing::run_in_child;
using testing::TempDir;

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Writes a 3 x 3 x 3 saturated block model with prefix "a" (changed by adjust before it is
// written), its ".zelk" file and "batch.pfx", from a child so that this process starts fresh.
void write_model(
    const TempDir& dir, const std::function<void()>& adjust = [] {}) {
    ChildResult w = run_in_child([&] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        // The writer turns many run switches on to tell them apart in its files; this run keeps
        // its listing file and the usual mesh.
        vd::lst_off = false;
        vd::tetra = false;
        vd::runtime_debug = false;
        vd::sound_on = false;
        // Natural-order level-of-fill preconditioning and the heads as written.
        vd::drtype = 0;
        vd::redblk = 0;
        vd::symm = 0;
        vd::initial_psi_from_head = false;
        adjust();
        testing::write_model_files();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    dir.write("a.zelk", "");
    dir.write("batch.pfx", "a\n");
}

// The driver in a child with standard input closed to it.
ChildResult run_driver() {
    return run_in_child([] {
        int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) ::dup2(fd, 0);
        // A first run, whatever restarts earlier tests of the program ran.
        vd::restart_sim = 0;
        vd::appendoutput = vd::restarton = false;
        initialize_program();
    });
}

TEST(InitializeProgram, HydrostaticHeadsAreListedAfterTheListingFileOpensAndBeforeTheInitialArrays) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    write_model(dir, [] {
        // Hydrostatic heads are a setting of variable-density flow.
        vd::density = true;
        vd::vhydrostat = true;
        vd::ci_hs.allocate(vd::nn / vd::nz);
        vd::ci_hs.fill(7.5);
    });
    ChildResult r = run_driver();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;

    const std::string note = " ** Initial condition modified for hydrostatic equilibrium";
    // The run gets through the whole set-up; its last step writes the output-variable control file.
    const std::string lst = dir.read("ao.lst");
    const auto title = lst.find("PROBLEM TITLE:");
    const auto mod = lst.find(note);
    ASSERT_NE(title, std::string::npos) << lst;
    ASSERT_NE(mod, std::string::npos) << lst;
    EXPECT_LT(title, mod);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "a.output_variable.control"));
    EXPECT_TRUE(has_text(r.out, note)) << r.out;
    // The step order up to the stop: banner, debug listing, run control file.
    EXPECT_LT(r.out.find("REVISION:"), r.out.find("PROBLEM TITLE:"));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "vr.dbg"));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "parallelindx.dat"));
}

TEST(InitializeProgram, WithoutHydrostaticHeadsNothingIsModified) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    write_model(dir);
    ChildResult r = run_driver();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has_text(r.out, "hydrostatic")) << r.out;
    EXPECT_FALSE(has_text(dir.read("ao.lst"), "hydrostatic"));
}

// The nine records of a data-check-only run, as the screen shows them.
const std::string data_check_banner =
    "  \n"
    " ------------- Data check only -------------\n"
    "  \n"
    "  Fluid properties will be written to file.\n"
    "  Simulation is not performed.\n"
    "  \n"
    " -------------------------------------------\n"
    "  \n"
    "  \n";

TEST(InitializeProgram, DataCheckWithoutDensityStopsAfterTheBannerAsAnInputError) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    write_model(dir, [] {
        vd::output_fluid_props = true;
        vd::density = false;
    });
    ChildResult r = run_driver();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), data_check_banner.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - data_check_banner.size()), data_check_banner) << r.out;
    EXPECT_TRUE(has_text(r.err, "*** INPUT ERROR, HALTING EXECUTION ***")) << r.err;
    EXPECT_TRUE(has_text(r.err, "At least one density-species must be defined.")) << r.err;
    // Neither the tables nor any output file.
    EXPECT_FALSE(fs::exists(dir.path() / "fluid_properties.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "ao.lst"));
}

TEST(InitializeProgram, DataCheckWithDensityWritesTheFluidPropertyTablesAndEndsNormally) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    write_model(dir, [] {
        vd::output_fluid_props = true;
        vd::density = true;
    });
    ChildResult r = run_driver();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_text(r.out, data_check_banner)) << r.out;
    EXPECT_TRUE(
        has_text(r.out, "Data check only: fluid properties written to file. Simulation not performed..."))
        << r.out;
    EXPECT_FALSE(has_text(r.err, "density-species")) << r.err;
    // No fluid-property species: the table file exists and is empty.
    ASSERT_TRUE(fs::exists(dir.path() / "fluid_properties.txt"));
    EXPECT_EQ(dir.read("fluid_properties.txt"), "");
    EXPECT_FALSE(fs::exists(dir.path() / "ao.lst"));
}

// The stop block of an input error, as standard error shows it: from the line of stars above its
// title to the end; "" when there is none.
std::string stop_block(const std::string& err) {
    const std::string title = "*** INPUT ERROR, HALTING EXECUTION ***";
    const auto at = err.rfind("\n" + std::string(title.size(), '*') + "\n" + title);
    return at == std::string::npos ? "" : err.substr(at);
}

// An input error met once the listing is open ends the listing with the block standard error
// shows; one met before it (the model files, the data check) leaves no listing, as the run has
// written none: its title and its settings are not read yet.
TEST(InitializeProgram, AnInputErrorEndsTheListingOnceItIsOpen) {
    if (!testing::in_fresh_process()) return;  // it writes and runs a whole model in a process of its own
    struct Case {
        const char* what;
        bool listing_open;
        std::function<void()> adjust;
        std::string control;  // the output-variable control file, when the case has one
        const char* message;
    };
    const Case cases[] = {
        {"a bad switch in the output-variable control file", true, [] {}, "head_pm maybe\n",
         "Expected \"yes\" or \"no\" but found: \"maybe\""},
        {"a data check without density", false,
         [] {
             vd::output_fluid_props = true;
             vd::density = false;
         },
         "", "At least one density-species must be defined."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_model(dir, c.adjust);
        if (!c.control.empty()) dir.write("a.output_variable.control", c.control);
        const ChildResult r = testing::run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const std::string block = stop_block(r.err);
        ASSERT_TRUE(has_text(block, c.message)) << r.err;
        if (!c.listing_open) {
            EXPECT_FALSE(fs::exists(dir.path() / "ao.lst"));
            continue;
        }
        const std::string lst = dir.read("ao.lst");
        ASSERT_GE(lst.size(), block.size()) << lst;
        EXPECT_EQ(lst.substr(lst.size() - block.size()), block) << lst;
        EXPECT_TRUE(has_text(lst, "PROBLEM TITLE:")) << lst;
    }
}

TEST(InitializeProgram, UnopenableDebugListingStopsBeforeTheRunControlFile) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    write_model(dir);
    fs::create_directory(dir.path() / "vr.dbg");
    ChildResult r = run_driver();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_text(r.err, "*** FATAL ERROR, HALTING EXECUTION ***")) << r.err;
    EXPECT_TRUE(has_text(r.err, "Failed to open file: vr.dbg")) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "parallelindx.dat"));
}

TEST(InitializeProgram, PrefixIsTakenBeforeTheDebugListingIsOpened) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    TempDir dir;
    write_model(dir);
    fs::remove(dir.path() / "batch.pfx");
    ChildResult r = run_driver();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_text(r.out, "batch.pfx file does not exist")) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "vr.dbg"));
}

TEST(Modifications, HydrostaticSwitchDecidesWhetherHeadsChange) {
    for (bool on : {false, true}) {
        ChildResult r = run_in_child([on] {
            vd::nn = 2, vd::nz = 2, vd::gamdens = 0.0;
            vd::z = rt::Array<double>{0.0, 1.0};
            vd::hold = rt::Array<double>{1.0, 2.0};
            vd::ci_hs = rt::Array<double>{5.0};
            vd::vhydrostat = on;
            modifications();
            const bool changed = vd::hold(1) == 5.0 && vd::hold(2) == 5.0;
            const bool kept = vd::hold(1) == 1.0 && vd::hold(2) == 2.0;
            rt::stop(on ? (changed ? 0 : 2) : (kept ? 0 : 3));
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0) << "vhydrostat " << on;
        EXPECT_EQ(has_text(r.out, "hydrostatic equilibrium"), on) << r.out;
    }
}

TEST(InitMaxWaterDepth, EachExistingSurfaceDomainIsSeededFromTheInitialHeads) {
    // One overland node of its own unknown (scheme 1) holding a depth of 0.25 above its partner's
    // elevation: the running maximum starts at that depth; a negative depth seeds 0.
    for (double h : {0.25, -0.5}) {
        ChildResult r = run_in_child([h] {
            vd::hold = rt::Array<double>{1.0, h};
            vd::overland_flow = true;
            vd::channelsexist = false;
            vd::olf_scheme = 1;
            vd::nnolf = 1;
            vd::olf_s = 2;
            vd::link_olf2pm = rt::Array<int>{1};
            vd::elev = rt::Array<double>{0.0};
            vd::maxwaterdeptholf = rt::Array<double>{0.0};
            initmaxwaterdepth();
            rt::stop(vd::maxwaterdeptholf(1) == std::max(h, 0.0) ? 0 : 3);
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0) << h << " " << r.err;
    }
}

TEST(SetUpSteps, RestartStateIsReadOnlyFromTheSecondRunOfAChain) {
    for (int index : {0, 1, 2, 5}) {
        ChildResult r = run_in_child([index] { restartmod::readrestartstate(index); });
        ASSERT_TRUE(r.exited);
        if (index < 2) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.err.empty()) << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(has_text(r.err, "restart_state.dat")) << r.err;
        }
    }
}

TEST(SetUpSteps, GivenFlowStateIsPreparedOnlyWhenOneIsAskedFor) {
    TempDir dir;
    for (int which = 0; which <= 3; ++which) {
        ChildResult r = run_in_child([which] {
            vd::specified_flow_field = which == 1;
            vd::v_from_file_h = which == 2;
            vd::v_from_file_hc = which == 3;
            vd::flow_field_file = vd::v_head_file = "given.head";
            modify_time_case();
        });
        ASSERT_TRUE(r.exited);
        if (which == 0) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 1) << which;
            EXPECT_TRUE(has_text(r.err, "Failed to open file: given.head")) << r.err;
        }
        EXPECT_FALSE(fs::exists(dir.path() / "given.head"));
    }
}

}  // namespace
}  // namespace tnw
