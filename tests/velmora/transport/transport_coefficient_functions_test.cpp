// Sorption, decay, immobile-zone, thermal, zoned-source and colloid coefficients of a 3-D element,
// and the set-up check of the transport properties.
#include "velmora/transport/transport_coefficient_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velmora/chemistry/thermal_properties.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;

// Selects the pass through the global processing_3d, which keeps that value after the return, so
// later calls see it. The output starts at -1, so a call that leaves it unwritten shows up as a
// mismatch instead of as a believable coefficient.
double kd(int pass, int isp, int k, double c) {
    vd::processing_3d = pass;
    double v = -1.0;
    tnw::getdistributioncoefficient(isp, k, c, v);
    return v;
}

TEST(Sorption, IsothermByPassAndSpecies) {
    // Species 1 Langmuir, 2 Freundlich in both domains, 3 linear; zone 2 holds the parameters.
    vd::langmuir_pm = {1, 0, 0};
    vd::freundlich_pm = {0, 1, 0};
    vd::freundlich_dual = {0, 1, 0};
    for (auto* a : {&vd::dkd, &vd::langmuir_capacity, &vd::langmuir_affinity, &vd::freundlich_coeff,
                    &vd::freundlich_exp})
        a->allocate(3, 2);
    // The linear coefficients 0.1, 0.2 and 0.3 differ by species, so a row that falls back to the
    // linear law also shows whose value was taken: 0.1 for species 1 in pass 3, 0.2 for species 2
    // in pass 2. In double precision 0.1 * 3 is 0.30000000000000004, hence that literal in the
    // table.
    for (int s = 1; s <= 3; ++s) vd::dkd(s, 2) = 0.1 * s;
    vd::langmuir_capacity(1, 2) = 2.0, vd::langmuir_affinity(1, 2) = 0.5;
    vd::freundlich_coeff(2, 2) = 3.0;
    vd::freundlich_cmin = 1e-4;
    struct Case {
        int pass, isp;
        double exponent, c, kd;
    };
    // Worked rows: Langmuir at c = 2 has 1 + 0.5 * 2 = 2, so the slope is 2 * 0.5 / 4 = 0.25.
    // Freundlich with exponent 0.5 at c = 4 gives 3 * 2 = 6. With exponent -0.5 the power would be
    // unbounded at c = 0; taken at the floor 1e-4 it is 100, which gives 300.
    const Case cases[] = {
        {1, 1, 0, 2.0, 2.0 * 0.5 / 4.0},  // Langmuir slope capacity a / (1 + a c)^2
        {3, 1, 0, 2.0, 0.1},              // no Langmuir in the dual continuum
        {1, 2, 0.5, 0.0, 0.0},
        {1, 2, 0.5, 4.0, 6.0},
        {1, 2, -0.5, 0.0, 3.0 * 100.0},  // floored at freundlich_cmin
        {3, 2, -0.5, 1e-2, 3.0 * 10.0},
        {2, 2, 0.5, 4.0, 0.2},  // other passes are linear
        {1, 3, 0, 5.0, 0.30000000000000004},
    };
    for (const Case& c : cases) {
        // The rows share one parameter table, so the exponent has to be written before the call.
        // It belongs to species 2 alone; the rows of species 1 and 3 write a 0 that their laws do
        // not use.
        vd::freundlich_exp(2, 2) = c.exponent;
        EXPECT_DOUBLE_EQ(kd(c.pass, c.isp, 2, c.c), c.kd) << c.pass << " " << c.isp << " " << c.c;
    }
}

// Counterpart of kd for the stored amount, with the same pass switch and the same -1 start value.
// Both take the same species, zone and concentration, which lets the test below set one against
// the other.
double sorbed(int pass, int isp, int k, double c) {
    vd::processing_3d = pass;
    double v = -1.0;
    tnw::getsorbedconcentration(isp, k, c, v);
    return v;
}

