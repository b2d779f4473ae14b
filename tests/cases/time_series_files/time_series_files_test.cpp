// A transient saturated block model with water-table points, observation and isotherm wells, a
// hydrograph, flux nodes, a soil balance, balances by overland zone and by area and the time-step
// control files, run by the tnw binary; a transport block (a solute and heat) adds the transport
// files of the set-up.
// Whatever routine the run reaches after set-up, the time-series files the set-up opened hold the
// headers of the golden copies, and the catalogue lists exactly the plot files of the run. A
// variably saturated block adds the Newton files (summary, iterations, divergence).
//
// Run: ctest -R TimeSeriesFilesOfARun (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/readerstate.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
using testing::ChildResult;
using testing::TempDir;

// A one-node well and a well of three nodes in the middle column.
void observation_wells() {
    vd::obs_wells = true;
    vd::nobsw = 2;
    vd::max_nn_obsw = 3;
    vd::nntot_obsw = 4;
    vd::obs_well_name = {"Point", "Column"};
    vd::nn_obsw = {1, 3};
    vd::jobs.allocate(2, 3);
    vd::jobs.fill(0);
    vd::jobs(1, 1) = 14;
    for (int k = 1; k <= 3; ++k) vd::jobs(2, k) = 5 + 9 * (k - 1);
}

void output_items() {
    vd::watertableobscount = 1;
    vd::watertableobsnames = {"WT1"};
    vd::watertableobsnodes = {5};
    observation_wells();
    vd::isotherm = true;
    vd::iso_well_name = {"IsoA", "IsoB"};
    vd::hydrograph = true;
    vd::nhyd = 1;
    vd::nnhyd = 1;
    vd::label_hyd = {"Outlet"};
    vd::nnlist_hyd = {1};
    vd::hydlist.allocate(1, 1);
    vd::hydlist(1, 1) = 27;
    vd::outfc = true;
    vd::noutfc = 2;
    vd::ioutfc = {1, 27};
    vd::soil_water_balance = true;
    vd::swb_ndepths = 2;
    vd::swb_depths = {0.5, 1.0};
    // Balances by overland zone and by area: one area over the whole top sheet, both layers.
    vd::zoned_flow_mass_balance = true;
    vd::nareas_mb = 1;
    vd::areaid_mb = {"Farm"};
    vd::layerstart_mb = {1};
    vd::layerend_mb = {2};
    vd::iselectarea_mb.allocate(1, 1);
    vd::iselectarea_mb(1, 1) = 15;
}

// Writes a transient 3 x 3 x 3 block, with the domains that domains adds before the model is
// finished and the items that items sets after the run settings, and runs tnw on it. Whatever
// routine the run reaches later, it has passed the set-up when the listing file exists.
void run_block(const TempDir& dir, const std::function<void()>& domains, const std::function<void()>& items) {
    ChildResult w = testing::run_in_child([&] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        domains();
        testing::finish_model();
        testing::run_settings();
        vd::steady_state = false;
        items();
        readerstate::outputcatalogue = true;
        testing::write_model_files();
    });
    ASSERT_TRUE(w.exited && w.status == 0) << w.err;
    dir.write("a.zelk", "");
    dir.write("batch.pfx", "a\n");
    const ChildResult r = testing::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    if (std::getenv("TNW_KEEP_RUN"))
        fs::copy(dir.path(), std::getenv("TNW_KEEP_RUN"), fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(dir.path() / "ao.lst")) << r.out << r.err;
}

