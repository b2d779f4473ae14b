// Fluid density and viscosity, the thermal properties of water and rock and the quartz functions
// against their published values; the negative-property input errors in their exact texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chemistry_fixture.h"
#include "support/childprocess.h"
#include "velmora/chemistry/fluid_density_viscosity.h"
#include "velmora/chemistry/quartz_dissolution.h"
#include "velmora/chemistry/thermal_properties.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// One node, nspecies species, every species admitted to the fluid properties and 0; every law
// at its default.
void one_node(int nspecies) {
    // The defaults come first so that the values set below and in each test override them. Tests
    // then change the shared data step by step within one process, so a test that skipped this
    // call would start from whatever laws an earlier test had selected.
    testing::fluid_laws_default();
    vd::nunk = 1;
    vd::nn = 1;
    // With one node, each species has one entry, so cnew(s) and cold(s) are species s at node 1 in
    // the tests that follow.
    vd::cnew.allocate(nspecies);
    vd::cold.allocate(nspecies);
    vd::affects_fluid_props.allocate(nspecies);
    vd::affects_fluid_props.fill(1);
    vd::rhof.allocate(1);
    vd::rhof_old.allocate(1);
    // These two reference values return in the expected numbers below: 1000 as the base of the
    // linear and relative-concentration densities, 1.0e-3 as the factor of the user viscosity
    // laws.
    vd::rho = 1000.0;
    vd::visc = 1.0e-3;
}

TEST(FluidProperties, PureWaterLawsAndTheirRangeLimits) {
    struct Case {
        const char* what;
        double value, expected, tol;
    };
    // A range limit belongs to the lower range, and the pieces do not meet there: viscosity drops
    // from 6.5656e-4 at 40 to 6.5392e-4 just above. The 1e-9 offset crosses the limit without
    // moving the value noticeably, and the tolerance of 5e-9 is far smaller than the jump of
    // 2.64e-6, so the wrong range cannot pass.
    const Case cases[] = {
        {"density at 25", fluid_density_temperature(25.0), 997.075118, 5e-7},
        {"viscosity at 25", fluid_viscosity_temperature(25.0), 8.87952735e-4, 5e-13},
        {"viscosity at 40, first range", fluid_viscosity_temperature(40.0), 6.5656e-4, 5e-9},
        {"viscosity just above 40", fluid_viscosity_temperature(40.0 + 1e-9), 6.5392e-4, 5e-9},
        {"viscosity at 100, second range", fluid_viscosity_temperature(100.0), 2.8127e-4, 5e-9},
        {"viscosity just above 100", fluid_viscosity_temperature(100.0 + 1e-9), 2.7898e-4, 5e-9},
        {"viscosity of not a number", fluid_viscosity_temperature(std::nan("")), 0.0, 0.0},
        {"liquid conductivity at 0", thermal_conductivity_liquid(0.0), 0.56866, 5e-6},
        {"liquid conductivity at 25", thermal_conductivity_liquid(25.0), 0.61101, 5e-6},
        {"heat capacity at 100", heat_capacity_water(100.0), 4187.6, 0.0},
        {"heat capacity just above 100", heat_capacity_water(100.0 + 1e-9), 4301.0, 0.05},
        {"solid conductivity at 20", thermal_conductivity_solid(2.5, 7.0, 20.0), 2.5, 1e-12},
        {"solid conductivity at 100", thermal_conductivity_solid(2.5, 7.0, 100.0), 2.1792, 5e-5},
        {"expansion at 200", thermal_expansion_water(200.0), 1.4000012e-3, 1e-12},
        {"expansion just above 200", thermal_expansion_water(200.0 + 1e-9), 1.4026e-3, 5e-8},
        {"expansion of not a number", thermal_expansion_water(std::nan("")), 0.0, 0.0},
    };
    // A tolerance of 0 demands equality, and a result that is not a number fails the comparison,
    // so those rows prove that 0 comes back.
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, c.tol) << c.what;
}