// The sorbed concentration is the isotherm whose slope the distribution coefficient is: its value
// by the closed form, and its derivative (central differences) against the slope, on each side of
// the Freundlich floor and for exponents of either sign; below c = 0 it goes on with the slope at 0.
TEST(Sorption, SorbedConcentrationIsTheIsothermWhoseSlopeTheSolveTakes) {
    vd::langmuir_pm = {1, 0, 0};
    vd::freundlich_pm = {0, 1, 0};
    vd::freundlich_dual = {0, 1, 0};
    for (auto* a : {&vd::dkd, &vd::langmuir_capacity, &vd::langmuir_affinity, &vd::freundlich_coeff,
                    &vd::freundlich_exp})
        a->allocate(3, 1);
    vd::dkd(1, 1) = 0.7, vd::dkd(2, 1) = 0.4, vd::dkd(3, 1) = 0.3;
    vd::langmuir_capacity(1, 1) = 2.0, vd::langmuir_affinity(1, 1) = 0.5;
    vd::freundlich_coeff(2, 1) = 3.0;
    const double m = 1e-4;
    vd::freundlich_cmin = m;
    struct Case {
        int pass, isp;
        double exponent, c, value;
    };
    // For a negative exponent the value has two parts: the linear piece up to the floor m and the
    // integral of K c^n from m to c. With exponent -0.5 and c = 0.04 that is 3 * 0.01 = 0.03 plus
    // 3 * (0.2 - 0.01) / 0.5 = 1.14, together 1.17. Exponent -1 needs a row of its own because its
    // integral is a logarithm: ln(0.01 / 1e-4) = ln 100.
    const Case cases[] = {
        {1, 1, 0, 2.0, 2.0 * 0.5 * 2.0 / 2.0},  // Langmuir capacity a c / (1 + a c)
        {1, 1, 0, -0.1, 2.0 * 0.5 * -0.1},      // its slope at 0 below 0
        {3, 1, 0, 2.0, 0.7 * 2.0},              // linear in the dual continuum
        {1, 2, 0.5, 4.0, 3.0 * 8.0 / 1.5},      // K c^(n+1) / (n+1)
        {1, 2, 0.5, -1.0, 0.0},
        {3, 2, 0.5, 4.0, 3.0 * 8.0 / 1.5},
        {1, 2, 0.0, 4.0, 12.0},
        {1, 2, -0.5, 0.5 * m, 3.0 * std::pow(m, -0.5) * 0.5 * m},  // below the floor: the floor's slope
        {1, 2, -0.5, 0.04, 3.0 * std::pow(m, 0.5) + 3.0 * (0.2 - std::pow(m, 0.5)) / 0.5},
        {1, 2, -1.0, 0.01, 3.0 * (1.0 + std::log(100.0))},
        {1, 2, -1.5, 0.01, 3.0 * std::pow(m, -0.5) + 3.0 * (10.0 - std::pow(m, -0.5)) / -0.5},
        {2, 2, 0.5, 4.0, 1.6},  // other passes are linear
        {1, 3, 0, 5.0, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pass " << c.pass << ", species " << c.isp << ", exponent "
                                          << c.exponent << ", c " << c.c);
        vd::freundlich_exp(2, 1) = c.exponent;
        // The tolerance is relative, so the row whose expected value is 0 has to match exactly.
        EXPECT_NEAR(sorbed(c.pass, c.isp, 1, c.c), c.value, 1e-12 * std::fabs(c.value));
        // At c = 0 or below, the relative step would be zero or negative, and close to the floor
        // the two samples would fall on different branches of the isotherm. The row at 0.5 m is
        // far enough away and still gets its slope checked.
        if (c.c <= 0.0 || std::fabs(c.c - m) < 1e-3 * m) continue;
        // Scaling the step with c keeps both samples on one side of the floor: at c = 0.5 m = 5e-5
        // it is only 5e-10.
        const double h = 1e-5 * c.c;
        const double slope =
            (sorbed(c.pass, c.isp, 1, c.c + h) - sorbed(c.pass, c.isp, 1, c.c - h)) / (2.0 * h);
        const double k = kd(c.pass, c.isp, 1, c.c);
        EXPECT_NEAR(slope, k, 1e-7 * std::fabs(k));
    }
    // The comma operator sets the pass before the first query, and && runs left to right, so the
    // three answers belong to pass 1. A later assignment of the pass would leave the first query
    // on the value of the last table row.
    EXPECT_TRUE((vd::processing_3d = 1, tnw::nonlinearsorption(1)) && tnw::nonlinearsorption(2) &&
                !tnw::nonlinearsorption(3));
    // In pass 3 species 1 counts as linear although langmuir_pm is still set, while species 2
    // stays nonlinear through freundlich_dual.
    vd::processing_3d = 3;
    EXPECT_TRUE(!tnw::nonlinearsorption(1) && tnw::nonlinearsorption(2));
}

