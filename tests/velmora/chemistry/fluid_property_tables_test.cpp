// "fluid_properties.txt" of a data-check-only run, section by section: the relative-concentration,
// salt-mass-fraction, temperature and ion tables, the empty file of a model without fluid-property
// species and the end of a relative-concentration table that could not end.
#include "velmora/chemistry/fluid_property_tables.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chemistry_fixture.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// Line ends are removed but padding blanks stay, so the comparisons below cover the column layout
// too. A final line end adds no extra entry, and empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Writes the tables in a child for a model of nspecies species (all admitted to the fluid
// properties) set up by adjust, and returns the file's lines.
std::vector<std::string> tables(int nspecies, void (*adjust)()) {
    // The directory is made before the child starts and lives until the file has been read back
    // from it.
    testing::TempDir dir;
    // The model data set in the child stays there, so one table's selections cannot leak into the
    // next test.
    testing::ChildResult r = testing::run_in_child([&] {
        testing::fluid_laws_default();
        vd::nunk = 4;
        vd::nn = 4;
        vd::nsptot = vd::nspeciesmob = nspecies;
        vd::affects_fluid_props.allocate(nspecies);
        vd::affects_fluid_props.fill(1);
        vd::spname.allocate(nspecies);
        for (int s = 1; s <= nspecies; ++s) vd::spname(s) = "species " + std::to_string(s);
        // Room for every species at each of the 4 nodes.
        vd::cnew.allocate(vd::nunk * nspecies);
        vd::rhof.allocate(vd::nunk);
        vd::rho = 1000.0, vd::visc = 1.0e-3, vd::rhomax = 1025.0, vd::cmax = 1.0;
        // Runs after the common values are in place, so a test can override any of them, and
        // before the tables are written.
        adjust();
        write_fluid_props();
    });
    // A fatal assertion cannot be used in a function that returns a value; after a failure here
    // the size checks of the callers stop them before they index missing lines.
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    return lines_of(dir.read("fluid_properties.txt"));
}

TEST(FluidPropertyTables, RelativeConcentrationRunsTo1InTwentySteps) {
    const auto l = tables(1, [] { vd::irelconc = 1; });
    // Three heading lines, then 21 rows: both ends of the 20 steps of 0.05 are listed.
    ASSERT_EQ(l.size(), 3u + 21u);
    EXPECT_EQ(l[0], " FLUID PROPERTIES FOR RELATIVE CONCENTRATION");
    EXPECT_EQ(l[1], "  ");
    EXPECT_EQ(l[2], R"( "c","density","viscosity")");
    EXPECT_EQ(l[3], "    0.00        1000.00000       0.100000000E-02");
    // At c = 0.05 the density is 1000 + 25 * 0.05, and the viscosity factor is 1 + 0.4819 c -
    // 0.2774 c^2 + 0.7814 c^3 = 1.02349917.
    EXPECT_EQ(l[4], "   0.500E-01    1001.25000       0.102349917E-02");
    EXPECT_EQ(l[23], "    1.00        1025.00000       0.198590000E-02");
}

TEST(FluidPropertyTables, SaltMassFractionStepsInSinglePrecisionTo035) {
    const auto l = tables(1, [] { vd::ismfraction = 1; });
    // Steps of 0.001 from 0 to 0.35 give 351 rows. A lost or extra last row from rounding in the
    // running sum would show up in this count.
    ASSERT_EQ(l.size(), 3u + 351u);
    EXPECT_EQ(l[0], " FLUID PROPERTIES FOR SALT MASS FRACTION");
    EXPECT_EQ(l[2], R"( "omega","density","viscosity")");
    // Without salt the row equals pure water at 25, the same numbers as in the temperature table.
    EXPECT_EQ(l[3], "    0.00        997.075118       0.887952735E-03");
    EXPECT_EQ(l.back().substr(0, 12), "   0.350    ");
}