// The blocks build on each other: each adds a species of higher precedence while the earlier
// selections stay set, which is how the order of the laws is shown. Moving a block changes what
// the following ones prove.
TEST(FluidProperties, DensityLawsInTheirOrder) {
    one_node(10);
    vd::itemperature = 1;
    // No salt species: the pure-water law at the node's temperature, 25 for another selector.
    vd::cnew(1) = 25.0;
    EXPECT_NEAR(fluid_density("new", 1), 997.075118, 5e-7);
    vd::cnew(1) = 4.0;
    // At 4 degrees the unknown selector still gives the value at 25, while "new" gives more than
    // 999.9, so the two calls together show that only "new" follows the node here.
    EXPECT_NEAR(fluid_density("xyz", 1), 997.075118, 5e-7);
    EXPECT_GT(fluid_density("new", 1), 999.9);

    // Ion sum: S = 1 adds exactly 1.1415; negative ions count as 0.
    vd::cnew(1) = 25.0;
    // isalt holds the sum of the ion species numbers, here 2 + 3 = 5, and is set by hand whenever
    // a test selects ions.
    vd::isodium = 2, vd::ichloride = 3, vd::isalt = 5;
    vd::cnew(2) = 0.25, vd::cnew(3) = 0.75;
    // With S = 0.25 + 0.75 = 1 the logarithm vanishes, which leaves the coefficient 1.1415 alone.
    EXPECT_NEAR(fluid_density("new", 1) - fluid_density_temperature(25.0), 1.1415, 1e-12);
    vd::cnew(3) = -3.0;
    const double s = 0.25;
    // The negative chloride drops out, so S is the sodium value 0.25 and the increment is (1.1415
    // + 0.1149) * 0.25, about 0.3141.
    EXPECT_NEAR(fluid_density("new", 1) - fluid_density_temperature(25.0),
                (1.1415 - 0.0829 * std::log(s)) * s, 1e-12);
    // An ion the flags leave out counts as 0.
    vd::cnew(3) = 0.75;
    vd::affects_fluid_props(3) = 0;
    EXPECT_NEAR(fluid_density("new", 1) - fluid_density_temperature(25.0),
                (1.1415 - 0.0829 * std::log(s)) * s, 1e-12);

    // Salt mass fraction before the ions: built-in and linear laws.
    vd::ismfraction = 4;
    vd::cnew(4) = 0.1;
    const double rt = fluid_density_temperature(25.0);
    // The ions are still selected, so this value also shows that the mass fraction wins: 997.075 +
    // 0.1 * 697.925 is about 1066.87.
    EXPECT_DOUBLE_EQ(fluid_density("new", 1), rt + 0.1 * (1695.0 - rt));
    vd::linear_expansion = true, vd::t_ref = 20.0, vd::beta_temp = 2e-4, vd::smf_ref = 0.05,
    vd::beta_smf = 0.7;
    // The temperature is 5 above its reference and the mass fraction 0.05 above its own, giving
    // 1000 * (1 - 0.001 + 0.035) = 1034.
    EXPECT_DOUBLE_EQ(fluid_density("new", 1), 1000.0 * (1.0 - 5.0 * 2e-4 + 0.05 * 0.7));
    vd::linear_expansion = false;

    // Relative concentration first of all; a species the flags leave out falls through.
    vd::irelconc = 5, vd::rhomax = 1025.0, vd::cmax = 2.0;
    vd::cold(5) = 1.0;
    // Half of cmax adds half of the density range: 1000 + 25 * 1.0 / 2.0 = 1012.5. The
    // concentration is set in cold only, so "old" must read that array.
    EXPECT_DOUBLE_EQ(fluid_density("old", 1), 1012.5);
    // An unknown selector counts as concentration 0 and leaves the reference density.
    EXPECT_DOUBLE_EQ(fluid_density("xyz", 1), 1000.0);
    vd::affects_fluid_props(5) = 0;
    EXPECT_NE(fluid_density("old", 1), 1012.5);
}