// Sets up one species and one zone for the decay laws. The coefficients are 0.01 for first order
// and 0.3 for the temperature law, and the tests add 0.2 for the saturation law, so a result tells
// which law produced it. The pass is set back to 1 before each test because it is global and the
// tests change it.
struct Decay : ::testing::Test {
    void SetUp() override {
        for (auto* a : {&vd::clambda, &vd::nonlin_decay_coeff, &vd::nonlin_decay_ref_sat,
                        &vd::nonlin_decay_exp, &vd::nonlin_decay_coeff_temp})
            a->allocate(1, 1);
        for (auto* a : {&vd::nonlin_decay_ref_temp, &vd::nonlin_decay_act_energy,
                        &vd::nonlin_decay_ref_temp_dual, &vd::nonlin_decay_act_energy_dual})
            a->allocate(1);
        vd::clambda(1, 1) = 0.01;
        vd::nonlin_decay_ref_sat(1, 1) = 0.5, vd::nonlin_decay_exp(1, 1) = 2.0;
        vd::nonlin_decay_coeff_temp(1, 1) = 0.3;
        vd::processing_3d = 1;
    }
    double lambda(double s, double t) {
        double l = -1.0;
        tnw::getdecaycoefficient(1, 1, s, t, l);
        return l;
    }
};

// The steps build on each other: each changes one parameter and keeps the rest, so their order
// matters.
TEST_F(Decay, LawsAloneCombinedAndNeither) {
    EXPECT_EQ(lambda(0.3, 20.0), 0.01);
    vd::nonlin_decay_coeff(1, 1) = 0.2;
    // The saturation factor is (0.25 / 0.5)^2 = 0.25, which gives 0.05.
    EXPECT_DOUBLE_EQ(lambda(0.25, 20.0), 0.2 * 0.25);
    EXPECT_EQ(lambda(0.9, 20.0), 0.2);  // capped at the reference saturation
    // Temperature law at its reference temperature (the offset to kelvin as the law holds it).
    const double tref = static_cast<double>(273.15f) + 20.0;
    // At the reference temperature the exponential is 1, so the result is 0.25 * 0.3 = 0.075. The
    // temperature law replaces the coefficient 0.2, which now only keeps the saturation factor
    // switched on.
    vd::nonlin_decay_ref_temp(1) = tref, vd::nonlin_decay_act_energy(1) = 5000.0;
    EXPECT_DOUBLE_EQ(lambda(0.25, 20.0), 0.25 * 0.3);  // saturation factor times the temperature law
    // A zero coefficient switches the saturation factor off, so 0.3 comes back undiminished
    // although the saturation is still 0.25.
    vd::nonlin_decay_coeff(1, 1) = 0.0;
    EXPECT_DOUBLE_EQ(lambda(0.25, 20.0), 0.3);
    const double tk = 30.0 + static_cast<double>(273.15f);
    EXPECT_DOUBLE_EQ(lambda(0.25, 30.0), 0.3 * std::exp(5000.0 * (tk - tref) / (tk * tref)));
    // The dual continuum reads its own reference temperature: none there, so first order.
    vd::processing_3d = 3;
    EXPECT_EQ(lambda(0.25, 30.0), 0.01);
    // In pass 2 neither law applies, even with the saturation coefficient and the porous-medium
    // reference temperature both set.
    vd::processing_3d = 2;
    vd::nonlin_decay_coeff(1, 1) = 0.2;
    EXPECT_EQ(lambda(0.25, 30.0), 0.01);
}

