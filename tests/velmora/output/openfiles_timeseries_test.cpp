// Tests of the time-series files open_files creates: Newton and adaptive-step files, the water
// balance, wall leakage and water-table files, refused item names and continued runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "openfiles_fixture.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/balance/openfiles_balance.h"
#include "velmora/bc/bc_data.h"
#include "velmora/control/open_files.h"
#include "velmora/control/timestep_control.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/openfiles_newton.h"
#include "velmora/output/plotheader.h"

namespace {

using tnw::testing::run_in_child;
using tnw::testing::TempDir;
namespace fs = std::filesystem;

using namespace openfiles_fixture;

// The parent process prepares the model, then the child sets the switches of the case and opens
// the files, so the switches do not reach the next case through the parent's variables. Back in
// the parent the headers are compared with the golden files. The checks for absent files use bare
// names, so they only mean something while the working directory is the folder the run writes to.
TEST(NewtonFiles, HeadersOfEachSwitchSet) {
    struct Case {
        const char* label;
        std::function<void()> set;
        std::vector<std::pair<std::string, std::string>> files;  // file, golden
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"all files, head and two species measured",
         [] {
             vd::runtimeinfo = true;
             vd::writeflowdivergence = true;
             vd::tcontrol = true;
             vd::transport = true;
             vd::control_head = true;
             vd::control_conc = true;
             vd::nspeciesmob = 2;
             vd::spname.allocate(2);
             vd::spname(1) = "Tracer";
             vd::spname(2) = "Salt";
         },
         {{"abco.newton_info.dat", "newton_info.dat"},
          {"abco.newton_runtime_info.dat", "newton_runtime_info.dat"},
          {"abco.adaptive_timestep_info.dat", "adaptive_two_solutes.dat"},
          {"abco.flow_divergence_details.dat", "flow_divergence_details.dat"},
          {"abco.flow_tcontrol_details.dat", "flow_tcontrol_details.dat"}},
         {}},
        {"adaptive control without a measure",
         [] { vd::tcontrol = true; },
         {{"abco.adaptive_timestep_info.dat", "adaptive_no_measure.dat"}},
         {"abco.newton_runtime_info.dat", "abco.flow_divergence_details.dat",
          "abco.flow_tcontrol_details.dat"}},
        {"saturated run keeps only the reduction file",
         [] {
             // The flow divergence and runtime switches are on as well, yet their own files are
             // listed as absent. The saturated run must drop them in spite of the switches, while
             // the reduction file, which also hangs on writeflowdivergence, still appears.
             vd::saturated = true;
             vd::writeflowdivergence = true;
             vd::runtimeinfo = true;
         },
         {{"abco.flow_tcontrol_details.dat", "flow_tcontrol_details.dat"}},
         {"abco.newton_info.dat", "abco.newton_runtime_info.dat", "abco.flow_divergence_details.dat"}},
        {"steady run without transport has no adaptive file",
         [] {
             vd::steady_state = true;
             vd::tcontrol = true;
             vd::control_head = true;
         },
         {},
         {"abco.adaptive_timestep_info.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        model();
        conditions({});
        auto r = run_in_child([&] {
            c.set();
            run_open_files();
            // The array holds 4 values for a head measure and 8 for a concentration measure: 1 * 4
            // + 1 * 8 = 12 in the first case and 0 in the case without a measure. A failed gtest
            // assertion inside the child would not be counted by the parent, so a mismatch leaves
            // with code 3 and fails the status check below.
            if (vd::tcontrol && vd::itstepinfo > 0 &&
                vd::tcontroldata.size() != vd::control_head * 4 + vd::control_conc * 8)
                std::_Exit(3);
            // One row of the adaptive file: the time and one group per measure.
            if (vd::itstepinfo > 0 && vd::tcontroldata.size() > 0) {
                vd::sim_time = 1.5;
                // The values 1, 2, 3 and so on all differ, so a value that is dropped or lands in
                // another column changes the row. With an empty array the block is skipped and the
                // file keeps its header alone.
                for (std::int64_t i = 1; i <= vd::tcontroldata.size(); ++i)
                    vd::tcontroldata(i) = static_cast<double>(i);
                vd::tcontroldatasz = static_cast<int>(vd::tcontroldata.size());
                tnw::writeadaptivetimestepinfo();
            }
        });
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [file, gold] : c.files) expect_golden(dir, file, gold);
        for (const std::string& file : c.absent) EXPECT_FALSE(fs::exists(file)) << file;
        // Every plot file in the folder has exactly one catalogue line.
        std::vector<std::string> plots;
        // The extension filter keeps catalogue.txt itself out of the list. Directory iteration has
        // no fixed order, so both lists are sorted before they are compared; comparing whole
        // vectors makes a missing, a surplus and a doubled catalogue line fail alike.
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().extension() == ".dat")
                plots.push_back(e.path().filename().string() + ",plot ascii,ordered,point");
        std::vector<std::string> lines = catalogue(dir);
        std::sort(plots.begin(), plots.end());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, plots);
    }
}

