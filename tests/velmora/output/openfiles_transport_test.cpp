// The transport files open_files creates: species balances, plume statistics, thresholds,
// overland-zone exchange, observation-well concentrations and chemistry, interpolated points,
// solute flux files and the small direct files; and the raw mass-balance file of a species.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "openfiles_fixture.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/balance/rawmassbalance.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/plotheader.h"
#include "velmora/water_age/trackwateragemod.h"

namespace {

using tnw::testing::run_in_child;
using tnw::testing::TempDir;
namespace fs = std::filesystem;
namespace iop = tnw::interpolatedobspoint;
using namespace openfiles_fixture;

// A transport run with these mobile species, all solutes.
void species(std::vector<std::string> names) {
    vd::transport = true;
    // Both counts are set to the number of names. The raw balance loop in open_in_child() runs to
    // nsptot, so it opens one file for each name given here.
    vd::nspeciesmob = vd::nsptot = static_cast<int>(names.size());
    set_names(vd::spname, names);
    // The flags are allocated and cleared here, so a test that wants a temperature or a colloid
    // has to set its flag after calling species(); set earlier, it would be wiped out.
    for (auto* a : {&vd::is_temperature, &vd::is_colloid}) {
        a->allocate(vd::nspeciesmob);
        a->fill(0);
    }
    for (auto* a : {&vd::npa, &vd::ispmb}) {
        a->allocate(vd::nspeciesmob);
        a->fill(0);
    }
    // The array needs an element for each species even in tests that have no root uptake; zero is
    // the neutral value.
    vd::root_uptake_partition.allocate(vd::nspeciesmob);
    vd::root_uptake_partition.fill(0.0);
}

// The names arrive in a vector counted from 0, while the model's points count from 1, hence the
// shift by one in the loop.
void points(std::vector<std::string> names) {
    iop::nobs = static_cast<int>(names.size());
    iop::points.allocate(iop::nobs);
    for (int i = 1; i <= iop::nobs; ++i) iop::points(i).name = names[static_cast<std::size_t>(i - 1)];
}

// Call species() first, because the second dimension of the threshold table is the number of
// mobile species. Each threshold gets the same value for every species.
void thresholds(std::vector<std::string> names, double value) {
    vd::dofvolconcthresh = true;
    vd::fvolconcthreshsz = static_cast<int>(names.size());
    set_names(vd::fvolconcthreshnames, names);
    vd::fvolconcthresh.allocate(vd::fvolconcthreshsz, vd::nspeciesmob);
    vd::fvolconcthresh.fill(value);
}

// Sets up a single volume. The tests that need two or three fill the same arrays by hand, and
// there the names, both flag arrays and ifslice must have the same length as n_fvol.
void volume(const char* name, bool bysheet, bool bylayer) {
    vd::flux_volume_calc = true;
    vd::n_fvol = 1;
    set_names(vd::fvol_name, {name});
    vd::fvolbysheet = {std::uint8_t{bysheet}};
    vd::fvolbylayer = {std::uint8_t{bylayer}};
    vd::ifslice.allocate(1);
}

// The run of a test: its transport switches, then open_files in a child; the raw mass-balance
// files of every species are opened afterwards, as the transport balance does on its first step.
tnw::testing::ChildResult open_in_child(const std::function<void()>& set, bool rawbalance = false) {
    // The switches are set in the child, so the parent's variables keep what model() and
    // conditions() gave them, and a second run in the same test can start from that state. Checks
    // in the parent therefore work on the files, not on the variables the run changed.
    return run_in_child([&] {
        set();
        run_open_files();
        if (rawbalance)
            for (int s = 1; s <= vd::nsptot; ++s) tnw::openrawmassbalancefile(s);
    });
}

std::vector<std::string> catalogued_names(const TempDir& dir) {
    std::vector<std::string> v;
    // The catalogue line starts with the file name, so everything before the first comma is kept:
    // "abco.newton_info.dat,plot ascii,ordered,point" gives "abco.newton_info.dat". The order of
    // the catalogue is kept, which the tests of the creation order rely on.
    for (const std::string& l : catalogue(dir)) v.push_back(l.substr(0, l.find(',')));
    return v;
}

// The quoted names of the VARIABLES= line of a plot file.
std::vector<std::string> columns(const TempDir& dir, const std::string& file) {
    std::vector<std::string> v;
    for (const std::string& l : lines_of(dir, file)) {
        if (!l.starts_with("VARIABLES=")) continue;
        // p stands on an opening quote and q on the closing one. Setting p to q at the end makes
        // the next search start behind the closing quote, so the comma between two names is not
        // taken for a name: "C","X" yields C and X.
        for (std::size_t p = l.find('"'); p != std::string::npos; p = l.find('"', p + 1)) {
            const std::size_t q = l.find('"', p + 1);
            v.push_back(l.substr(p + 1, q - p - 1));
            p = q;
        }
    }
    return v;
}

// One set of switches with the files whose headers are compared. The list need not be complete;
// other files that the same switches create are left to the tests of creation order and of runs
// without transport.
struct Family {
    const char* label;
    std::function<void()> set;
    std::vector<std::pair<std::string, std::string>> files;  // file, golden
};

// Each entry starts from a new folder and a new model. Inside an entry species() comes first when
// it is used, since the flags and thresholds set after it depend on its arrays and its species
// count.
TEST(TransportFiles, HeadersOfEachSwitchSet) {
    const std::vector<Family> families = {
        {"plume statistics of a temperature species, balances of the temperature and a solute",
         [] {
             species({"heat", "Salt"});
             vd::is_temperature(1) = 1;
             vd::gostatplumeprops = true;
         },
         {{"abco.Statistical_Plume_Props.dat", "plume_statistics_heat.dat"},
          {"abco.mass_balance_cumulative.heat.dat", "mass_balance_cumulative_heat.dat"},
          {"abco.mass_balance_cumulative.Salt.dat", "mass_balance_cumulative_solute.dat"},
          {"abco.mass_balance_summary.heat.dat", "mass_balance_summary_heat.dat"},
          {"abco.mass_balance_summary.Salt.dat", "mass_balance_summary_solute.dat"}}},
        {"thresholds without surface, nine overland zones, penetration depth, top soil",
         [] {
             species({"Salt"});
             thresholds({"Low"}, 0.001);
             vd::exchange_for_olf_zones = true;
             // Nine zones here and ten in the next entry lie on both sides of the step from one
             // digit to two in the zone number.
             vd::nzones_oprop = 9;
             vd::calc_penetration_depth = true;
             vd::threshold_conc = 0.001;
             vd::reporttopsoilavgconc = true;
         },
         {{"abco.fluid_volume_conc.Low.Salt.dat", "fluid_volume_conc.dat"},
          {"abco.mass_exchange_olfz_Salt.dat", "mass_exchange_olfz_9.dat"},
          {"abco.penetration_depth.dat", "penetration_depth.dat"},
          {"abco.topsoil_avg_conc.Salt.dat", "topsoil_avg_conc.dat"}}},
        {"thresholds with surface columns, ten overland zones",
         [] {
             species({"Salt"});
             thresholds({"High"}, 2.5e-7);
             vd::overland_flow = true;
             vd::exchange_for_olf_zones = true;
             vd::nzones_oprop = 10;
         },
         {{"abco.fluid_volume_conc.High.Salt.dat", "fluid_volume_conc_surface.dat"},
          {"abco.mass_exchange_olfz_Salt.dat", "mass_exchange_olfz_10.dat"}}},
        {"well concentrations: dual porosity with a colloid, density",
         [] {
             species({"Coll"});
             vd::is_colloid(1) = 1;
             wells({"W1"}, {1});
             vd::dual_porosity = true;
             vd::density = true;
         },
         {{"abco.observation_well_conc.W1.Coll.dat", "obs_well_conc_dual_porosity.dat"}}},
        {"well concentrations: a colloid alone, redox, dual continuum, surface and fractures",
         [] {
             // A colloid and a solute in the same run show that the header is chosen species by
             // species, not once for the whole run. The well has three nodes, unlike the one-node
             // well of the entry before.
             species({"Coll", "Salt"});
             vd::is_colloid(1) = 1;
             wells({"Deep"}, {3});
             vd::simulate_redox_capacity = true;
             vd::dual_continuum = true;
             vd::overland_flow = true;
             vd::fractures = true;
             vd::frac_scheme = 1;
         },
         {{"abco.observation_well_conc.Deep.Coll.dat", "obs_well_conc_colloid.dat"},
          {"abco.observation_well_conc.Deep.Salt.dat", "obs_well_conc_solute.dat"}}},
        {"chemistry and silica files of a one-node well in a fractured model",
         [] {
             // The silica index set below points at the second species, "SiO2". The chemical
             // species compared is the second of three, "Mg", so it takes its unit from that same
             // mobile species and not from the temperature in first place.
             species({"heat", "SiO2"});
             vd::is_temperature(1) = 1;
             wells({"W1"}, {1});
             vd::reactive_transport = true;
             vd::ncspec = 3;
             set_names(vd::cname, {"Ca", "Mg", "HCO3"});
             vd::isilica = 2;
             vd::fractures = true;
         },
         {{"abco.observation_well_conc_chem.W1.Mg.dat", "obs_well_chem.dat"},
          {"abco.observation_well_silica_chemisty.W1.dat", "obs_well_silica.dat"},
          {"abco.observation_well_silica_chemisty_fracture.W1.dat", "obs_well_silica_fracture.dat"}}},
        {"mass entering volumes by sheet and by layer, twelve sheets",
         [] {
             species({"Salt"});
             // Twelve sheets enclose eleven layers, so the two volumes below get a different
             // number of columns; two-digit numbers appear in both.
             vd::nz = 12;
             vd::flux_volume_calc = true;
             vd::n_fvol = 2;
             set_names(vd::fvol_name, {"Sheets", "Layers"});
             vd::ifslice.allocate(2);
             vd::fvolbysheet = {std::uint8_t{1}, std::uint8_t{0}};
             vd::fvolbylayer = {std::uint8_t{0}, std::uint8_t{1}};
             vd::dual_continuum = true;
         },
         {{"abco.mass_entering_volume.Sheets.Salt.dat", "mass_entering_volume_sheets.dat"},
          {"abco.mass_entering_volume.Layers.Salt.dat", "mass_entering_volume_layers.dat"}}},
        {"interpolated point of a steady saturated run",
         [] {
             // species() is not called, so this entry checks the flow file of the point without
             // any species of its own.
             vd::steady_state = true;
             vd::saturated = true;
             points({"OW1"});
         },
         {{"abco.observation_well_flow.OW1.dat", "interp_point_steady.dat"}}},
        {"interpolated point of a transient run with evapotranspiration and water age",
         [] {
             species({"Coll"});
             vd::is_colloid(1) = 1;
             vd::evapotranspiration = true;
             // This switch belongs to another module than the rest, but it is set in the child
             // like them and does not carry over to later tests.
             tnw::trackwateragemod::trackwaterage = true;
             points({"OW1"});
         },
         {{"abco.observation_well_flow.OW1.dat", "interp_point_transient.dat"},
          {"abco.observation_well_conc.OW1.Coll.dat", "interp_point_colloid.dat"}}},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.label);
        TempDir dir;
        model();
        conditions({});
        auto r = open_in_child(f.set);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [file, gold] : f.files) expect_golden(dir, file, gold);
    }
}