TEST(FluidProperties, ViscosityLawsAndTheIonConversions) {
    one_node(10);
    vd::itemperature = 1;
    vd::cnew(1) = 25.0;
    const double mu25 = fluid_viscosity_temperature(25.0);
    EXPECT_DOUBLE_EQ(fluid_viscosity("new", 1), mu25);
    // The constant viscosity overrides the temperature law although a temperature species is still
    // selected.
    vd::const_visc = true;
    EXPECT_DOUBLE_EQ(fluid_viscosity("new", 1), 1.0e-3);
    vd::const_visc = false;

    // Sodium alone, in each concentration unit, with the node's fluid density 1010.
    vd::isodium = 2, vd::isalt = 2;
    vd::cnew(2) = 2.0;
    vd::rhof(1) = 1010.0;
    // Expected molalities, indexed by conc_unit. Codes 1, 3 and 4 use the stored rhof(1), so it
    // must be set before the viscosity is asked for; code 1 gives 0.001 * 2 * 1010 / 22.98977,
    // about 0.0879. Codes 0 and 6 have no conversion and leave the pure-water viscosity.
    const double m_na[] = {0.0,
                           0.001 * 2.0 * 1010.0 / 22.98977,
                           2.0 / 22.98977,
                           0.001 * 2.0 * 1010.0,
                           1010.0 * 2.0 / (1000.0 + 22.98977 * 2.0),
                           2.0,
                           0.0};
    for (int code = 0; code <= 6; ++code) {
        vd::conc_unit = code;
        EXPECT_NEAR(fluid_viscosity("new", 1), mu25 * (1.0 + 0.085 * m_na[code]), 1e-18) << "unit " << code;
    }

    // Salt mass fraction, then the user laws; a law without a form falls through to the next.
    vd::ismfraction = 3;
    vd::cnew(3) = 0.1;
    // The terms are 1.85 w, -4.1 w^2 and 44.5 w^3 at w = 0.1, a factor of 1.1885 on the pure-water
    // viscosity.
    EXPECT_DOUBLE_EQ(fluid_viscosity("new", 1), mu25 * (1.0 + 0.185 - 0.041 + 0.0445));
    vd::viscosity_salt_function = true;
    vd::viscosity_function_exp = true, vd::visc_expn = 2.0;
    // The exponential form scales the reference viscosity, not the one at 25 degrees; its exponent
    // is 2.0 * 0.1.
    EXPECT_DOUBLE_EQ(fluid_viscosity("new", 1), 1.0e-3 * std::exp(0.2));
    vd::viscosity_function_exp = false;
    vd::conc_unit = 5;
    // The salt function is on but neither form is chosen, so the sodium law applies again; unit 5
    // takes the concentration 2.0 as the molality itself.
    EXPECT_DOUBLE_EQ(fluid_viscosity("new", 1), mu25 * (1.0 + 0.085 * 2.0));
    vd::viscosity_function_poly = true;
    vd::visc_coeff.allocate(7);
    for (int k = 1; k <= 7; ++k) vd::visc_coeff(k) = k;
    vd::ivisc = 4;
    vd::cnew(4) = 2.0;
    // Coefficient k multiplies the concentration to the power k - 1, so at 2 the last term is 7 *
    // 64 = 448 and the sum is 769.
    EXPECT_DOUBLE_EQ(fluid_viscosity("new", 1), 1.0e-3 * (1 + 4 + 12 + 32 + 80 + 192 + 448));
    vd::affects_fluid_props(4) = 0;
    // With species 4 left out, the polynomial takes the salt mass fraction 0.1 instead, which
    // makes the sum 1.234567.
    EXPECT_DOUBLE_EQ(fluid_viscosity("new", 1),
                     1.0e-3 * (1 + 0.2 + 0.03 + 0.004 + 0.0005 + 0.00006 + 0.000007));

    // Relative concentration.
    vd::viscosity_salt_function = false;
    vd::irelconc = 5;
    vd::cnew(5) = 1.0;
    EXPECT_DOUBLE_EQ(fluid_viscosity("new", 1), 1.0e-3 * (1.0 + 0.4819 - 0.2774 + 0.7814));
}