TEST(FluidPropertyTables, TemperatureTableHoldsThePureWaterRowAt25) {
    const auto l = tables(1, [] { vd::itemperature = 1; });
    // This table has no blank line after its title, so the row for temperature T is at index 2 +
    // T.
    ASSERT_EQ(l.size(), 2u + 301u);
    EXPECT_EQ(l[0], " FLUID PROPERTIES FOR TEMPERATURE");
    EXPECT_EQ(l[1], R"( "T","density","viscosity")");
    EXPECT_EQ(l[2 + 25], "    25.0        997.075118       0.887952735E-03");
    EXPECT_EQ(l[2].substr(0, 12), "    0.00    ");
    EXPECT_EQ(l.back().substr(0, 12), "    300.    ");
}

TEST(FluidPropertyTables, IonsInGramsPerKilogramListTheSeawaterComposition) {
    const auto l = tables(8, [] {
        vd::isodium = 1, vd::ipotassium = 2, vd::icalcium = 3, vd::imagnesium = 4;
        vd::ichloride = 5, vd::isulphate = 6, vd::ihydrogencarbonate = 7, vd::icarbonate = 8;
        // The sum of the eight ion species numbers, 1 + 2 + ... + 8 = 36.
        vd::isalt = 36;
        vd::conc_unit = 1;
        // Carbonate is left out of the fluid properties: the list of names ends at species 7,
        // while the composition still has a CO3 line, with 0.
        vd::affects_fluid_props(8) = 0;
    });
    ASSERT_GE(l.size(), 20u);
    EXPECT_EQ(l[0], " FLUID PROPERTIES FOR INDIVIDUAL SPECIES");
    EXPECT_EQ(l[2], " Fluid properties are calculated from the following species:");
    EXPECT_EQ(l[3], "   Name of Species number   1  : species 1                                         ");
    EXPECT_EQ(l[9], "   Name of Species number   7  : species 7                                         ");
    EXPECT_EQ(l[10], "  ");
    EXPECT_EQ(l[11], " seawater salinity [g/kg.solution]:");
    EXPECT_EQ(l[12], "   Na   =   10.752000000000001     ");
    EXPECT_EQ(l[13], "   K    =   0.39000000000000001     ");
    EXPECT_EQ(l[19], "   CO3  =    0.0000000000000000     ");
    EXPECT_EQ(l[21], R"( "% seawater salinity","density","viscosity at 25C")");
    // 22 heading lines and 201 rows from 0 to 1000 percent, which is a step of 5 when evenly
    // spaced.
    ASSERT_EQ(l.size(), 22u + 201u);
    EXPECT_EQ(l[22].substr(0, 12), "           0");
    EXPECT_EQ(l.back().substr(0, 12), "        1000");
}

TEST(FluidPropertyTables, NoFluidPropertySpeciesGivesAnEmptyFile) {
    // The species is admitted to the fluid properties but given no role, so no section is written.
    EXPECT_TRUE(tables(1, [] {}).empty());
}

TEST(FluidPropertyTables, NonPositiveReferenceConcentrationIsAnInputError) {
    testing::TempDir dir;
    // Earlier content is planted so that the last check can tell whether the file was touched.
    dir.write("fluid_properties.txt", "earlier tables\n");
    testing::ChildResult r = testing::run_in_child([] {
        testing::fluid_laws_default();
        vd::nunk = 1;
        vd::nsptot = 1;
        vd::affects_fluid_props.allocate(1);
        vd::affects_fluid_props.fill(1);
        vd::irelconc = 1;
        // The relative-concentration table needs a positive cmax; 0 is the edge of the rejected
        // range.
        vd::cmax = 0.0;
        write_fluid_props();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cmax must be positive"), std::string::npos) << r.err;
    // The earlier text survives, so the check on cmax comes before the file is opened for writing.
    EXPECT_EQ(dir.read("fluid_properties.txt"), "earlier tables\n");
}

}  // namespace
}  // namespace tnw