// The column counts the headers above show only in bulk.
TEST(TransportFiles, IndexedColumns) {
    TempDir dir;
    model();
    conditions({});
    auto r = open_in_child([] {
        species({"Salt"});
        vd::nz = 12;
        vd::flux_volume_calc = true;
        vd::n_fvol = 3;
        set_names(vd::fvol_name, {"Sheets", "Layers", "Whole"});
        vd::ifslice.allocate(3);
        // The three volumes cover the combinations that matter: the first has both flags set, the
        // second is by layer only and the third has neither flag.
        vd::fvolbysheet = {std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{0}};
        vd::fvolbylayer = {std::uint8_t{1}, std::uint8_t{1}, std::uint8_t{0}};
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // The opening bracket is part of the prefix, so only names that carry a letter in brackets
    // after "Porous Media" are counted.
    auto indexed = [&](const std::string& file) {
        std::vector<std::string> v;
        for (const std::string& c : columns(dir, file))
            if (c.starts_with("Porous Media(")) v.push_back(c);
        return v;
    };
    const auto sheets = indexed("abco.mass_entering_volume.Sheets.Salt.dat");
    // Two letters, two signs and twelve sheets make 2 * 2 * 12 = 48 columns. The first and last
    // names fix the numbering: from 01 to 12, padded to two digits.
    ASSERT_EQ(sheets.size(), 48u);
    EXPECT_EQ(sheets.front(), "Porous Media(A)+01");
    EXPECT_EQ(sheets.back(), "Porous Media(D)-12");
    // By sheet wins over by layer: the comment names the sheets.
    EXPECT_EQ(lines_of(dir, "abco.mass_entering_volume.Sheets.Salt.dat")[0],
              "# Porous medium fluxes reported by sheet");
    const auto layers = indexed("abco.mass_entering_volume.Layers.Salt.dat");
    // Twelve sheets have eleven layers between them, so 2 * 2 * 11 = 44 columns, the last one
    // numbered 11.
    ASSERT_EQ(layers.size(), 44u);
    EXPECT_EQ(layers.back(), "Porous Media(D)-11");
    // Without either flag the four columns carry no number, and the file begins with its title
    // because there is no comment line about sheets or layers.
    EXPECT_EQ(indexed("abco.mass_entering_volume.Whole.Salt.dat"),
              (std::vector<std::string>{"Porous Media(A)+", "Porous Media(A)-", "Porous Media(D)+",
                                        "Porous Media(D)-"}));
    EXPECT_TRUE(lines_of(dir, "abco.mass_entering_volume.Whole.Salt.dat")[0].starts_with("Title = "));
}

// The chemistry file of a chemical species beyond the mobile ones takes the plain solute unit;
// the first ones take the unit of their mobile species (here the temperature).
TEST(TransportFiles, ChemistryUnitsBeyondTheMobileSpecies) {
    TempDir dir;
    model();
    conditions({});
    auto r = open_in_child([] {
        species({"heat"});
        vd::is_temperature(1) = 1;
        wells({"W1"}, {2});
        vd::reactive_transport = true;
        // Two chemical species against one mobile species put "Ca" beyond the mobile ones, while
        // "T" still has a partner, the temperature.
        vd::ncspec = 2;
        set_names(vd::cname, {"T", "Ca"});
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // A file without a unit line gives an empty string, which fails the comparisons below instead
    // of passing unnoticed.
    auto unitline = [&](const std::string& file) {
        for (const std::string& l : lines_of(dir, file))
            if (l.starts_with("# C units: ")) return l;
        return std::string();
    };
    EXPECT_EQ(unitline("abco.observation_well_conc_chem.W1.T.dat"), "# C units: (deg C)");
    EXPECT_EQ(unitline("abco.observation_well_conc_chem.W1.Ca.dat"), "# C units: (kg m^-3)");
    // A well of several nodes has no time column.
    EXPECT_EQ(columns(dir, "abco.observation_well_conc_chem.W1.Ca.dat"),
              (std::vector<std::string>{"C", "X", "Y", "Z", "Node"}));
}

TEST(RawMassBalanceFile, HeadersOfEachSwitchSet) {
    const std::vector<Family> families = {
        {"head conditions only, one solute in the porous medium",
         [] {
             species({"Salt"});
             vd::existbc_head = true;
             vd::npa(1) = 1;  // species 1 never shows the decay of a parent
         },
         {{"abco.mass_balance_raw.Salt.dat", "mass_balance_raw_plain.dat"}}},
        {"seepage, links and a heat species with atmospheric exchange",
         [] {
             species({"heat", "Child"});
             vd::is_temperature(1) = 1;
             // The second species names the first as its parent, so the header of "Child" can show
             // the decay of a parent that species 1 in the entry above must not show.
             vd::npa(2) = 1;
             vd::existbc_seepage = true;
             vd::existbc_fluxnodaloutlet = true;
             vd::dobdlinktrans = true;
             vd::overland_flow = true;
             vd::olf_scheme = 1;
             vd::atmospheric_bc = true;
             vd::nbc1tot = 1;
             vd::dual_continuum = true;
             vd::fractures = true;
             vd::frac_scheme = 1;
         },
         {{"abco.mass_balance_raw.heat.dat", "mass_balance_raw_heat.dat"},
          {"abco.mass_balance_raw.Child.dat", "mass_balance_raw_child.dat"}}},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.label);
        TempDir dir;
        model();
        conditions({{"A", 4, 0.0}, {"Outlet", 2, 0.0}, {"B", 4, 0.0}, {"Link", 26, 0.0}});
        // The parameter of condition 4, "Link", holds the number of the condition it is linked to,
        // stored as a real number: 2.0 means "Outlet".
        bd::bc_parameters(1, 4) = 2.0;
        // The raw files are not opened by open_files, so the second argument asks for them to be
        // opened afterwards in the same child.
        auto r = open_in_child(f.set, true);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [file, gold] : f.files) expect_golden(dir, file, gold);
    }
}

// Under the edge conditions of the list the columns follow the conditions in their order.
TEST(RawMassBalanceFile, ColumnsOfTheConditions) {
    // No file is opened here: the column list is asked for directly in the parent. The switches
    // therefore stay set between the checks, and each step builds on the one before.
    model();
    conditions({{"A", 4, 0.0}, {"Out", 2, 0.0}, {"B", 4, 0.0}, {"Link", 26, 0.0}, {"Ridge", 20, 0.0}});
    bd::bc_parameters(1, 4) = 2.0;
    species({"Salt"});
    vd::existbc_head = true;
    // The list is built anew at each call from the current switches and conditions, so the same
    // lambda serves for each stage of the test.
    auto names = [] {
        std::vector<std::string> v;
        for (const auto& c : tnw::rawmassbalancecolumns(1)) v.push_back(c.name);
        return v;
    };
    // With head conditions alone, none of the named conditions has a column of its own. The whole
    // list is compared, including the balance and error columns at the end, which the next check
    // leaves out.
    EXPECT_EQ(names(), (std::vector<std::string>{"Time", "Fixed head+", "Fixed head-",
                                                 "NET1 Source/Sink rate", "Porous media", "PM decayed",
                                                 "PM sorbed", "PM srb/dk", "Init Mass", "Net since t0",
                                                 "NET2 Accum. rate", "ERROR (NET1-NET2)", "Error rel."}));
    // The head switch must go off again, or its two columns would remain in the list. The other
    // kinds then come on together so that their order relative to each other can be seen.
    vd::existbc_head = false;
    vd::existbc_seepage = vd::existbc_criticaldepth = vd::existbc_fluxnodaloutlet = vd::dobdlinktrans = true;
    const auto v = names();
    // The order goes by kind first: "Ridge" is the last condition in the list but stands before
    // the seepage group. Within the seepage group the conditions "A" and "B" keep their record
    // order, although "Out" lies between them.
    const std::vector<std::string> expected = {"Time",
                                               "Flux Nodal Outlet+",
                                               "Flux Nodal Outlet-",
                                               "CriticalDpth-",
                                               "Ridge",
                                               "Seepage+",
                                               "Seepage-",
                                               "A+",
                                               "A-",
                                               "B+",
                                               "B-",
                                               "BDLink_MassOut-",
                                               "BDLink_MassIn+",
                                               "BDLink_Out-",
                                               "BDLink_Link+"};
    // The expected names are only the start of the list. The length is checked first because the
    // next line takes that many elements from v.
    ASSERT_GE(v.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + static_cast<long>(expected.size())), expected);

    // A link to a condition that does not exist is an input error naming the condition.
    bd::bc_parameters(1, 4) = 9.0;
    // An input error ends the process with status 1, so this call runs in a child; made in the
    // parent it would end the whole test program. There are five conditions, so 9 points at none
    // of them.
    auto r = run_in_child([&] { (void)names(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find("\"Link\""), std::string::npos) << r.out << r.err;
}

// Seepage nodes have the columns of the seepage group, with the seepage faces in record order.
TEST(RawMassBalanceFile, SeepageNodesInTheSeepageGroup) {
    model();
    conditions({{"A", 16, 0.0}, {"Out", 2, 0.0}});
    species({"Salt"});
    auto names = [] {
        std::vector<std::string> v;
        for (const auto& c : tnw::rawmassbalancecolumns(1)) v.push_back(c.name);
        // Only the first seven names matter here. The minimum keeps the range inside the list when
        // it is shorter.
        return std::vector<std::string>(v.begin(),
                                        v.begin() + std::min<long>(7, static_cast<long>(v.size())));
    };
    // Condition "A" alone gives the seepage pair followed by its own pair, and then the list
    // passes straight on to the net rate.
    vd::existbc_seepagenode = true;
    EXPECT_EQ(names(), (std::vector<std::string>{"Time", "Seepage+", "Seepage-", "A+", "A-",
                                                 "NET1 Source/Sink rate", "Porous media"}));
    // The seepage node switch is still on from the step above. Both kinds together share one pair
    // of seepage totals, and "A" and "B" follow in record order.
    conditions({{"A", 16, 0.0}, {"Out", 2, 0.0}, {"B", 4, 0.0}});
    vd::existbc_seepage = true;
    EXPECT_EQ(names(), (std::vector<std::string>{"Time", "Seepage+", "Seepage-", "A+", "A-", "B+", "B-"}));
}

void direct_files() {
    // species() must come before anything that needs the species count, and it turns transport on.
    // A caller that wants a run without transport has to switch it off after this call.
    species({"Salt", "Cl"});
    vd::plot_max_vel = true;
    vd::fractures = true;
    vd::exponential_q = true;
    vd::pestfiles = true;
    vd::outfc = vd::outfsg = vd::boutfc = true;
    // The count must match the number of nodes in the list on the next line; both nodes reappear
    // in the binary file that the tests read word by word.
    vd::nboutfc = 2;
    vd::iboutfc = {4, 7};
    vd::interp_mass_flux = true;
}

TEST(TransportFiles, DirectFilesByteForByte) {
    TempDir dir;
    model();
    conditions({});
    // The function is handed over as it is and runs in the child. These texts are compared as
    // written, without golden files, so each blank in the headers counts.
    auto r = open_in_child(direct_files);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("abco.maxvel_pm"), "\"time\",\"maximum matrix velocity\",\"in element\"\n");
    EXPECT_EQ(dir.read("abco.maxvel_fr"), "\"time\",\"maximum fracture velocity\",\"in element\"\n");
    EXPECT_EQ(dir.read("abco.heat_source"), "   Time               heat source\n");
    EXPECT_EQ(
        dir.read("abco.obs"),
        "# Heads and fluxes at observation wells\n"
        "variables=\"time\",\"head\",\"flux\",\"x\",\"y\",\"z\",\"well\",\"node\",\"Wellname\"\nzone\n");
    EXPECT_EQ(dir.read("abco.obc"),
              "# Concentrations at observation wells\n"
              "variables=\"Time\",\"Concentration\",\"X\",\"Y\",\"Z\",\"Species\",\"Well\",\"Node\","
              "\"Wellname\"\nzone\n");
    EXPECT_EQ(dir.read("abco.flm"),
              " Concentration and mass flux at output nodes\n"
              " sp   node          time            conc              flux               x"
              "                 y                 z\n");
    EXPECT_EQ(
        dir.read("abco.flm_sg"),
        " SW/GW advective-dispersive mass flux (and volumetric flux) at output nodes  [Infiltration (+); "
        "Exfiltration (-)]\n"
        "  node          time            advflux            vol_advflux        dispflux          vol_dispflux"
        "             x            y                 z\n");
    EXPECT_EQ(dir.read("abco.mf_interp"), " Interpolated mass flux\n zone          time            flux  \n");
    // The binary file follows the Fortran layout for unformatted records: the length in bytes
    // stands before and after the data. The first record holds 2 and 2, the second the nodes 4 and
    // 7; both are two words of 4 bytes, hence the 8 around each pair.
    EXPECT_EQ(words(dir.read("abco.flm_b")), (std::vector<std::int32_t>{8, 2, 2, 8, 8, 4, 7, 8}));
    // The lengths the file descriptions give.
    EXPECT_EQ(lines_of(dir, "abco.maxvel_pm")[0].size(), 45u);
    EXPECT_EQ(lines_of(dir, "abco.maxvel_fr")[0].size(), 47u);
    EXPECT_EQ(lines_of(dir, "abco.heat_source")[0].size(), 33u);
    EXPECT_EQ(lines_of(dir, "abco.flm")[1].size(), 110u);
    EXPECT_EQ(lines_of(dir, "abco.flm_sg")[0].size(), 113u);
    EXPECT_EQ(lines_of(dir, "abco.flm_sg")[1].size(), 145u);
    EXPECT_EQ(lines_of(dir, "abco.mf_interp")[1].size(), 37u);
    // Directly opened files have no catalogue line.
    for (const std::string& l : catalogue(dir)) EXPECT_NE(l.find(".dat,"), std::string::npos) << l;
}

// Files are created in the fixed order: well by well, chemistry before silica, thresholds species
// by species, points point by point; each plot file has one catalogue line under its name.
TEST(TransportFiles, OrderOfCreationInTheCatalogue) {
    TempDir dir;
    model();
    conditions({});
    auto r = open_in_child([] {
        // Three species, two wells, two thresholds and two points are enough to tell an outer loop
        // from an inner one in the order of the files.
        species({"A", "B", "C"});
        wells({"W1", "W2"}, {1, 2});
        vd::reactive_transport = true;
        vd::ncspec = 1;
        set_names(vd::cname, {"Ca"});
        vd::isilica = 1;
        vd::fractures = true;
        thresholds({"Lo", "Hi"}, 1.0);
        points({"P1", "P2"});
    });
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    // The balances and the two flow files that appear here without being asked for are left out,
    // and the five characters of "abco." are cut off to keep the expected list short.
    for (const std::string& n : catalogued_names(dir))
        if (!n.starts_with("abco.mass_balance_") && n != "abco.newton_info.dat" &&
            n != "abco.water_balance.dat")
            names.push_back(n.substr(5));
    // The nesting differs between groups: for thresholds the species is the outer loop, for wells
    // and points it is the inner one. The flow files of the wells come before those of the points,
    // but with the concentrations the points come first.
    const std::vector<std::string> expected = {
        "observation_well_flow.W1.dat",
        "observation_well_flow.W2.dat",
        "observation_well_flow.P1.dat",
        "observation_well_flow.P2.dat",
        "fluid_volume_conc.Lo.A.dat",
        "fluid_volume_conc.Hi.A.dat",
        "fluid_volume_conc.Lo.B.dat",
        "fluid_volume_conc.Hi.B.dat",
        "fluid_volume_conc.Lo.C.dat",
        "fluid_volume_conc.Hi.C.dat",
        "observation_well_conc.P1.A.dat",
        "observation_well_conc.P1.B.dat",
        "observation_well_conc.P1.C.dat",
        "observation_well_conc.P2.A.dat",
        "observation_well_conc.P2.B.dat",
        "observation_well_conc.P2.C.dat",
        "observation_well_conc.W1.A.dat",
        "observation_well_conc.W1.B.dat",
        "observation_well_conc.W1.C.dat",
        "observation_well_conc.W2.A.dat",
        "observation_well_conc.W2.B.dat",
        "observation_well_conc.W2.C.dat",
        "observation_well_conc_chem.W1.Ca.dat",
        "observation_well_conc_chem.W2.Ca.dat",
        "observation_well_silica_chemisty.W1.dat",
        "observation_well_silica_chemisty_fracture.W1.dat",
        "observation_well_silica_chemisty.W2.dat",
        "observation_well_silica_chemisty_fracture.W2.dat",
    };
    EXPECT_EQ(names, expected);
    // The balances: all cumulative files, then all summaries.
    std::vector<std::string> balances;
    // The prefix "abco.mass_balance_" has 18 characters, so what remains starts with the kind of
    // balance.
    for (const std::string& n : catalogued_names(dir))
        if (n.starts_with("abco.mass_balance_")) balances.push_back(n.substr(18));
    EXPECT_EQ(balances, (std::vector<std::string>{"cumulative.A.dat", "cumulative.B.dat", "cumulative.C.dat",
                                                  "summary.A.dat", "summary.B.dat", "summary.C.dat"}));
    // Every plot file in the folder has its line.
    std::size_t plots = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) plots += e.path().extension() == ".dat";
    // With the exact lists above, equal counts show that no plot file was created without being
    // catalogued.
    EXPECT_EQ(plots, catalogue(dir).size());
}

// A run without transport opens no transport file whatever its switches say, but "o.obs"; an
// impermeable matrix has no plume statistics and no porous-medium velocity file.
TEST(TransportFiles, RunsWithoutTransportOrMatrix) {
    {
        TempDir dir;
        model();
        conditions({});
        auto r = open_in_child([] {
            direct_files();
            // direct_files() has just turned transport on through species(), so it is switched off
            // after that call. The species arrays stay allocated, and thresholds() below still
            // needs their count.
            vd::transport = false;
            wells({"W1"}, {1});
            vd::calc_penetration_depth = vd::reporttopsoilavgconc = vd::flux_volume_calc = true;
            vd::exchange_for_olf_zones = true;
            vd::nzones_oprop = 2;
            thresholds({"Lo"}, 1.0);
            points({"P1"});
        });
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(dir.path()))
            files.push_back(e.path().filename().string());
        // The complete folder is compared, not just a few names, so any transport file that
        // slipped through would show up. Sorting is needed because directory iteration has no
        // fixed order.
        std::sort(files.begin(), files.end());
        // The flow files of the same switches are there.
        EXPECT_EQ(files,
                  (std::vector<std::string>{
                      "abco.flu", "abco.flu_b", "abco.flu_sg", "abco.fluid_exchange_olfz.dat",
                      "abco.newton_info.dat", "abco.obs", "abco.observation_well_flow.P1.dat",
                      "abco.observation_well_flow.W1.dat", "abco.water_balance.dat", "catalogue.txt"}));
    }
    {
        TempDir dir;
        model();
        conditions({});
        auto r = open_in_child([] {
            direct_files();
            vd::impmat = true;
            vd::gostatplumeprops = true;
        });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists("abco.Statistical_Plume_Props.dat"));
        EXPECT_FALSE(fs::exists("abco.maxvel_pm"));
        // The fracture velocity file comes from the same switch, so its presence shows that the
        // matrix file is missing because of the impermeable matrix and not because the switch had
        // no effect.
        EXPECT_TRUE(fs::exists("abco.maxvel_fr"));
    }
    {  // Plume statistics asked for by a model without species: the file without a species.
        TempDir dir;
        model();
        conditions({});
        auto r = open_in_child([] { vd::gostatplumeprops = true; });
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = lines_of(dir, "abco.Statistical_Plume_Props.dat");
        // The next line takes the last element, which an empty list does not have.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "ZONE T=\"\"");
    }
}