TEST(FluidProperties, NegativeDensityAndViscosityAreInputErrors) {
    struct Case {
        int conc_unit;
        double na, cl;
        const char* text;
    };
    // At S = 1e7 the logarithm is about 16.12, so the factor 1.1415 - 0.0829 * 16.12 turns
    // negative and the density falls to about -1.9459e6. At S = 300 the density stays positive, so
    // the second case gets as far as the viscosity.
    const Case cases[] = {
        {1, 1.0e7, 0.0,
         "Negative density -0.19459E+07 because of too elevated salinity  0.10000E+08 on node  1\n"},
        {5, 0.0, 300.0,
         "Negative viscosity -0.44398E-03 because of too elevated  chloride concentration   300.00     on "
         "node  1\n"},
    };
    for (const Case& c : cases) {
        // An input error ends the process, so each case runs in a child whose exit status and
        // error output can be examined.
        testing::ChildResult r = testing::run_in_child([&c] {
            one_node(3);
            vd::itemperature = 1, vd::isodium = 2, vd::ichloride = 3, vd::isalt = 5;
            vd::conc_unit = c.conc_unit;
            vd::cnew(1) = 25.0, vd::cnew(2) = c.na, vd::cnew(3) = c.cl;
            // The density is stored before the viscosity call, which reads rhof for some units; in
            // the first case the run already ends here.
            vd::rhof(1) = fluid_density("new", 1);
            fluid_viscosity("new", 1);
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
}

TEST(FluidProperties, InitialDensityEquilibriumIsTheClosedForm) {
    // At 25 deg C a target of 1020 gives w = 0.392 by this law (not the inverse of the density law).
    double w = 0.0;
    calc_initial_density_equilibrium(w, 1020.0, 25.0);
    const double a = 1020.0 / std::exp(-0.0008678102926337033 * (25.0 - 300.0));
    // The exponent is about 0.2386, so a is about 803.4 and w about 0.3922.
    EXPECT_DOUBLE_EQ(w, 991.0 / a * (716.0 - a) / (-275.0));
    EXPECT_NEAR(w, 0.392, 5e-4);
}

TEST(QuartzDissolution, SolubilityActivityAndFractureSurfaceArea) {
    one_node(4);
    vd::itemperature = 1, vd::isilica = 2;
    vd::cold(1) = 25.0;
    EXPECT_NEAR(qz_solubility("old", 1), 1.8252e-4, 5e-9);
    // Unlike the density, the solubility for an unknown selector is not the one at 25: it is less
    // than half of it.
    EXPECT_NEAR(qz_solubility("xyz", 1), 8.3453e-5, 5e-9);
    // A temperature species without salts: exactly 1.
    EXPECT_EQ(activity_coeff_silica("old", 1), 1.0);

    // Calcium, magnesium and chloride in g, molalities by the node's density.
    vd::icalcium = 3, vd::ichloride = 4, vd::isalt = 7;
    // One molar mass of each ion makes both molalities 1 at density 1.0, so lg is the plain sum of
    // the two coefficients, about 0.1862, and the activity coefficient about 1.535.
    vd::cold(3) = 40.078, vd::cold(4) = 35.453;
    vd::density = true;
    vd::rhof_old(1) = 1.0;
    const double t = 25.0;
    const double lg = 1.0 * (0.121 - 2.286e-4 * t - 3.091e-7 * t * t) + (0.07499 - 1.541e-4 * t) * 1.0;
    EXPECT_NEAR(activity_coeff_silica("old", 1), std::pow(10.0, lg), 1e-12);
    EXPECT_EQ(activity_coeff_silica("xyz", 1), 1.0);

    vd::omega = 3.0;
    vd::nodal_ap.allocate(1);
    vd::nodal_ap(1) = 0.5;
    // The result is 6 / 500 = 0.012.
    EXPECT_DOUBLE_EQ(init_active_surface_area_fm(1), 2.0 * 3.0 / (1000.0 * 0.5));
}

}  // namespace
}  // namespace tnw
