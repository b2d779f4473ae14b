// The file families that open_files creates besides the Newton and water balance files:
// observation points, node sets, flux nodes, hydrographs, soil balance, water volumes, balances by
// part of the model, boundary-condition plot files, reservoirs and links.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "openfiles_fixture.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/units/unitsystem.h"
#include "velmora/balance/balance_series.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_hydrographs.h"
#include "velmora/output/openfiles_nodes.h"
#include "velmora/output/seriesfiles.h"
#include "velmora/water_age/trackwateragemod.h"

namespace {

using tnw::testing::ChildResult;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;
namespace fs = std::filesystem;
using namespace openfiles_fixture;

// Drops the carriage return that the CR LF ending of a CSV file leaves on a line, along with
// trailing blanks.
std::string rtrimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The VARIABLES= line of a plot file.
std::string variables(const TempDir& dir, const std::string& file) {
    for (const std::string& l : lines_of(dir, file))
        if (l.starts_with("VARIABLES=")) return l;
    // A file without such a line gives an empty string, which column_count turns into 0 columns.
    return {};
}

// Number of quoted names in the VARIABLES= line of a plot file.
int column_count(const TempDir& dir, const std::string& file) {
    const std::string v = variables(dir, file);
    // Two quotes make one name, so "Time","zone1" has four quotes and counts as 2. A name that
    // contained a quote itself would spoil the count.
    return static_cast<int>(std::count(v.begin(), v.end(), '"') / 2);
}

// Switches transport on with these species, none of them heat. The heat flags are cleared here, so
// a test that wants a heat species must mark it after this call.
void species(std::vector<std::string> names_) {
    vd::transport = true;
    vd::nspeciesmob = static_cast<int>(names_.size());
    set_names(vd::spname, names_);
    vd::is_temperature.allocate(vd::nspeciesmob);
    vd::is_temperature.fill(0);
}

// Defines the node sets for CSV flux output from pairs of a name and a node count; a set of count
// n holds the nodes 1 to n. The arrays of the model data count from 1 and the vector from 0, hence
// the shifted index.
void csv_sets(std::vector<std::pair<std::string, int>> sets) {
    vd::numcsvfluxoutput = static_cast<int>(sets.size());
    vd::csvfluxoutput.allocate(vd::numcsvfluxoutput);
    for (int i = 1; i <= vd::numcsvfluxoutput; ++i) {
        vd::csvfluxoutput(i).init(sets[static_cast<std::size_t>(i - 1)].first);
        for (int k = 1; k <= sets[static_cast<std::size_t>(i - 1)].second; ++k)
            vd::csvfluxoutput(i).pushback(k);
    }
}

// One combination of model switches and the files it has to produce. The function runs in the
// child process, on top of the base model, so its switches do not reach the next family.
struct Family {
    const char* label;
    std::function<void()> set;
    std::vector<std::pair<std::string, std::string>> files;  // file, golden
};

// Each switch set opens its files with the headers of the golden copies.
void expect_headers(const std::vector<Family>& families) {
    for (const Family& f : families) {
        SCOPED_TRACE(f.label);
        // A folder for each family keeps the files of one combination from being taken for those
        // of another.
        TempDir dir;
        // The base state is set in the test process and inherited by the child, which then adds
        // the switches of the family.
        model();
        conditions({});
        auto r = run_in_child([&] {
            f.set();
            run_open_files();
        });
        // A failed assertion returns from this function, so the families behind the failing one
        // are not tried.
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [file, gold] : f.files) expect_golden(dir, file, gold);
    }
}

TEST(ObservationPointFiles, HeadersOfEachSwitchSet) {
    expect_headers({
        {"steady run: no time column",
         [] {
             vd::steady_state = true;
             wells({"W1"}, {1});
         },
         {{"abco.observation_well_flow.W1.dat", "obs_well_steady.dat"}}},
        {"transient one-node well with freezing, dual continuum and channels",
         [] {
             // One run opens both a one-node and a four-node well, and their headers are compared
             // with different golden copies.
             wells({"P1", "Deep"}, {1, 4});
             vd::freezing_thawing = true;
             vd::dual_continuum = true;
             vd::dual_freezing_by_pm_temperature = true;
             vd::channelsexist = true;
             vd::chancplscheme = 1;
             vd::chanincisiondepthnodal.allocate(1);
             vd::evapotranspiration = true;
         },
         {{"abco.observation_well_flow.P1.dat", "obs_well_transient.dat"},
          {"abco.observation_well_flow.Deep.dat", "obs_well_transient_nodes.dat"}}},
        {"saturated run: no saturations",
         [] {
             wells({"W1"}, {1});
             vd::saturated = true;
             vd::dual_continuum = true;
         },
         {{"abco.observation_well_flow.W1.dat", "obs_well_saturated.dat"}}},
        {"water age with overland scheme 2: no surface age",
         [] {
             wells({"W1"}, {3});
             tnw::trackwateragemod::trackwaterage = true;
             vd::overland_flow = true;
             vd::olf_scheme = 2;
             vd::existbc_rainsnowmelt = true;
             vd::wellsexist = true;
             vd::wellcplscheme = 1;
             vd::nodelay_compaction = true;
         },
         {{"abco.observation_well_flow.W1.dat", "obs_well_age.dat"}}},
        {"isotherm wells",
         [] {
             wells({"W1"}, {1});
             // The well stays defined but its observation output is switched off, which leaves the
             // isotherm output with its own list of names.
             vd::obs_wells = false;
             vd::isotherm = true;
             set_names(vd::iso_well_name, {"Iso1"});
         },
         {{"abco.isotherm.Iso1.dat", "isotherm.dat"}}},
    });
}