// Both runs of a continued test call this function, so the second looks for the same file names as
// the first. direct_files() has to be first because the thresholds need the species count that it
// sets.
void continued_model() {
    direct_files();
    wells({"W1"}, {1});
    points({"P1"});
    vd::gostatplumeprops = true;
    vd::calc_penetration_depth = true;
    vd::reporttopsoilavgconc = true;
    volume("V", false, false);
    thresholds({"Lo"}, 1.0);
    vd::exchange_for_olf_zones = true;
    vd::nzones_oprop = 1;
}

// The previous run's files, then a restarted run: an appending run continues every plot file
// without a header line and replaces the direct files; one that does not append writes indexed
// names with all headers.
TEST(TransportFiles, ContinuedRuns) {
    auto earlier = [] {
        model();
        conditions({});
        auto r = open_in_child(continued_model, true);
        ASSERT_EQ(r.status, 0) << r.err;
    };
    {
        TempDir dir;
        earlier();
        // Rows of two steps after the header, the second later than the restart time; the files
        // whose zones the writers start get zones with solution times.
        std::vector<std::pair<std::string, std::string>> plots;
        // Each catalogued file gets one row or zone before the restart time and one after it, in
        // the form that suits its header.
        for (const std::string& n : catalogued_names(dir)) {
            if (n == "abco.newton_info.dat") continue;  // never cut, one restart line added
            bool zoned = false;
            for (std::string l : lines_of(dir, n)) {
                // The lines are turned to lower case because the headers write the zone keyword in
                // both cases. The loop works on copies, so the file contents read below are not
                // affected.
                std::transform(l.begin(), l.end(), l.begin(),
                               [](unsigned char ch) { return std::tolower(ch); });
                zoned = zoned || l.starts_with("zone");
            }
            // A file whose header already opens a zone gets plain rows, which are judged by the
            // time in their first column. One without a zone gets whole zones, judged by
            // SOLUTIONTIME. Time 1.0 must survive the restart and 3.0 must go.
            const std::string kept = zoned ? "1.0 5\n" : "ZONE T=\"x\", SOLUTIONTIME=1.0\n1.0 5\n";
            const std::string cut = zoned ? "3.0 7\n" : "ZONE T=\"x\", SOLUTIONTIME=3.0\n3.0 7\n";
            // The expected text is put together before anything is added: the present file plus
            // the part to be kept. The stream on the next line is a temporary and closes at the
            // end of its statement, so the rows are on disk before the second run starts.
            plots.emplace_back(n, dir.read(n) + kept);
            std::ofstream(dir.path() / n, std::ios::app) << kept << cut;
        }
        // The fixed number guards the loop after the second run: if files were missing from the
        // catalogue, fewer of them would be compared and the test could pass without noticing.
        ASSERT_EQ(plots.size(), 25u);
        std::ofstream(dir.path() / "abco.obc", std::ios::app) << "old row\n";
        std::ofstream(dir.path() / "abco.flm", std::ios::app) << "old row\n";
        const std::string obc = dir.read("abco.obc");
        appending_restart();
        auto r = open_in_child(continued_model, true);
        ASSERT_EQ(r.status, 0) << r.err;
        // Cut back to the restart time, nothing added.
        for (const auto& [n, kept] : plots) EXPECT_EQ(dir.read(n), kept) << n;
        // "old row" and its line end are 8 characters. Unlike a plot file, this one is not cut at
        // a time but written anew, so only its header is left.
        EXPECT_EQ(dir.read("abco.obc"), obc.substr(0, obc.size() - 8));
        // The two lines are the header alone; the old row is gone here as well.
        EXPECT_EQ(lines_of(dir, "abco.flm").size(), 2u);
        // The binary file must hold its two records once. Had the run appended to it, the eight
        // words would appear twice.
        EXPECT_EQ(words(dir.read("abco.flm_b")), (std::vector<std::int32_t>{8, 2, 2, 8, 8, 4, 7, 8}));
        // The additional line is that of abco.newton_info.dat, which was kept out of the list
        // above.
        EXPECT_EQ(catalogue(dir).size(), plots.size() + 1);
    }
    {
        TempDir dir;
        earlier();
        // The names are taken before the second run, which writes a catalogue of its own with the
        // indexed names.
        const auto fresh = catalogued_names(dir);
        vd::restart_sim = 3;
        vd::appendoutput = false;
        auto r = open_in_child(continued_model, true);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto indexed = catalogued_names(dir);
        // Equal lengths are required before the loop uses one index for both lists. Both runs
        // create their files in the same order, so equal positions belong together.
        ASSERT_EQ(indexed.size(), fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            // The last four characters, ".dat", are taken off and the index goes in front of them.
            // The first run's file keeps its plain name, so it is still there to be compared.
            const std::string n =
                fresh[i].substr(0, fresh[i].size() - 4) + "." + vd::outputtimeindex(3) + ".dat";
            EXPECT_EQ(indexed[i], n);
            EXPECT_EQ(masked(dir.read(n)), masked(dir.read(fresh[i]))) << n;
        }
    }
}