// The single-precision offset lies about 6.1e-6 below 273.15. The activation energy of 1e6 turns
// this into an exponent of about -7.1e-5, which the exact comparison can see. The last check makes
// sure the case stays that sensitive: with a double-precision offset the result would be 0.3 up to
// rounding.
TEST_F(Decay, KelvinOffsetInSinglePrecision) {
    vd::nonlin_decay_ref_temp(1) = 293.15, vd::nonlin_decay_act_energy(1) = 1e6;
    const double tk = 273.1499938964844 + 20.0;
    const double expected = 0.3 * std::exp(1e6 * (tk - 293.15) / (tk * 293.15));
    EXPECT_DOUBLE_EQ(lambda(0.3, 20.0), expected);
    EXPECT_LT(expected, 0.3 * (1 - 5e-5));
}

TEST(ImmobileZone, ByZoneOrElementInThePorousMediumOnly) {
    // Element 1 lies in zone 2, so a lookup by zone gives the second entry and a lookup by element
    // the first. With equal indices the two modes could not be told apart.
    vd::iprop = {2, 1};
    vd::porim = {0.1, 0.2};
    vd::dmtc = {1e-3, 2e-3};
    vd::porim_variable = vd::dmtc_variable = false;
    EXPECT_EQ(tnw::getimmobileporosity(1, 1), 0.2);
    EXPECT_EQ(tnw::getmasstransfercoeff(1, 1), 2e-3);
    vd::porim_variable = vd::dmtc_variable = true;
    EXPECT_EQ(tnw::getimmobileporosity(1, 1), 0.1);
    EXPECT_EQ(tnw::getmasstransfercoeff(1, 1), 1e-3);
    EXPECT_EQ(tnw::getimmobileporosity(3, 1), 0.0);
    EXPECT_EQ(tnw::getmasstransfercoeff(3, 1), 0.0);
}

TEST(ThermalProperties, ConstantsOrTimeWeightedLaws) {
    vd::k_l = 0.6, vd::c_l = 4180.0;
    vd::k_s = {2.5}, vd::k_s1 = {3.0}, vd::t_s1 = {20.0};
    vd::temperature_dependent_ks = {0};
    vd::temperature_dependent_kl = vd::temperature_dependent_cl = false;
    // The law is evaluated at both temperatures and the results are weighted, 0.75 for 50 and 0.25
    // for 10; it is not evaluated once at the weighted temperature 40.
    vd::twc = 0.75;
    double kl = 0, cl = 0, ks = 0;
    tnw::compute_thermal_prop(1, 0.25, 10.0, 50.0, kl, cl, ks);
    EXPECT_EQ(kl, 0.6);
    EXPECT_EQ(cl, 4180.0);
    EXPECT_EQ(ks, 2.5);
    vd::temperature_dependent_ks = {1};
    vd::temperature_dependent_kl = vd::temperature_dependent_cl = true;
    tnw::compute_thermal_prop(1, 0.25, 10.0, 50.0, kl, cl, ks);
    using namespace tnw;
    EXPECT_DOUBLE_EQ(kl, 0.75 * thermal_conductivity_liquid(50.0) + 0.25 * thermal_conductivity_liquid(10.0));
    EXPECT_DOUBLE_EQ(cl, 0.75 * heat_capacity_water(50.0) + 0.25 * heat_capacity_water(10.0));
    EXPECT_DOUBLE_EQ(ks, 0.75 * thermal_conductivity_solid(3.0, 20.0, 50.0) +
                             0.25 * thermal_conductivity_solid(3.0, 20.0, 10.0));
    // Guards the test itself: if the law happened to return the constant, the switch would go
    // unproved.
    EXPECT_NE(kl, 0.6);
}