TEST(NodeSetFluxFiles, ColumnLinesAndOrder) {
    struct Case {
        const char* label;
        std::function<void()> set;
        std::string flux, mass;
    };
    // The mass line repeats the flux line and adds one concentration column for each medium
    // present, so the second case goes from 8 columns to 11.
    const std::vector<Case> cases = {
        {"porous medium only", [] {}, "time,node,x,y,z,flux_pm", "time,node,x,y,z,flux_pm,conc_pm"},
        {"dual continuum and channels",
         [] {
             vd::dual_continuum = true;
             vd::channelsexist = true;
         },
         "time,node,x,y,z,flux_pm,flux_dual,flux_chan",
         "time,node,x,y,z,flux_pm,flux_dual,flux_chan,conc_pm,conc_dual,conc_chan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        model();
        conditions({});
        auto r = run_in_child([&] {
            c.set();
            // The sets differ in size on purpose: the 500 nodes of B make the buffer size checked
            // below depend on the node count.
            csv_sets({{"A", 2}, {"B", 500}});
            species({"Cl", "Na", "K"});
            run_open_files();
            // Species outermost: the units of the mass-flux files rise set by set within a species.
            if (vd::iflmcsv(2, 1) != vd::iflmcsv(1, 1) + 1 || vd::iflmcsv(1, 2) != vd::iflmcsv(2, 1) + 1)
                std::_Exit(3);
            // The buffer holds every node's row: 25 characters per column.
            const int columns = static_cast<int>(std::count(c.flux.begin(), c.flux.end(), ',')) + 1;
            // For 500 nodes this is 500 * 6 * 25 = 75000 with the porous medium alone and 500 * 8
            // * 25 = 100000 with all three media. The state checked here exists in the child only,
            // so a mismatch is reported by exit code, 3 for the order of the units and 4 for the
            // capacity.
            if (vd::csvfluxnodebuf(2).capacity() != 500 * columns * 25) std::_Exit(4);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("abco.flux_node.A.csv"), c.flux + "\r\n");
        EXPECT_EQ(dir.read("abco.flux_node.B.csv"), c.flux + "\r\n");
        for (const char* s : {"Cl", "Na", "K"})
            for (const char* set : {"A", "B"})
                EXPECT_EQ(dir.read(std::string("abco.mass_flux_node.") + set + "." + s + ".csv"),
                          c.mass + "\r\n");
        // The catalogue is for plot files, so none of the CSV files may turn up in it.
        for (const std::string& l : catalogue(dir)) EXPECT_EQ(l.find(".csv"), std::string::npos) << l;
    }
}

TEST(ExchangeFluxNodeSetFiles, FluidAndMassFilesPerSet) {
    TempDir dir;
    model();
    conditions({});
    auto r = run_in_child([] {
        // The count and the array are separate variables and must agree, because the names are
        // taken from the array by index.
        vd::excholfnodessize = 2;
        vd::excholfnodes.allocate(2);
        vd::excholfnodes(1).name = "A";
        vd::excholfnodes(2).name = "B";
        vd::exchchannodessize = 1;
        vd::exchchannodes.allocate(1);
        vd::exchchannodes(1).name = "Reach";
        species({"Cl", "Na"});
        run_open_files();
        // Mass-exchange files: A with Cl, B with Cl, A with Na, B with Na.
        if (vd::iexolfmassnodes(2, 1) != vd::iexolfmassnodes(1, 1) + 1 ||
            vd::iexolfmassnodes(1, 2) != vd::iexolfmassnodes(2, 1) + 1)
            std::_Exit(3);
        // A buffer with a unit below 1 would not be connected to an opened file, and its rows
        // would have nowhere to go.
        if (vd::excholfbuf(2).unit < 1 || vd::exchchanbuf(1).unit < 1) std::_Exit(4);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden(dir, "abco.fluid_exchange_olf.A.dat", "fluid_exchange_olf.dat");
    expect_golden(dir, "abco.mass_exchange_olf.A.Cl.dat", "mass_exchange_olf.dat");
    expect_golden(dir, "abco.fluid_exchange_chan.Reach.dat", "fluid_exchange_chan.dat");
    // The names combine set and species. B with Na is the last combination, so its file shows that
    // both loops ran to their end.
    for (const char* f : {"abco.fluid_exchange_olf.B.dat", "abco.mass_exchange_olf.B.Na.dat"})
        EXPECT_TRUE(fs::exists(f)) << f;
}

TEST(FluxNodeFiles, HeadersOfTheTextFilesAndListings) {
    TempDir dir;
    model();
    conditions({});
    auto r = run_in_child([] {
        vd::outfc = true;
        // At 120 characters a node, 500 nodes need 60000 and exceed the default buffer. The two
        // nodes of the surface exchange list below need far less and must get the default of 4096.
        vd::noutfc = 500;
        vd::outfsg = true;
        vd::noutfsg = 2;
        vd::wellsexist = true;
        vd::channelsexist = true;
        run_open_files();
        // Whole rows of every node, never below the default.
        if (vd::fluxnodebuf.capacity() != 120 * 500 || vd::fluxnodeswgwbuf.capacity() != 4096) std::_Exit(3);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("abco.flu"),
              " Fluid flux at output nodes\n"
              "  node          time            flux               x                 y"
              "                 z\n");
    EXPECT_EQ(dir.read("abco.flu_sg"),
              " SW/GW fluid flux and volumetric flux at output nodes [Infiltration (+) ; Exfiltration (-)]\n"
              "  node          time            flux               vol_flux         x                y"
              "                 z\n");
    const std::string listing =
        " Elemental velocities in wells\n \n"
        "   el  time        vel        xc                 yc           zc   \n";
    EXPECT_EQ(dir.read("abco.wvo"), listing);
    const std::string channel =
        " Elemental velocities in channels\n \n"
        "   el  time        vel        xc                 yc           zc   \n";
    EXPECT_EQ(dir.read("abco.cvo"), channel);
    // No tiles are switched on, so the listing that belongs to them must not appear beside those
    // for wells and channels.
    EXPECT_FALSE(fs::exists("abco.tvo"));
    // The text files of this test do not end in .dat, so a catalogue line for one of them would
    // fail here.
    for (const std::string& l : catalogue(dir)) EXPECT_TRUE(l.find(".dat,") != std::string::npos) << l;
}

TEST(FluxNodeFiles, BinaryHeaderRecordsSurviveARollback) {
    struct Case {
        std::vector<int> nodes;
        std::vector<std::int32_t> header;
    };
    // Each record is framed by its length in bytes before and after. Three nodes give 4, 3, 4 for
    // the count and 12, 5, 9, 12, 12 for the numbers, where the first and last 12 are lengths and
    // the middle one is a node. Without nodes the second record is empty but still there, as two
    // zero lengths.
    const std::vector<Case> cases = {
        {{5, 9, 12}, {4, 3, 4, 12, 5, 9, 12, 12}},
        {{}, {4, 0, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        model();
        conditions({});
        auto r = run_in_child([&] {
            vd::boutfc = true;
            vd::nboutfc = static_cast<int>(c.nodes.size());
            vd::iboutfc.allocate(vd::nboutfc);
            for (int i = 1; i <= vd::nboutfc; ++i) vd::iboutfc(i) = c.nodes[static_cast<std::size_t>(i - 1)];
            run_open_files();
            // A step's records rolled back at once leave the header.
            vd::fluxnodebinbuf.writefilebufb_r8(1.5);
            // The rollback must go back to the end of the header and not to the start of the
            // buffer, or the header records would be lost with the step.
            vd::fluxnodebinbuf.clearfilebufb();
            tnw::rt::flush(vd::iofcb);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole file is compared, so a value left over from the step would show as extra words
        // behind the header.
        EXPECT_EQ(words(dir.read("abco.flu_b")), c.header);
    }
}

TEST(HydrographAndSoilFiles, ColumnsOfEachModel) {
    expect_headers({
        {"porous medium and surface",
         [] {
             vd::hydrograph = true;
             vd::nhyd = 1;
             // The label carries trailing blanks, as a name of fixed length does; they must not
             // get into the file name.
             set_names(vd::label_hyd, {"Outlet  "});
         },
         {{"abco.hydrograph.Outlet.dat", "hydrograph_4.dat"}}},
        {"with channels",
         [] {
             vd::hydrograph = true;
             vd::nhyd = 1;
             set_names(vd::label_hyd, {"Outlet"});
             vd::channelsexist = true;
         },
         {{"abco.hydrograph.Outlet.dat", "hydrograph_7.dat"}}},
        {"with water ages of surface and channel",
         [] {
             // The water ages add a column each for surface and channel to the seven columns with
             // channels, which the third golden header shows.
             vd::hydrograph = true;
             vd::nhyd = 1;
             set_names(vd::label_hyd, {"Outlet"});
             vd::channelsexist = true;
             vd::chancplscheme = 1;
             vd::olf_scheme = 1;
             tnw::trackwateragemod::trackwaterage = true;
         },
         {{"abco.hydrograph.Outlet.dat", "hydrograph_9.dat"}}},
        {"soil balance of three depths",
         [] {
             vd::soil_water_balance = true;
             vd::swb_ndepths = 3;
             vd::swb_depths.allocate(3);
             // A fraction, a large value and zero take different number formats in the column
             // names; the next test looks at the labels by themselves.
             vd::swb_depths(1) = 0.5;
             vd::swb_depths(2) = 1500.0;
             vd::swb_depths(3) = 0.0;
         },
         {{"abco.soil_balance.dat", "soil_balance.dat"}}},
    });
}

TEST(HydrographAndSoilFiles, DepthLabels) {
    struct Case {
        int system;
        double depth;
        const char* label;
    };
    namespace us = tnw::unitsystemmod;
    // In metres a depth is shown with four digits in all, so the decimals shrink as the value
    // grows: 0.5000, 25.00 and 1500. with the point kept. The centimetre system prints 2 with five
    // decimals instead.
    for (const Case& c : std::vector<Case>{{us::kilogram_meter_day, 0.5, "Top 0.5000 m"},
                                           {us::kilogram_meter_day, 1500.0, "Top 1500. m"},
                                           {us::kilogram_meter_second, 0.0, "Top 0.000 m"},
                                           {us::kilogram_meter_day, 25.0, "Top 25.00 m"},
                                           {us::kilogram_centimeter_day, 2.0, "Top 2.00000 cm"}}) {
        vd::units.init(c.system);
        EXPECT_EQ(tnw::openfilesmod::soildepthlabel(c.depth), c.label);
    }
    // The unit system was changed in the test process itself and not in a child, so it is set to a
    // fixed one again for the tests that follow.
    vd::units.init(us::kilogram_meter_second);
}

TEST(WaterVolumeFiles, ColumnsZeroFilledToTheLargestItem) {
    struct Case {
        int n;
        const char* first;
        const char* last;
    };
    // The counts lie on both sides of the change to two digits. Nine zones need no padding, while
    // ten or more pad the first ones to zone01, so that the names sort in the order of their
    // numbers.
    for (const Case& c :
         std::vector<Case>{{9, "zone1", "zone9"}, {10, "zone01", "zone10"}, {12, "zone01", "zone12"}}) {
        SCOPED_TRACE(c.n);
        TempDir dir;
        model();
        conditions({});
        auto r = run_in_child([&] {
            vd::gowatervolumezone = true;
            vd::nzones_prop = c.n;
            run_open_files();
        });
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string v = variables(dir, "abco.water_volume_pm_zone.dat");
        EXPECT_TRUE(v.starts_with(std::string("VARIABLES=\"Time\",\"") + c.first + "\"")) << v;
        EXPECT_TRUE(v.ends_with(std::string("\"") + c.last + "\"")) << v;
        // One column more than there are zones, because the time comes first.
        EXPECT_EQ(column_count(dir, "abco.water_volume_pm_zone.dat"), c.n + 1);
        // Only the porous medium was asked for, so no file for the overland zones may be created.
        EXPECT_FALSE(fs::exists("abco.water_volume_olf_zone.dat"));
    }
    expect_headers({{"exchange by overland zone and the overland areas",
                     [] {
                         // Two outputs with separate switches are requested together: the exchange
                         // is split by the three overland zones, the stored water by the two
                         // selected areas.
                         vd::exchange_for_olf_zones = true;
                         vd::nzones_oprop = 3;
                         vd::gowatervolumeselectarea = true;
                         vd::impmat = true;
                         vd::overland_flow = true;
                         vd::nareas_olf = 2;
                     },
                     {{"abco.fluid_exchange_olfz.dat", "fluid_exchange_olfz.dat"},
                      {"abco.water_volume_olf_area.dat", "water_volume_olf_area.dat"}}}});
}

TEST(FluidBalancePartFiles, ZoneAreaAndVolumeColumns) {
    TempDir dir;
    model();
    conditions({});
    auto r = run_in_child([] {
        vd::nz = 3;
        vd::zoned_flow_mass_balance = true;
        vd::nzones_oprop = 1;
        vd::ifzbal.allocate(1);
        vd::gomassbalanceselectarea = true;
        vd::nareas_mb = 1;
        vd::ambunit.allocate(1);
        set_names(vd::areaid_mb, {"Farm"});
        vd::flux_volume_calc = true;
        vd::n_fvol = 2;
        vd::ifslice.allocate(2);
        set_names(vd::fvol_name, {"Layers", "Whole"});
        vd::fvolbylayer.allocate(2);
        vd::fvolbysheet.allocate(2);
        vd::fvolbylayer.fill(0);
        vd::fvolbysheet.fill(0);
        // Only the first volume is split by layer. The second has neither flag set and shows the
        // plain form of the same file.
        vd::fvolbylayer(1) = 1;
        vd::fractures = true;
        run_open_files();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden(dir, "abco.zone_fluid_balance.z1.dat", "zone_fluid_balance.dat");
    expect_golden(dir, "abco.fluid_mass_balance.Farm.dat", "fluid_mass_balance_area.dat");
    expect_golden(dir, "abco.fluid_entering_volume.Layers.dat", "fluid_entering_volume_layers.dat");
    // The zone balance has 3 columns and 6 more for each of the 3 sheets, 3 + 18 = 21; the area
    // balance has 7 for each sheet, 3 + 21 = 24. The volume named Whole is not split and has 6.
    EXPECT_EQ(column_count(dir, "abco.zone_fluid_balance.z1.dat"), 21);
    EXPECT_EQ(column_count(dir, "abco.fluid_mass_balance.Farm.dat"), 24);
    EXPECT_EQ(column_count(dir, "abco.fluid_entering_volume.Whole.dat"), 6);
}

TEST(BoundaryConditionFiles, PlotFilesBalancesReservoirsAndLinks) {
    TempDir dir;
    model();
    // The order is mixed so that the number of a condition differs from its number within its own
    // type: Pond is the sixth condition but the second reservoir, Down the seventh but the second
    // link. "Inflow" loses its trailing blanks in the file name, whereas the blank inside "Tracer
    // in" stays.
    conditions({{"Inflow  ", 2, 0.0},
                {"Tracer in", 2, 0.0},
                {"Lake", 28, 0.0},
                {"Up", 26, 0.0},
                {"Dam", 39, 0.0},
                {"Pond", 28, 0.0},
                {"Down", 26, 0.0}});
    auto r = run_in_child([] {
        // This makes the second condition one of transport, although both have the same type
        // number; it then gets the transport header instead of the flow header.
        bd::bc_equation(2) = 2;
        bd::bc_plot(1) = 1;
        bd::bc_plot(2) = 1;
        species({"Tracer", "Heat"});
        // Set after species(), which clears the heat flags of all species.
        vd::is_temperature(2) = 1;
        vd::existbc_snowmelt = true;
        vd::existbc_rainsnowmelt = true;
        vd::existbc_reservoir = true;
        vd::ioutrsv.allocate(2);
        vd::existbc_reservoirspillway = true;
        vd::resspilldata.allocate(1);
        vd::gomassbalancebdlinks = true;
        run_open_files();
        // The unit is kept twice, in the model data and in the buffer. Both must name the same
        // opened file, or rows would be composed for one file and closed or flushed on another.
        // The exit code tells the parent which pair disagreed.
        if (vd::reservoirbuf.size() != 2 || vd::reservoirbuf(2).unit != vd::ioutrsv(2) || vd::ioutrsv(2) < 1)
            std::_Exit(3);
        if (vd::resspillbuf(1).unit != vd::resspilldata(1).fileunit || vd::resspilldata(1).fileunit < 1)
            std::_Exit(4);
        // Link numbers count only the link conditions: condition 7 is the second of them, and its
        // balance file is found under index 2.
        if (vd::nbdlink != 2 || vd::ibdindx(7) != 2 || vd::ibdbal(2) < 1) std::_Exit(5);
        if (vd::snowbalbuf.unit != vd::isnowbal || vd::rainsnowbalbuf.unit != vd::irainsnowbal) std::_Exit(6);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden(dir, "abco.Bc.Inflow.dat", "bc_flow_7.dat");
    expect_golden(dir, "abco.Bc.Tracer in.dat", "bc_transport.dat");
    expect_golden(dir, "abco.snow_balance.dat", "snow_balance.dat");
    expect_golden(dir, "abco.Rain_SnowMelt_balance.dat", "rain_snowmelt_balance.dat");
    expect_golden(dir, "abco.reservoir_Pond.dat", "reservoir.dat");
    expect_golden(dir, "abco.reservoir_spillway.Dam.dat", "reservoir_spillway.dat");
    expect_golden(dir, "abco.bclink_Down.dat", "bclink.dat");
    EXPECT_TRUE(fs::exists("abco.bclink_Up.dat"));
    const auto lines = catalogue(dir);
    // Condition plot files are catalogued as block data, in contrast to the point data of the
    // other plot files.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "abco.Bc.Inflow.dat,plot ascii,ordered,block"),
              lines.end());
}

TEST(BoundaryConditionFiles, FlowConditionWithoutTransportHasFiveColumns) {
    TempDir dir;
    model();
    conditions({{"Inflow", 2, 0.0}});
    auto r = run_in_child([] {
        // The same condition as in the test before, but without species: its header has five
        // columns instead of seven.
        bd::bc_plot(1) = 1;
        run_open_files();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden(dir, "abco.Bc.Inflow.dat", "bc_flow_5.dat");
}

// A model that asks for a file of nearly every family, with one solute.
void rich_model() {
    // Each run calls this in its own child process, so a first run and the run that continues it
    // ask for the same files. A family added here is covered by the catalogue and both restart
    // tests without further changes.
    conditions({{"Inflow", 2, 0.0}, {"Lake", 28, 0.0}, {"Dam", 39, 0.0}, {"Up", 26, 0.0}});
    bd::bc_plot(1) = 1;
    vd::nz = 2;
    vd::watertableobscount = 1;
    set_names(vd::watertableobsnames, {"WT"});
    wells({"W1"}, {1});
    vd::isotherm = true;
    set_names(vd::iso_well_name, {"Iso"});
    csv_sets({{"Set", 2}});
    vd::excholfnodessize = 1;
    vd::excholfnodes.allocate(1);
    vd::excholfnodes(1).name = "Olf";
    vd::outfc = true;
    vd::noutfc = 1;
    vd::hydrograph = true;
    vd::nhyd = 1;
    set_names(vd::label_hyd, {"Hyd"});
    vd::soil_water_balance = true;
    vd::gowatervolumezone = true;
    vd::nzones_prop = 2;
    vd::writeflowdivergence = true;
    vd::existbc_snowmelt = true;
    vd::existbc_reservoir = true;
    // One slot for the single reservoir condition, Lake; the spillway array below likewise has one
    // for Dam. The sizes must follow the list of conditions above.
    vd::ioutrsv.allocate(1);
    vd::existbc_reservoirspillway = true;
    vd::resspilldata.allocate(1);
    vd::gomassbalancebdlinks = true;
    vd::zoned_flow_mass_balance = true;
    vd::nzones_oprop = 1;
    vd::ifzbal.allocate(1);
    vd::gomassbalanceselectarea = true;
    vd::nareas_mb = 1;
    vd::ambunit.allocate(1);
    set_names(vd::areaid_mb, {"Area"});
    vd::numwallleakageoutput = 1;
    vd::wallleakageoutput.allocate(1);
    vd::wallleakageoutput(1).init("Wall", 0);
}

// Files of the folder with the given extension.
std::vector<std::string> files_with(const TempDir& dir, const std::string& extension) {
    std::vector<std::string> v;
    // The comparison is with the last extension including its dot, so "abco.Bc.Inflow.dat" is
    // found under ".dat" and files such as abco.flu are left out.
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == extension) v.push_back(e.path().filename().string());
    // A directory is read in no particular order, and the comparison with the sorted catalogue
    // needs a fixed one.
    std::sort(v.begin(), v.end());
    return v;
}

// Every plot file in the folder has exactly one catalogue line, the boundary-condition plot file
// as block data; nothing else is catalogued.
void expect_catalogue_matches_plot_files(const TempDir& dir) {
    std::vector<std::string> expected;
    // The expected lines come from the files that are really in the folder, so a new family needs
    // no entry here unless it is written as block data.
    for (const std::string& f : files_with(dir, ".dat"))
        expected.push_back(f + ",plot ascii,ordered," + (f.starts_with("abco.Bc.") ? "block" : "point"));
    std::vector<std::string> lines = catalogue(dir);
    std::sort(lines.begin(), lines.end());
    // Whole sorted lists are compared, so a missing line, a doubled one and a surplus one all
    // fail.
    EXPECT_EQ(lines, expected);
}

// These get a restart line when an appending run continues them, so the restart test judges them
// apart from the other series files.
const char* const newton_files[] = {"abco.newton_info.dat", "abco.flow_tcontrol_details.dat",
                                    "abco.flow_divergence_details.dat"};

bool is_newton_file(const std::string& f) {
    return std::find_if(std::begin(newton_files), std::end(newton_files),
                        [&](const char* n) { return f == n; }) != std::end(newton_files);
}

// The rich model written and its files opened, in a child, in the current folder.
ChildResult rich_run() {
    // The base state is set in this process and the rich model only in the child, so the next
    // child again starts from the base state.
    model();
    return run_in_child([] {
        rich_model();
        run_open_files();
    });
}

TEST(TimeSeriesFamilies, CatalogueOfAFreshRun) {
    TempDir dir;
    const ChildResult r = rich_run();
    ASSERT_EQ(r.status, 0) << r.err;
    // Guards the comparison below, which would also pass if neither files nor catalogue lines had
    // been written.
    EXPECT_GE(files_with(dir, ".dat").size(), 15u);
    expect_catalogue_matches_plot_files(dir);
}

// An appending run cuts each file back by the times of its rows, or, given the size of each file
// at the pair it continues from, to that size (each checked against its rows first), the Newton
// files among them.
TEST(TimeSeriesFamilies, AppendingRunCutsBackAndWritesNoHeader) {
    // The same history is cut back in two ways, and apart from two of the Newton files the result
    // must be the same.
    for (bool sizes : {false, true}) {
        SCOPED_TRACE(sizes ? "by the recorded sizes" : "by the times of the rows");
        TempDir dir;
        const ChildResult first = rich_run();
        ASSERT_EQ(first.status, 0) << first.err;
        // Rows of three steps; files whose writers start the zones get three zones with solution
        // times.
        std::map<std::string, std::string> before;
        for (const std::string& f : files_with(dir, ".dat")) {
            // The writers of these two kinds start a zone for every step, so their times stand in
            // the zone lines as well as in the rows. The test rows imitate that, and a cut has to
            // remove the zone line of step 3 together with its row.
            const bool zoned = f.starts_with("abco.Bc.") || f.starts_with("abco.observation_well_flow.");
            std::ofstream(dir.path() / f, std::ios::app)
                << (zoned ? "ZONE T=\"a\" SOLUTIONTIME=1.0\n1.0 5\nZONE T=\"b\" SOLUTIONTIME=2.0\n2.0 6\n"
                          : "1.0 5\n2.0 6\n");
            // Taken after the second step and before the third is added: this is the content
            // expected once the run continues from time 2.
            before[f] = dir.read(f);
            std::ofstream(dir.path() / f, std::ios::app)
                << (zoned ? "ZONE T=\"c\" SOLUTIONTIME=3.0\n3.0 7\n" : "3.0 7\n");
        }
        for (const std::string& f : files_with(dir, ".csv")) {
            std::ofstream(dir.path() / f, std::ios::app | std::ios::binary) << "1.0,5\r\n2.0,6\r\n";
            before[f] = dir.read(f);
            std::ofstream(dir.path() / f, std::ios::app | std::ios::binary) << "3.0,7\r\n";
        }
        std::vector<std::string> lines;
        // One line for each file, made of its length in bytes after step 2, a blank and the name.
        // In the first round the list stays empty, which leaves the times of the rows as the only
        // guide.
        if (sizes)
            for (const auto& [f, text] : before) lines.push_back(std::to_string(text.size()) + " " + f);
        // Kept before a stray row is added. This file is not continued, so the second run must
        // bring it back to the bare header.
        const std::string flu = dir.read("abco.flu");
        std::ofstream(dir.path() / "abco.flu", std::ios::app) << " 1 old row\n";

        auto r = run_in_child([&lines] {
            rich_model();
            appending_restart();
            // This keeps the order of a continued run: restart state first, then the recorded
            // sizes, then the check of the files on disk against the restart time, and the opening
            // last.
            for (const std::string& l : lines) tnw::seriesfilesmod::keepseriesfilesizeline(l, "info");
            tnw::seriesfilesmod::checkseriesfiles(vd::re_simtime);
            run_open_files();
        });
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [f, text] : before) {
            SCOPED_TRACE(f);
            // The first Newton file is cut in both rounds, the other two only when sizes are
            // given. The remaining files must equal the kept text exactly, which also rules out a
            // second header and a restart line.
            if (f == "abco.newton_info.dat" || (sizes && is_newton_file(f))) {
                // Cut back, then the restart line.
                EXPECT_EQ(dir.read(f), text + "# Simulation restart @ tinit = 2.00000000000000\n");
            } else if (is_newton_file(f)) {
                // Never cut by time: all three steps and one restart line.
                EXPECT_TRUE(
                    dir.read(f).ends_with("3.0 7\n# Simulation restart @ tinit = 2.00000000000000\n"));
            } else {
                EXPECT_EQ(dir.read(f), text);
            }
        }
        // Files opened directly start afresh with their header.
        EXPECT_EQ(dir.read("abco.flu"), flu);
        // The files were already catalogued by the first run, and opening them again must not add
        // second lines.
        expect_catalogue_matches_plot_files(dir);
    }
}

TEST(TimeSeriesFamilies, RestartedRunThatDoesNotAppendCreatesIndexedFiles) {
    TempDir dir;
    const ChildResult first = rich_run();
    ASSERT_EQ(first.status, 0) << first.err;
    std::map<std::string, std::string> fresh;
    // The content of the first run is kept as the model for the second, which must write the same
    // headers under other names.
    for (const std::string& f : files_with(dir, ".dat")) fresh[f] = masked(dir.read(f));
    for (const std::string& f : files_with(dir, ".csv")) fresh[f] = dir.read(f);
    // Removed so that the lines counted below come from the second run alone.
    fs::remove("catalogue.txt");
    auto r = run_in_child([] {
        rich_model();
        vd::restart_sim = 2;
        run_open_files();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string index = "." + vd::outputtimeindex(2);
    const auto lines = catalogue(dir);
    for (const auto& [f, text] : fresh) {
        SCOPED_TRACE(f);
        const fs::path p(f);
        // The index goes between stem and extension: with a width of four, abco.snow_balance.dat
        // becomes abco.snow_balance.0002.dat. Building it from outputtimeindex keeps the test
        // independent of the width.
        const std::string indexed = p.stem().string() + index + p.extension().string();
        EXPECT_EQ(masked(dir.read(indexed)), text);
        if (p.extension() == ".dat") {
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.starts_with(indexed + ","); }),
                      1);
        }
    }
    // The folder now holds every plot file twice, plain and indexed, while the new catalogue names
    // the indexed half.
    EXPECT_EQ(lines.size(), files_with(dir, ".dat").size() / 2);
}

// A step that is redone leaves no trace: the writer composes a row, the step is redone, the
// accepted row is composed and flushed; rows larger than the default buffer included.
TEST(TimeSeriesFamilies, RedoneStepLeavesHeaderAndOneRow) {
    using FB = tnw::filebuffermod::FileBuffer;
    struct Case {
        const char* label;
        std::function<void()> set;
        // A function instead of a reference, because the buffer arrays get their elements when the
        // files are opened in the child; it must not be called before that.
        std::function<FB&()> buffer;
        std::string file;
        // Used for both the header and the row: the number of names must equal the number of
        // values written.
        int columns;
    };
    const std::vector<Case> cases = {
        {"zone balance of 40 sheets",
         [] {
             // Forty sheets give 3 + 6 * 40 = 243 columns, and at 23 characters a value the row
             // takes 5589, more than the default buffer of 4096.
             vd::nz = 40;
             vd::zoned_flow_mass_balance = true;
             vd::nzones_oprop = 1;
             vd::ifzbal.allocate(1);
         },
         []() -> FB& { return vd::zonedmbalbuf(1); }, "abco.zone_fluid_balance.z1.dat", 3 + 6 * 40},
        {"area balance of 40 sheets",
         [] {
             vd::nz = 40;
             vd::gomassbalanceselectarea = true;
             vd::nareas_mb = 1;
             vd::ambunit.allocate(1);
             set_names(vd::areaid_mb, {"A"});
         },
         []() -> FB& { return vd::areambalbuf(1); }, "abco.fluid_mass_balance.A.dat", 3 + 7 * 40},
        {"volume by sheet of 40 sheets",
         [] {
             vd::nz = 40;
             vd::flux_volume_calc = true;
             vd::n_fvol = 1;
             vd::ifslice.allocate(1);
             set_names(vd::fvol_name, {"V"});
             vd::fvolbysheet.allocate(1);
             // Split by sheet, the file has two columns for each sheet and one more at either end,
             // 1 + 80 + 1 = 82.
             vd::fvolbysheet(1) = 1;
         },
         []() -> FB& { return vd::slicefluxbuf(1); }, "abco.fluid_entering_volume.V.dat", 1 + 2 * 40 + 1},
        {"water volume of 200 zones",
         [] {
             vd::gowatervolumezone = true;
             // With 201 values of 23 characters the row takes 4623 and again exceeds the default
             // buffer.
             vd::nzones_prop = 200;
         },
         []() -> FB& { return vd::watervolzonepmbuf; }, "abco.water_volume_pm_zone.dat", 201},
        {"fluid exchange of 200 overland zones",
         [] {
             vd::exchange_for_olf_zones = true;
             vd::nzones_oprop = 200;
         },
         []() -> FB& { return vd::fluidexcholfbuf; }, "abco.fluid_exchange_olfz.dat", 201},
        {"soil balance of 200 depths",
         [] {
             vd::soil_water_balance = true;
             // Each depth adds one column to six others, which gives 206 and a row of 4738
             // characters.
             vd::swb_ndepths = 200;
             vd::swb_depths.allocate(200);
             vd::swb_depths.fill(1.0);
         },
         []() -> FB& { return vd::soilbalbuf; }, "abco.soil_balance.dat", 206},
        {"hydrograph",
         [] {
             vd::hydrograph = true;
             vd::nhyd = 1;
             set_names(vd::label_hyd, {"H"});
         },
         []() -> FB& { return vd::hydrographbuf(1); }, "abco.hydrograph.H.dat", 4},
        {"snow balance", [] { vd::existbc_snowmelt = true; }, []() -> FB& { return vd::snowbalbuf; },
         "abco.snow_balance.dat", 6},
        {"rain and snowmelt balance", [] { vd::existbc_rainsnowmelt = true; },
         []() -> FB& { return vd::rainsnowbalbuf; }, "abco.Rain_SnowMelt_balance.dat", 7},
        {"reservoir",
         [] {
             // The file is named after its condition, so this replaces the empty list of
             // conditions set before the child was started.
             conditions({{"Lake", 28, 0.0}});
             vd::existbc_reservoir = true;
             vd::ioutrsv.allocate(1);
         },
         []() -> FB& { return vd::reservoirbuf(1); }, "abco.reservoir_Lake.dat", 6},
        {"spillway reservoir",
         [] {
             conditions({{"Dam", 39, 0.0}});
             vd::existbc_reservoirspillway = true;
             vd::resspilldata.allocate(1);
         },
         []() -> FB& { return vd::resspillbuf(1); }, "abco.reservoir_spillway.Dam.dat", 17},
        {"overland exchange node set",
         [] {
             vd::excholfnodessize = 1;
             vd::excholfnodes.allocate(1);
             vd::excholfnodes(1).name = "S";
         },
         []() -> FB& { return vd::excholfbuf(1); }, "abco.fluid_exchange_olf.S.dat", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        model();
        conditions({});
        auto r = run_in_child([&] {
            c.set();
            run_open_files();
            // Fetched after the opening, when the buffer exists and already holds or has written
            // the header.
            FB& b = c.buffer();
            auto row = [&](double v) {
                // Every attempt at a step starts by dropping what the last one composed. That must
                // not reach back into the header, even if the header has not been written to disk
                // yet.
                b.clearfilebuf();
                for (int k = 0; k < c.columns; ++k) b.writereal8(v, "(1x,es22.14e3)");
            };
            // The rejected attempt. It is marked by a negative value and never flushed by the
            // test; only the second row is accepted.
            row(-1.0);
            row(2.0);
            b.flushfilebuf();
        });
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = lines_of(dir, c.file);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(column_count(dir, c.file), c.columns);
        // A zone line directly before the last line means that the header is complete and that
        // exactly one row follows it. The files spell the word in three ways.
        EXPECT_TRUE(lines[lines.size() - 2].starts_with("Zone T=") ||
                    lines[lines.size() - 2].starts_with("ZONE T=") ||
                    lines[lines.size() - 2].starts_with("zone t="))
            << lines[lines.size() - 2];
        // One blank and a number of width 22 make 23 characters a value, so the 4 columns of the
        // hydrograph give 92. A row that was cut or broken into two lines would have another
        // length.
        EXPECT_EQ(lines.back().size(), static_cast<std::size_t>(c.columns) * 23u);
        EXPECT_EQ(lines.back().find("-1.0"), std::string::npos);
    }
}

// The node files hold one line per node: a redone step of 500 nodes leaves the header and the
// accepted step's lines.
TEST(TimeSeriesFamilies, RedoneStepOfFiveHundredNodes) {
    TempDir dir;
    model();
    conditions({});
    auto r = run_in_child([] {
        vd::outfc = true;
        vd::noutfc = 500;
        vd::ioutfc.allocate(500);
        vd::nn = 500;
        // The flux file lists the coordinates of each output node, so the arrays must cover all
        // 500 nodes before the writer runs.
        for (auto* a : {&vd::x, &vd::y, &vd::z}) {
            a->allocate(500);
            a->fill(1.0);
        }
        for (int i = 1; i <= 500; ++i) vd::ioutfc(i) = i;
        csv_sets({{"Set", 500}});
        run_open_files();
        vd::sim_time = -1.0;
        // Writes the rejected step. The second call below comes without a flush or a rollback in
        // between, so the writer has to discard these rows itself.
        tnw::writefluxnodeoutput();
        for (int i = 1; i <= 500; ++i) {
            vd::csvfluxnodebuf(1).writestring("-1.0,redone");
        }
        // The CSV rows are composed by hand here, so the test makes the rollback that for the flux
        // file happens inside the writer.
        vd::csvfluxnodebuf(1).clearfilebuf();
        vd::sim_time = 2.0;
        tnw::writefluxnodeoutput();
        std::string rows;
        for (int i = 1; i <= 500; ++i) rows += "2.0," + std::to_string(i) + (i < 500 ? "\n" : "");
        vd::csvfluxnodebuf(1).writestring(rows);
        vd::fluxnodebuf.flushfilebuf();
        vd::csvfluxnodebuf(1).flushfilebuf();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const auto flu = lines_of(dir, "abco.flu");
    // Two header lines, the title and the column names, and 500 rows. Rows of the rejected step
    // left in the file would raise the number.
    ASSERT_EQ(flu.size(), 502u);
    // Starts behind the two header lines.
    for (std::size_t i = 2; i < flu.size(); ++i) EXPECT_EQ(flu[i].find("-1.0"), std::string::npos) << flu[i];
    const auto csv = lines_of(dir, "abco.flux_node.Set.csv");
    // One header line and 500 rows; the last one must be node 500 of the accepted step.
    ASSERT_EQ(csv.size(), 501u);
    EXPECT_EQ(rtrimmed(csv.back()), "2.0,500");
}

TEST(TimeSeriesFamilies, ItemNamesLeadingOutOfTheFolderAreRefused) {
    struct Case {
        const char* kind;
        std::function<void(const std::string&)> set;
        const char* fine_file;
    };
    // Each kind gets an acceptable name first and the bad one second, so that a check made only
    // while the files are being opened would already have left a file behind.
    const std::vector<Case> cases = {
        {"observation well",
         [](const std::string& bad) {
             wells({"fine", bad}, {1, 1});
         },
         "abco.observation_well_flow.fine.dat"},
        {"flux node set",
         [](const std::string& bad) {
             csv_sets({{"fine", 1}, {bad, 1}});
         },
         "abco.flux_node.fine.csv"},
        {"hydrograph",
         [](const std::string& bad) {
             vd::hydrograph = true;
             vd::nhyd = 2;
             set_names(vd::label_hyd, {"fine", bad});
         },
         "abco.hydrograph.fine.dat"},
        {"flux volume",
         [](const std::string& bad) {
             vd::flux_volume_calc = true;
             vd::n_fvol = 2;
             vd::ifslice.allocate(2);
             set_names(vd::fvol_name, {"fine", bad});
         },
         "abco.fluid_entering_volume.fine.dat"},
        {"mass balance area",
         [](const std::string& bad) {
             vd::gomassbalanceselectarea = true;
             vd::nareas_mb = 2;
             vd::ambunit.allocate(2);
             set_names(vd::areaid_mb, {"fine", bad});
         },
         "abco.fluid_mass_balance.fine.dat"},
        {"exchange flux node set",
         [](const std::string& bad) {
             vd::excholfnodessize = 2;
             vd::excholfnodes.allocate(2);
             vd::excholfnodes(1).name = "fine";
             vd::excholfnodes(2).name = bad;
         },
         "abco.fluid_exchange_olf.fine.dat"},
    };
    for (const Case& c : cases) {
        // One name climbs out of the folder with a slash, the other holds a backslash, which
        // separates folders on Windows. Both are refused on every platform alike.
        for (const char* bad : {"../x", "a\\b"}) {
            SCOPED_TRACE(std::string(c.kind) + " " + bad);
            TempDir dir;
            model();
            conditions({});
            auto r = run_in_child([&] {
                c.set(bad);
                run_open_files();
            });
            EXPECT_EQ(r.status, 1);
            // The message must give the kind of item and the name as it was entered, so that the
            // user can find it in the input.
            EXPECT_NE((r.out + r.err).find(std::string("The ") + c.kind + " name \"" + bad),
                      std::string::npos)
                << r.out << r.err;
            // The good item comes first in the list, so a missing file shows that the names are
            // checked before any file of that kind is created.
            EXPECT_FALSE(fs::exists(c.fine_file));
            // Nothing of any other family may have been opened either: the refusal leaves the
            // folder without plot or CSV files.
            EXPECT_TRUE(files_with(dir, ".dat").empty());
            EXPECT_TRUE(files_with(dir, ".csv").empty());
        }
    }
}

TEST(TimeSeriesFamilies, FolderInTheWayOfADirectlyOpenedFile) {
    TempDir dir;
    model();
    conditions({});
    // A folder under the name of the file makes the open fail whatever permissions the user has,
    // even for root.
    fs::create_directory("abco.flu");
    auto r = run_in_child([] {
        vd::outfc = true;
        run_open_files();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find("Failed to open file: abco.flu"), std::string::npos) << r.out << r.err;
}

// Temperature columns read in degrees Celsius in every header, the first ones included, as the
// dataset line of each file says.
TEST(TimeSeriesFamilies, TemperatureSymbolIsCelsiusBeforeTheFirstHeader) {
    TempDir dir;
    auto r = run_in_child([] {
        model();
        conditions({});
        // Puts the symbol back to K, the state before any header was composed, so the switch to
        // degrees Celsius must come from the opening of the files. All this happens in the child,
        // because the symbol is global and would otherwise carry over to other tests.
        tnw::unitsparsermod::settempunitstok();
        run_open_files();
        if (tnw::unitsparsermod::tempbase != "deg C") std::_Exit(3);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