// The six conditions are the same in each case, so the golden files differ only through the
// switches that the case sets.
TEST(WaterBalanceFile, ColumnsOfEachRunKind) {
    struct Case {
        const char* label;
        std::function<void()> set;
        const char* gold;
    };
    const std::vector<Case> cases = {
        {"steady run",
         [] {
             vd::steady_state = true;
             vd::kpmasb = 1;
             vd::n_riv = 3;
             vd::nhs = 1;
         },
         "water_balance_steady.dat"},
        {"transient run without detailed balance", [] { vd::kpmasb = 0; }, "water_balance_kpmasb0.dat"},
        {"defined transient flow: exchange but no storage columns",
         [] {
             vd::kpmasb = 1;
             vd::dodefinedtransientflow = true;
             vd::overland_flow = true;
             vd::olf_scheme = 1;
             vd::dual_continuum = true;
         },
         "water_balance_defined_flow.dat"},
        {"detailed transient run with evapotranspiration",
         [] {
             vd::kpmasb = 1;
             vd::overland_flow = true;
             vd::existbc_potentialet = true;
             vd::existbc_reservoir = true;
             vd::channelsexist = true;
             vd::chancplscheme = 1;
         },
         "water_balance_et.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        model();
        // The non-flow condition and the one above max_bc_output get no column.
        conditions({{"Inflow", 2, 0.0},
                    {"ET1", 22, 0.0},
                    {"Outlet", 26, 1.0},
                    {"Plain outlet", 26, 0.0},
                    {"Tracer in", 2, 0.0},
                    {"Last", 2, 0.0}});
        // Condition 5, "Tracer in", becomes the non-flow one, and the limit of 5 on the next line
        // shuts out condition 6, "Last". That leaves conditions 1 to 4 with columns.
        bd::bc_equation(5) = 2;
        vd::max_bc_output = 5;
        auto r = run_in_child([&] {
            c.set();
            run_open_files();
            // The row buffer has to be tied to the unit of the water balance file, or its flush
            // would go elsewhere. Rows this short get a buffer of 4096 characters; the next test
            // covers a longer one.
            if (vd::waterbalbuf.unit != vd::iwatbal || vd::waterbalbuf.capacity() != 4096) std::_Exit(3);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        expect_golden(dir, "abco.water_balance.dat", c.gold);
    }
}

// A redone step leaves no trace: the writer composes a row, the step is redone, the accepted
// row is composed and flushed; also for a row longer than 4096 characters.
TEST(WaterBalanceFile, RedoneStepLeavesHeaderAndOneRow) {
    TempDir dir;
    model();
    std::vector<std::tuple<std::string, int, double>> many;
    // The number of conditions is chosen to push the row past 4096 characters: 199 conditions plus
    // two more columns give 201 fields of 23 characters, which is 4623.
    for (int i = 1; i <= 199; ++i) many.emplace_back("C" + std::to_string(i), 2, 0.0);
    conditions(many);
    vd::steady_state = true;
    auto r = run_in_child([] {
        // No row has been composed at this point, so the capacity checked next must come from
        // open_files itself, worked out from the number of columns: 23 * 201 + 1 = 4624.
        run_open_files();
        // Time, 199 conditions and the source total.
        if (vd::waterbalbuf.capacity() != 23 * 201 + 1) std::_Exit(3);
        // Composing starts by clearing the buffer, and that is what discards the row of the step
        // being redone. Each field is one blank plus 22 characters, hence the 23 in the sizes of
        // this test.
        auto row = [](double v) {
            vd::waterbalbuf.clearfilebuf();
            for (int k = 0; k < 201; ++k) vd::waterbalbuf.writereal8(v, "(1x,es22.14e3)");
        };
        row(-1.0);
        row(2.0);  // the redo
        // There is a single flush after both rows, so the file may receive the accepted row only.
        // A buffer that spilled into the file when full would leave part of the first row behind.
        vd::waterbalbuf.flushfilebuf();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(dir.read("abco.water_balance.dat"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Two lines are needed before the next check can index the last but one without wrapping below
    // zero.
    ASSERT_GE(lines.size(), 2u);
    // The zone line must stand directly before the last line, which proves that no remnant of the
    // discarded row lies between the header and the accepted row.
    EXPECT_EQ(lines[lines.size() - 2], "zone t=\"abc\"");
    EXPECT_EQ(lines.back().size(), 201u * 23u);
    EXPECT_EQ(lines.back().find("-1.0"), std::string::npos);
}

TEST(WallLeakageFiles, OneFilePerWallWithItsBuffer) {
    TempDir dir;
    model();
    conditions({});
    vd::numwallleakageoutput = 2;
    vd::wallleakageoutput.allocate(2);
    vd::wallleakageoutput(1).init("North", 0);
    vd::wallleakageoutput(2).init("South", 0);
    auto r = run_in_child([] {
        run_open_files();
        // The buffers are numbered from 1 like the walls, one for each. A unit below 1 would mean
        // that the buffer was not connected to an opened file.
        if (vd::wallleakbuf.size() != 2 || vd::wallleakbuf(2).capacity() != 4096 ||
            vd::wallleakbuf(1).unit < 1)
            std::_Exit(3);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // The header is compared for the first wall; for the second it is enough that a file of its
    // own exists under its name.
    expect_golden(dir, "abco.wall_leakage.North.dat", "wall_leakage.dat");
    EXPECT_TRUE(fs::exists("abco.wall_leakage.South.dat"));
}

TEST(WaterTableFiles, OneFilePerPoint) {
    TempDir dir;
    model();
    conditions({});
    vd::watertableobscount = 2;
    vd::watertableobsnames.allocate(2);
    vd::watertableobsnames(1) = "W1";
    vd::watertableobsnames(2) = "W2";
    auto r = run_in_child([] { run_open_files(); });
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden(dir, "abco.water_table.W1.dat", "water_table.dat");
    EXPECT_TRUE(fs::exists("abco.water_table.W2.dat"));
}

// An item name becomes part of a file name, so a name with a path separator must stop the run with
// status 1 and a message that quotes it. The acceptable name comes first in both lists, and its
// file must still be absent: the names are checked before the first file of the group is created.
TEST(TimeSeriesFiles, ItemNamesLeadingOutOfTheFolderAreRefused) {
    for (const char* label : {"../x", "a\\b"}) {
        TempDir dir;
        model();
        conditions({});
        vd::numwallleakageoutput = 2;
        vd::wallleakageoutput.allocate(2);
        vd::wallleakageoutput(1).init("fine", 0);
        vd::wallleakageoutput(2).init(label, 0);
        auto r = run_in_child([] { run_open_files(); });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE((r.out + r.err).find(label), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(fs::exists("abco.wall_leakage.fine.dat"));
        EXPECT_FALSE(fs::exists("x.dat"));

        // The walls are switched off so that the second refusal can only come from the water-table
        // points. The reset at the end of the loop does the same for the walls of the next label.
        vd::numwallleakageoutput = 0;
        vd::watertableobscount = 2;
        vd::watertableobsnames.allocate(2);
        vd::watertableobsnames(1) = "fine";
        vd::watertableobsnames(2) = label;
        auto w = run_in_child([] { run_open_files(); });
        EXPECT_EQ(w.status, 1);
        EXPECT_NE((w.out + w.err).find(label), std::string::npos) << w.out << w.err;
        EXPECT_FALSE(fs::exists("abco.water_table.fine.dat"));
        vd::watertableobscount = 0;
    }
}

TEST(TimeSeriesFiles, FolderInTheWayStopsTheRun) {
    TempDir dir;
    model();
    conditions({});
    // A folder under the file's name makes the opening fail whatever the rights of the user
    // running the test, which a write-protected file would not do for a privileged user.
    fs::create_directory("abco.newton_info.dat");
    auto r = run_in_child([] { run_open_files(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find("Failed to open file: abco.newton_info.dat"), std::string::npos)
        << r.out << r.err;
}

// The previous run's files, then a restarted run.
TEST(TimeSeriesFiles, ContinuedRuns) {
    // The lambda produces the files that the later run finds. An ASSERT inside it returns from the
    // lambda alone, which is also why it has to return void. The model state stays set in the
    // parent, and each block below adds its restart settings to it.
    auto earlier = [](const TempDir& dir) {
        model();
        conditions({});
        vd::writeflowdivergence = true;
        auto r = run_in_child([] { run_open_files(); });
        ASSERT_EQ(r.status, 0) << r.err;
        (void)dir;
    };

    {  // Appending with interval restarts: balances and the Newton summary cut back, the other Newton
       // files whole plus one line.
        TempDir dir;
        earlier(dir);
        // The rows stand at times 1, 2 and 3 and the restart is at 2.0. A row exactly at the
        // restart time stays; only "3.0 7" goes, which is 6 characters with its line end and
        // explains the 6 subtracted below.
        std::ofstream(dir.path() / "abco.water_balance.dat", std::ios::app) << "1.0 5\n2.0 6\n3.0 7\n";
        std::ofstream(dir.path() / "abco.newton_info.dat", std::ios::app) << "3.0 7\n";
        // The contents are read after the rows were added and before the second run, because they
        // are the base from which the expected files are built.
        const std::string newton_before = dir.read("abco.newton_info.dat");
        const std::string balance_before = dir.read("abco.water_balance.dat");
        appending_restart();
        auto r = run_in_child([] { run_open_files(); });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("abco.newton_info.dat"), newton_before.substr(0, newton_before.size() - 6) +
                                                        "# Simulation restart @ tinit = 2.00000000000000\n");
        const std::string reduction = dir.read("abco.flow_tcontrol_details.dat");
        // No row was added to this file, so nothing is cut: the old header ends with the zone
        // title and the restart line follows it directly.
        EXPECT_TRUE(reduction.ends_with("\"abc\"\n# Simulation restart @ tinit = 2.00000000000000\n"))
            << reduction;
        EXPECT_EQ(dir.read("abco.water_balance.dat"), balance_before.substr(0, balance_before.size() - 6));
        // The four files are the Newton summary, the divergence and reduction files and the water
        // balance. The count stays at four after the second run, so continuing a file does not
        // catalogue it twice.
        EXPECT_EQ(catalogue(dir).size(), 4u);
    }
    {  // Appending without interval restarts: cut back all the same (a run stopped inside a
       // restart write leaves the rows of a step past the pair it continues from).
        TempDir dir;
        earlier(dir);
        std::ofstream(dir.path() / "abco.water_balance.dat", std::ios::app) << "1.0 5\n3.0 7\n";
        const std::string before = dir.read("abco.water_balance.dat");
        // The restart is set by hand here instead of through appending_restart(), which would also
        // turn on the interval restarts that this block has to do without.
        vd::restart_sim = 2;
        vd::appendoutput = true;
        vd::re_simtime = 2.0;
        auto r = run_in_child([] { run_open_files(); });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("abco.water_balance.dat"), before.substr(0, before.size() - 6));
    }
    {  // A restarted run that does not append: indexed names, full headers, catalogued as opened.
        TempDir dir;
        earlier(dir);
        // The header of the earlier run serves as the reference, since a run that does not append
        // must write the same header again. Both sides pass through masked() before they are
        // compared.
        const std::string fresh = masked(dir.read("abco.newton_info.dat"));
        vd::restart_sim = 2;
        vd::appendoutput = false;
        auto r = run_in_child([] { run_open_files(); });
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string indexed = "abco.newton_info." + vd::outputtimeindex(2) + ".dat";
        EXPECT_EQ(masked(dir.read(indexed)), fresh);
        const auto lines = catalogue(dir);
        // The catalogue must list the indexed name and no longer the plain one: the restarted run
        // begins a new catalogue with the files it opened itself.
        EXPECT_NE(std::find(lines.begin(), lines.end(), indexed + ",plot ascii,ordered,point"), lines.end());
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "abco.newton_info.dat,plot ascii,ordered,point"),
                  lines.end());
    }
}

}  // namespace