TEST(ZonedSources, FirstActivePanelWins) {
    // Zone 1: panels (0, 10] and (5, 20]; zone 2 has none.
    vd::npanels_bc0 = {2, 0};
    vd::npanels_bc_fost = {2, 0};
    for (auto* a : {&vd::ton_bc0, &vd::toff_bc0, &vd::ton_bc_fost, &vd::toff_bc_fost}) a->allocate(2, 2);
    for (auto* a : {&vd::mass_bc0, &vd::partition_coeff_bc0, &vd::kmt, &vd::cmax_bc_fost})
        a->allocate(2, 2, 1);
    for (int p = 1; p <= 2; ++p) {
        vd::ton_bc0(1, p) = vd::ton_bc_fost(1, p) = p == 1 ? 0.0 : 5.0;
        vd::toff_bc0(1, p) = vd::toff_bc_fost(1, p) = p == 1 ? 10.0 : 20.0;
        vd::mass_bc0(1, p, 1) = 10.0 * p, vd::partition_coeff_bc0(1, p, 1) = 0.1 * p;
        vd::kmt(1, p, 1) = 2.0 * p, vd::cmax_bc_fost(1, p, 1) = 3.0;
    }
    vd::exponential_q = false;
    struct Case {
        int zone;
        double t;
        int panel;  // 0 = none
    };
    // Panels exclude their start and include their end. At t = 5 the second panel has not begun;
    // at t = 10 both are active and the first one is taken.
    const Case cases[] = {{1, 0.0, 0},  {1, 5.0, 1},  {1, 10.0, 1}, {1, 15.0, 2},
                          {1, 20.0, 2}, {1, 25.0, 0}, {2, 5.0, 0}};
    for (const Case& c : cases) {
        vd::sim_time = c.t;
        // The start value -9 is none of the expected results, so the 0 and -1 for "no panel" must
        // really be written by the calls.
        double g = -9, part = -9, term = -9, rate = -9;
        tnw::compute_gterm(1, c.zone, g, part);
        tnw::compute_g1term(1, c.zone, term, rate);
        EXPECT_EQ(g, c.panel ? 10.0 * c.panel : 0.0) << c.t;
        EXPECT_EQ(part, c.panel ? 0.1 * c.panel : -1.0) << c.t;
        EXPECT_EQ(rate, c.panel ? 2.0 * c.panel : 0.0) << c.t;
        // The term is the rate times cmax_bc_fost, 2 * 3 = 6 for panel 1 and 4 * 3 = 12 for panel
        // 2.
        EXPECT_EQ(term, c.panel ? 6.0 * c.panel : 0.0) << c.t;
    }
}

// Only the temperature species, here number 2, receives the heat source: 5 * exp(-0.1 * 10), about
// 1.84. For species 1 both outputs keep their start value, and the partition output is left alone
// for either species, so a caller must set it beforehand. update_heat_source has to arrive at
// exactly the same number.
TEST(ZonedSources, ExponentialHeatSource) {
    vd::exponential_q = true;
    vd::heat_q_zero = 5.0, vd::heat_constant = -0.1, vd::sim_time = 10.0;
    vd::is_temperature = {0, 1};
    vd::heat_source = 0.0;
    double g = -9, part = -9;
    tnw::compute_gterm(1, 1, g, part);
    EXPECT_EQ(g, -9);
    EXPECT_EQ(part, -9);
    tnw::compute_gterm(2, 1, g, part);
    EXPECT_DOUBLE_EQ(g, 5.0 * std::exp(-1.0));
    EXPECT_EQ(part, -9);
    tnw::update_heat_source();
    EXPECT_EQ(vd::heat_source, g);
}