// Points and wells share the pattern of their file names, so a point named like a well would claim
// the well's file, and two points with one name would claim the same file. Names with a separator
// are refused for the folder they would lead to.
TEST(TransportFiles, InterpolatedPointNamesAreRefused) {
    struct Case {
        const char* label;
        std::vector<std::string> points;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"named like a well", {"P1", "W1"}, "\"W1\""},
        {"named twice", {"P1", "P1"}, "\"P1\""},
        {"a folder in the name", {"../x"}, "../x"},
        {"a backslash in the name", {"a\\b"}, "a\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        model();
        conditions({});
        auto r = open_in_child([&] {
            species({"Salt"});
            // The well exists in each case, but only the first has a point of the same name; in
            // the others the refusal must come from the point names alone.
            wells({"W1"}, {1});
            points(c.points);
        });
        EXPECT_EQ(r.status, 1);
        const std::string said = r.out + r.err;
        // The message has to say which kind of item is meant as well as its name, because a well
        // could carry the same name.
        EXPECT_NE(said.find("interpolated observation point"), std::string::npos) << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        // The well itself is valid and its flow file would precede those of the points, so its
        // absence shows that the point names are checked before these files are opened.
        EXPECT_FALSE(fs::exists("abco.observation_well_flow.W1.dat"));
    }
}

}  // namespace