// The header of a plot file up to its zone line, or the whole file when it has none; the
// creation stamp masked.
std::string header_of(const TempDir& dir, const std::string& file) {
    std::istringstream in(dir.read(file));
    std::string text;
    for (std::string l; std::getline(in, l);) {
        text += l + "\n";
        if (l.starts_with("Zone T=") || l.starts_with("ZONE T=") || l.starts_with("zone t=")) break;
    }
    static const std::regex stamp(R"(Date_Created="[^"]*")");
    return std::regex_replace(text, stamp, "Date_Created=\"*\"");
}

std::string golden(const std::string& name) {
    std::ifstream in(std::string(TNW_TEST_DATA_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The catalogue's plot-file lines, which must be exactly the plot files in the folder.
std::vector<std::string> catalogued_plot_files(const TempDir& dir) {
    std::vector<std::string> plots;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == ".dat" && e.path().filename().string().starts_with("ao."))
            plots.push_back(e.path().filename().string());
    std::sort(plots.begin(), plots.end());
    std::vector<std::string> listed;
    std::istringstream in(dir.read("ao.tnw_output_files.txt"));
    for (std::string l; std::getline(in, l);)
        if (l.find(",plot ascii,") != std::string::npos) listed.push_back(l.substr(0, l.find(',')));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, plots);
    return listed;
}

// Each file holds the header of its golden copy and has its catalogue line.
void expect_golden_headers(const TempDir& dir, const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string text = header_of(dir, f);
        if (const char* out = std::getenv("TNW_WRITE_GOLDEN"))
            std::ofstream(std::string(out) + "/" + f) << text;
        EXPECT_EQ(text, golden(f));
    }
    const std::vector<std::string> listed = catalogued_plot_files(dir);
    for (const std::string& f : files)
        EXPECT_NE(std::find(listed.begin(), listed.end(), f), listed.end()) << f;
}

TEST(TimeSeriesFilesOfARun, HeadersAndCatalogueOfTheFilesOpenedAtSetUp) {
    TempDir dir;
    run_block(
        dir, [] { testing::add_overland(1); },
        [] {
            // The step-reduction file of Newton and step control.
            vd::writeflowdivergence = true;
            output_items();
        });
    if (::testing::Test::HasFatalFailure()) return;
    expect_golden_headers(
        dir, {"ao.water_table.WT1.dat", "ao.observation_well_flow.Point.dat",
              "ao.observation_well_flow.Column.dat", "ao.hydrograph.Outlet.dat", "ao.soil_balance.dat",
              "ao.flow_tcontrol_details.dat", "ao.water_balance.dat", "ao.isotherm.IsoB.dat",
              "ao.zone_fluid_balance.z1.dat", "ao.fluid_mass_balance.Farm.dat"});
    const std::string flu = dir.read("ao.flu");
    EXPECT_TRUE(flu.starts_with(" Fluid flux at output nodes\n  node          time            flux")) << flu;
}

// A variably saturated run has the Newton files: the summary, the detailed iteration file and the
// divergence file, with the headers of their golden copies.
TEST(TimeSeriesFilesOfARun, NewtonFilesOfAVariablySaturatedRun) {
    TempDir dir;
    run_block(
        dir, [] { testing::unsaturated_zones({3}); },
        [] { vd::newtinfo = vd::runtimeinfo = vd::writeflowdivergence = true; });
    if (::testing::Test::HasFatalFailure()) return;
    expect_golden_headers(
        dir, {"ao.newton_info.dat", "ao.newton_runtime_info.dat", "ao.flow_divergence_details.dat"});
}

// The transport side of the same kind of block: a solute and heat, observation wells, an
// interpolated point, thresholds, flux nodes and a volume. The transport files of the set-up hold
// the headers of their golden copies, whatever routine the run reaches later.
void transport_items() {
    vd::transport = true;
    vd::nspeciesmob = vd::nsptot = 2;
    vd::spname = {"Salt", "heat"};
    vd::is_temperature = {std::uint8_t{0}, std::uint8_t{1}};
    vd::affects_fluid_props = {std::uint8_t{0}, std::uint8_t{1}};
    vd::itemperature = 2;
    observation_wells();
    interpolatedobspoint::nobs = 1;
    interpolatedobspoint::points.allocate(1);
    auto& p = interpolatedobspoint::points(1);
    p.name = "Probe";
    p.element = 1;
    p.x = p.y = p.z = 0.5;
    p.zsurf = 2.0;
    vd::dofvolconcthresh = true;
    vd::fvolconcthreshsz = 1;
    vd::fvolconcthreshnames = {"Limit"};
    vd::fvolconcthresh.allocate(1, 2);
    vd::fvolconcthresh.fill(0.5);
    vd::fvolconcthreshchosen.allocate(bitarraymod::bitarraysize(vd::nn), 1);
    vd::fvolconcthreshchosen.fill(0);
    // A volume reported by node sheet, with one active node (a volume without nodes is refused at
    // set-up) and no contributing node.
    vd::flux_volume_calc = true;
    vd::n_fvol = 1;
    vd::fvol_name = {"Slab"};
    vd::fvolbysheet = {std::uint8_t{1}};
    vd::fvolbylayer = {std::uint8_t{0}};
    vd::fvollayers.allocate(1, 2);
    vd::fvollayers(1, 1) = 1;
    vd::fvollayers(1, 2) = 2;
    vd::max_nmslice_nodes = std::max(vd::max_nmslice_nodes, 1);
    vd::j_fvola.allocate(1, vd::max_nmslice_nodes);
    vd::j_fvola.fill(0);
    vd::j_fvola(1, 1) = 1;
    vd::nfvol_anodes = {1};
    vd::nfvol_cnodes = {0};
    vd::calc_penetration_depth = true;
    vd::threshold_conc = 0.001;
    vd::pestfiles = true;
    vd::outfc = true;
    vd::noutfc = 2;
    vd::ioutfc = {1, 27};
    vd::gostatplumeprops = true;
}

TEST(TimeSeriesFilesOfARun, TransportFilesOpenedAtSetUp) {
    TempDir dir;
    run_block(
        dir, [] {}, transport_items);
    if (::testing::Test::HasFatalFailure()) return;
    expect_golden_headers(
        dir, {"ao.observation_well_flow.Probe.dat", "ao.Statistical_Plume_Props.dat",
              "ao.mass_balance_cumulative.heat.dat", "ao.mass_balance_summary.Salt.dat",
              "ao.fluid_volume_conc.Limit.Salt.dat", "ao.observation_well_conc.Probe.Salt.dat",
              "ao.observation_well_conc.Point.heat.dat", "ao.observation_well_conc.Column.Salt.dat",
              "ao.mass_entering_volume.Slab.Salt.dat", "ao.penetration_depth.dat"});
    EXPECT_EQ(dir.read("ao.obc"),
              "# Concentrations at observation wells\n"
              "variables=\"Time\",\"Concentration\",\"X\",\"Y\",\"Z\",\"Species\",\"Well\","
              "\"Node\",\"Wellname\"\nzone\n");
    EXPECT_TRUE(dir.read("ao.flm").starts_with(" Concentration and mass flux at output nodes\n sp   node"))
        << dir.read("ao.flm");

    // The order of the set-up: the interpolated point after the wells' flow files, its
    // concentration files before the wells'.
    std::vector<std::string> order;
    std::istringstream in(dir.read("ao.tnw_output_files.txt"));
    for (std::string l; std::getline(in, l);)
        if (l.find("observation_well") != std::string::npos) order.push_back(l.substr(0, l.find(',')));
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "ao.observation_well_flow.Point.dat", "ao.observation_well_flow.Column.dat",
                  "ao.observation_well_flow.Probe.dat", "ao.observation_well_conc.Probe.Salt.dat",
                  "ao.observation_well_conc.Probe.heat.dat", "ao.observation_well_conc.Point.Salt.dat",
                  "ao.observation_well_conc.Point.heat.dat", "ao.observation_well_conc.Column.Salt.dat",
                  "ao.observation_well_conc.Column.heat.dat"}));
}

}  // namespace
}  // namespace tnw