TEST(ColloidSolid, SumsByPassAndTimeLevelFromManyThreads) {
    vd::bdens = {2.0};
    for (auto* a : {&vd::csolid, &vd::csolid_old, &vd::csolid_dual, &vd::csolid_dual_old}) a->allocate(3, 2);
    // The four tables differ by factors of ten, so a sum drawn from the wrong domain or time level
    // is off by a power of ten. Node 2 is filled but not in the node list, so counting it would
    // show as well.
    for (int n = 1; n <= 3; ++n) {
        vd::csolid(n, 2) = n;
        vd::csolid_old(n, 2) = 10.0 * n;
        vd::csolid_dual(n, 2) = 100.0 * n;
        vd::csolid_dual_old(n, 2) = 1000.0 * n;
    }
    for (auto* a : {&vd::mass_solidpm, &vd::massi_solidpm, &vd::mass_soliddual, &vd::massi_soliddual})
        a->allocate(2);
    const int nodes[] = {1, 3};
    constexpr int calls = 4000;
    // Pass 2 must add nothing: the totals below allow for the calls of pass 1 and pass 3 only.
    for (int pass : {1, 2, 3}) {
        vd::processing_3d = pass;
#pragma omp parallel for num_threads(8)
        // Odd and even calls take different time levels, 2000 each. An update lost between threads
        // would leave a total short of 2000 * 4 = 8000, and since the summands are small whole
        // numbers the sum is exact in whatever order the threads add.
        for (int i = 0; i < calls; ++i) tnw::getelemcolloidsolid(2, 2, nodes, 1, 0.5, i % 2 == 1);
    }
    // Each call adds bdens * share * (c1 + c3) = 4 c1.
    EXPECT_EQ(vd::mass_solidpm(2), calls / 2 * 4.0);
    EXPECT_EQ(vd::massi_solidpm(2), calls / 2 * 40.0);
    EXPECT_EQ(vd::mass_soliddual(2), calls / 2 * 400.0);
    EXPECT_EQ(vd::massi_soliddual(2), calls / 2 * 4000.0);
    EXPECT_EQ(vd::mass_solidpm(1), 0.0);
}

TEST(TransportInput, NegativeOrNanPropertiesStopTheRun) {
    vd::transport = true;
    vd::al = {1.0, 0.5}, vd::at = {0.1, 0.1}, vd::atv = {0.01, 0.01}, vd::bdens = {1600.0, 1700.0};
    vd::k_s = {2.0, 2.0}, vd::k_s1 = {2.0, 2.0}, vd::k_l = 0.6;
    vd::diffrac = {1e-9, 2e-9};
    vd::dstarx.allocate(2, 2), vd::dstary.allocate(2, 2), vd::dstarz.allocate(2, 2);
    vd::max_nkdsc = 0;
    // Valid values first: the call has to return, which shows that the stop below comes from the
    // changed entries alone.
    tnw::check_transport_input();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Every finding is listed in the one stop, each value as it is: a small negative one is not
    // printed as 0.
    vd::at(2) = nan;
    vd::bdens(1) = -1.0;
    vd::diffrac(2) = -1e-9;
    vd::dstary(2, 1) = nan;
    vd::k_s(2) = -2.5e-7;
    // The exit happens in a child process, so this one keeps running with its data intact. The
    // pattern also fixes the order of the findings: at, bdens, k_s, diffrac, dstary.
    EXPECT_EXIT(tnw::check_transport_input(), testing::ExitedWithCode(1),
                "transverse dispersivity \\(at\\) of zone 2 is not a number; it must be 0 or more\\.\n"
                ".*bulk density \\(bdens\\) of zone 1 is -1;.*\n"
                ".*solid thermal conductivity \\(k_s\\) of zone 2 is -2\\.5e-07;.*\n"
                ".*diffusion coefficient \\(diffrac\\) of species 2 is -1e-09;.*\n"
                ".*effective diffusion coefficient \\(dstary\\) of species 2 in zone 1 is not a number");
    // Two of the entries are put back as 0 and not as their former values, so the next call also
    // shows that zero is accepted.
    vd::at(2) = 0.1, vd::bdens(1) = 1600.0, vd::diffrac(2) = 0.0, vd::dstary(2, 1) = 0.0, vd::k_s(2) = 2.0;
    tnw::check_transport_input();
    // Without transport the properties are not looked at.
    vd::transport = false;
    tnw::check_transport_input();
}

}  // namespace
