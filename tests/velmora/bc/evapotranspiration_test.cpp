/*
 * Checks how potential evapotranspiration is turned into nodal sink rates, from the limiting
 * factors up to the element routines. The pure functions are tested with plain numbers; the rest
 * read their zone data from the global arrays of vr_data, which the fixture sizes and fills before
 * each test and the test then adjusts. Time tables and root depth feed the element shares, and the
 * shares scale the rates. The rate routines pass one array of open demand along, each lowering it
 * by what it takes, so the order surface, roots, soil decides who is served when demand runs
 * short.
 */
#include "velmora/bc/evapotranspiration.h"

#include <gtest/gtest.h>

#include <cmath>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// A column of three hexahedra (one per layer, top layer last) with unit layers from z = 0 to 3,
// one ET zone (zone 1) and a second zone for the coefficient tables.
class EtColumn : public ::testing::Test {
  protected:
    void SetUp() override {
        vd::ne = 3;
        vd::ne2d = 1;
        vd::nln = 8;
        vd::z.allocate(16);
        // Node sheet k holds nodes 4k+1 to 4k+4 at height k, so depth below the top is 3 - z.
        for (int k = 0; k <= 3; ++k)
            for (int i = 1; i <= 4; ++i) vd::z(4 * k + i) = k;
        vd::in.allocate(8, 3);
        // Local nodes 1 to 4 are the lower face and 5 to 8 the upper one. Element 3 therefore has
        // global nodes 13 to 16 on the ground surface.
        for (int l = 1; l <= 3; ++l)
            for (int i = 1; i <= 4; ++i) {
                vd::in(i, l) = 4 * (l - 1) + i;
                vd::in(i + 4, l) = 4 * l + i;
            }
        vd::et = 5;
        vd::elem_is.allocate(3);
        // The flag is bit number et of the element's mask, set on the top element. The shares of
        // the elements below hang on this flag too, as the end of the shares test shows.
        vd::elem_is(3) = 1 << 5;
        vd::ipm_et_id_elem.allocate(3);
        vd::ipm_et_id_elem.fill(1);
        vd::iprop.allocate(3);
        vd::iprop.fill(1);
        vd::rdf_et_el.allocate(3);
        vd::edf_et_el.allocate(3);
        vd::ecan_et.allocate(3);

        const int nz = 2;
        vd::nzones_etprop = nz;
        for (auto* a : {&vd::c1_et,         &vd::c2_et,         &vd::c3_et,     &vd::thwp_et,
                        &vd::thfc_et,       &vd::tho_et,        &vd::than_et,   &vd::phwp_et,
                        &vd::phfc_et,       &vd::pho_et,        &vd::phan_et,   &vd::the1_et,
                        &vd::the2_et,       &vd::phe1_et,       &vd::phe2_et,   &vd::surf_evap_percent_pet,
                        &vd::rootdepth,     &vd::root_depth_et, &vd::lrt_begin, &vd::lrt_harvest,
                        &vd::lrt_period,    &vd::lrinit,        &vd::lrmax,     &vd::lrrate,
                        &vd::evap_depth_et, &vd::zalai})
            a->allocate(nz);
        for (auto* a : {&vd::transpiration_sat, &vd::evaporation_sat, &vd::pet_from_cc, &vd::rootgrowth})
            a->allocate(nz);
        for (auto* a :
             {&vd::nlai_et, &vd::nmcc_et, &vd::nbcc_et, &vd::nrdtable, &vd::rootgrowth_case, &vd::rdf_type})
            a->allocate(nz);
        for (auto* a : {&vd::lai_et_time, &vd::lai_et, &vd::mcc_et_time, &vd::mcc_et, &vd::bcc_et_time,
                        &vd::bcc_et, &vd::rdtablex, &vd::rdtabley})
            a->allocate(4, nz);
        vd::rdf_func.allocate(nz);
        vd::rdf_tab.allocate(nz);
        vd::edf_func.allocate(nz);
        for (int z = 1; z <= nz; ++z) {
            vd::rdf_func(z).init(0);
            vd::edf_func(z).init(0);
        }
        vd::c1_et(1) = 0.5;
        vd::c2_et(1) = 0.2;
        vd::c3_et(1) = 1.0;
        vd::transpiration_sat(1) = 1;
        vd::thwp_et(1) = 0.2;
        vd::thfc_et(1) = 0.5;
        vd::tho_et(1) = 0.8;
        vd::than_et(1) = 0.95;
        vd::evaporation_sat(1) = 1;
        vd::the1_et(1) = 0.5;
        vd::the2_et(1) = 0.1;
        vd::surf_evap_percent_pet(1) = 1.0;
        vd::timevaryinglairaster = false;
        vd::pe_use_trans = false;
        vd::do_mass_balance = false;
        vd::tv_et_update = false;
        // Only the upper face carries area: four nodes of 0.25 make a face of 1, so a rate per
        // area times 0.25 is the rate expected at a node.
        for (int i = 5; i <= 8; ++i) aw(i) = 0.25;
    }

    // Nodal areas handed to the rate routines, indexed by local node.
    Vec8 aw;
};

TEST(EtLimitingTest, LeafAreaFactorIsCappedAndFloored) {
    EXPECT_DOUBLE_EQ(f1_et(0.5, 0.2, 3.0), 1.0);
    EXPECT_DOUBLE_EQ(f1_et(0.5, 0.2, 0.0), 0.2);
    EXPECT_DOUBLE_EQ(f1_et(0.5, 0.2, 1.0), 0.7);
    EXPECT_DOUBLE_EQ(f1_et(0.5, -0.6, 1.0), 0.0);
}

// The exponent c3 acts differently on the two limbs. With c3 = 2, water content 0.15 gives 1 -
// 0.5^2 = 0.75 on the rising limb, while 0.35 gives 0.5^2 = 0.25 on the falling one.
TEST(EtLimitingTest, MoistureFactorOfTranspiration) {
    struct Case {
        double c3, th, want;
    };
    // Limits wilting 0.1, field capacity 0.2, oxic 0.3, anoxic 0.4.
    const Case cases[] = {
        {1.0, 0.0, 0.0},   {1.0, 0.1, 0.0},  {1.0, 0.15, 0.5}, {1.0, 0.2, 1.0}, {1.0, 0.25, 1.0},
        {1.0, 0.3, 1.0},   {1.0, 0.35, 0.5}, {1.0, 0.4, 0.0},  {1.0, 0.5, 0.0}, {2.0, 0.15, 0.75},
        {2.0, 0.35, 0.25}, {2.0, 0.2, 1.0},  {2.0, 0.4, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(f2_et(0.1, 0.2, 0.3, 0.4, c.c3, c.th), c.want, 1e-12) << c.c3 << " " << c.th;
    // A negative water content ends the program rather than being taken as dry, even at -1e-9. The
    // death test runs the call in a child process, so the exit does not end the test run.
    EXPECT_EXIT(f2_et(0.1, 0.2, 0.3, 0.4, 1.0, -1e-9), ::testing::ExitedWithCode(1),
                "Evapotranspiration: variable thetaI < 0 in function f2.");
}

// Between its limits the factor is curved: 0.2 lies a quarter of the way from 0.1 to 0.5 and gives
// 2 * 0.25^2 = 0.125, not 0.25.
TEST(EtLimitingTest, MoistureFactorOfEvaporation) {
    struct Case {
        double e1, e2, th, want;
    };
    // Equal limits would divide by zero, so they are spread into a narrow ramp. Around 0.3 the
    // factor is 0.5 at the limit itself and already 0 or 1 at a distance of 1.1e-6. At a limit of
    // 1 the ramp lies wholly below it, which puts its middle at 0.9999995.
    const Case cases[] = {
        {0.3, 0.3, 0.3, 0.5}, {0.3, 0.3, 0.3000011, 1.0}, {0.3, 0.3, 0.2999989, 0.0}, {0.5, 0.1, 0.5, 1.0},
        {0.5, 0.1, 0.1, 0.0}, {0.5, 0.1, 0.3, 0.5},       {0.5, 0.1, 0.2, 0.125},     {0.5, 0.1, 0.9, 1.0},
        {0.5, 0.1, 0.0, 0.0}, {1.0, 1.0, 0.9999995, 0.5},  // widened only downwards past 1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(alphaistar_et(c.e1, c.e2, c.th), c.want, 1e-9) << c.e1 << " " << c.e2 << " " << c.th;
    // Only reversed limits, the upper one below the lower one, are an error; equal ones are
    // accepted above.
    EXPECT_EXIT(alphaistar_et(0.1, 0.2, 0.15), ::testing::ExitedWithCode(1),
                "Invalid evaporation limiting saturations: maximum \\(theta_e1\\) < minimum \\(theta_e2\\).");
}

TEST_F(EtColumn, CoefficientTablesBeforeOnAndAfterTheirTimes) {
    // Zone 1 leaf area: times 0, 10, 10, 20 with values 1, 3, 5, 2 (a step at t = 10).
    const double tt[] = {0, 10, 10, 20}, vv[] = {1, 3, 5, 2};
    // The other two tables are the same curve times 2 and times -1, stored for zone 2, so a
    // routine reading the wrong table or zone would give a different number.
    for (int j = 1; j <= 4; ++j) {
        vd::lai_et_time(j, 1) = tt[j - 1];
        vd::lai_et(j, 1) = vv[j - 1];
        vd::mcc_et_time(j, 2) = tt[j - 1];
        vd::mcc_et(j, 2) = 2 * vv[j - 1];
        vd::bcc_et_time(j, 2) = tt[j - 1];
        vd::bcc_et(j, 2) = -vv[j - 1];
    }
    vd::nlai_et(1) = 4;
    vd::nlai_et(2) = 1;
    vd::lai_et(1, 2) = 7.0;
    vd::nmcc_et(2) = vd::nbcc_et(2) = 4;
    struct Case {
        double t, want;
    };
    // Outside the table the end values hold. Inside it is linear: t = 15 gives 5 + (2 - 5) * 0.5 =
    // 3.5. At the doubled time 10 the later row wins, giving 5 and not 3.
    const Case cases[] = {{-1, 1}, {0, 1}, {5, 2}, {10, 5}, {15, 3.5}, {20, 2}, {30, 2}};
    rt::Array<double> out(2), mcc(2), bcc(2);
    for (const Case& c : cases) {
        vd::sim_time = c.t;
        compute_lai_et_time(2, out);
        compute_mcc_et_time(2, mcc);
        compute_bcc_et_time(2, bcc);
        EXPECT_DOUBLE_EQ(out(1), c.want) << c.t;
        EXPECT_DOUBLE_EQ(out(2), 7.0) << c.t;  // a single row holds at every time
        EXPECT_DOUBLE_EQ(mcc(2), 2 * c.want) << c.t;
        EXPECT_DOUBLE_EQ(bcc(2), -c.want) << c.t;
    }
}

TEST_F(EtColumn, RootDepthFixedTabledAndLogistic) {
    vd::rootgrowth(1) = 0;
    vd::root_depth_et(1) = 1.25;
    vd::rootgrowth(2) = 1;
    vd::rootgrowth_case(2) = 2;
    vd::lrt_period(2) = 10.0;
    vd::lrt_begin(2) = 2.0;
    vd::lrt_harvest(2) = 6.0;
    vd::lrinit(2) = 0.1;
    vd::lrmax(2) = 1.0;
    vd::lrrate(2) = 0.5;
    // Logistic growth from lrinit 0.1 towards lrmax 1: 0.9 is lrmax - lrinit and the numerator is
    // lrinit * lrmax. At tp = lrt_begin the exponential is 1 and the depth is 0.1.
    auto logistic = [](double tp) { return 0.1 / (0.1 + 0.9 * std::exp(-0.5 * (tp - 2.0))); };
    struct Case {
        double t, want;
    };
    // Time is folded into the 10-long period first, so 12 acts as 2 and 16 as 6. The depth is 0
    // before the start and after harvest; both end times still belong to the season, hence 6 grows
    // and 6.001 does not.
    const Case cases[] = {{1.0, 0.0},   {2.0, 0.1},  {4.0, logistic(4.0)}, {6.0, logistic(6.0)},
                          {6.001, 0.0}, {11.9, 0.0}, {12.0, 0.1},          {16.0, logistic(6.0)}};
    for (const Case& c : cases) {
        vd::sim_time = c.t;
        compute_rootdepth_et_time();
        EXPECT_DOUBLE_EQ(vd::rootdepth(1), 1.25) << c.t;
        EXPECT_NEAR(vd::rootdepth(2), c.want, 1e-14) << c.t;
    }
    // Case 1: the table rule; an unknown case keeps the depth.
    vd::rootgrowth_case(2) = 1;
    vd::nrdtable(2) = 2;
    vd::rdtablex(1, 2) = 0.0;
    vd::rdtablex(2, 2) = 4.0;
    vd::rdtabley(1, 2) = 0.2;
    vd::rdtabley(2, 2) = 1.0;
    // Linear in the table: 0.2 + (1.0 - 0.2) * 1 / 4 = 0.4.
    vd::sim_time = 1.0;
    compute_rootdepth_et_time();
    EXPECT_DOUBLE_EQ(vd::rootdepth(2), 0.4);
    vd::rootgrowth_case(2) = 3;
    // The time moves on as well, because the table would give 0.8 at 3; the unchanged 0.4 shows
    // that nothing was computed.
    vd::sim_time = 3.0;
    compute_rootdepth_et_time();
    EXPECT_DOUBLE_EQ(vd::rootdepth(2), 0.4);
}

TEST_F(EtColumn, ElementSharesAreAreasOverEachDepthRange) {
    // Uniform roots 1.5 deep: the top layer (depth 0..1) holds 2/3, the next 1/3, the bottom 0.
    vd::rootgrowth(1) = 1;
    vd::rootgrowth_case(1) = 0;
    vd::rootdepth(1) = 1.5;
    vd::rdf_type(1) = 1;
    // A stale value in each element shows that the routine writes all three, including the 0 below
    // the roots.
    vd::rdf_et_el.fill(9.0);
    global_eval_rdf_et_el();
    EXPECT_NEAR(vd::rdf_et_el(3), 2.0 / 3.0, 1e-14);
    EXPECT_NEAR(vd::rdf_et_el(2), 1.0 / 3.0, 1e-14);
    EXPECT_EQ(vd::rdf_et_el(1), 0.0);
    // A triangular table over a root depth of 2: 0.75 in the first metre, 0.25 in the second.
    vd::rdf_type(1) = 4;
    // The table runs over relative depth 0 to 1 with density 2 (1 - u). Its integral 2u - u^2 at u
    // = 0.5, one metre of the two, is 0.75.
    vd::rdf_tab(1).init(2, std::vector<double>{0.0, 1.0}, std::vector<double>{2.0, 0.0});
    vd::rootdepth(1) = 2.0;
    global_eval_rdf_et_el();
    EXPECT_NEAR(vd::rdf_et_el(3), 0.75, 1e-14);
    EXPECT_NEAR(vd::rdf_et_el(2), 0.25, 1e-14);
    EXPECT_EQ(vd::rdf_et_el(1), 0.0);
    // Fixed roots keep their shares unless the ET zones are being re-applied.
    vd::rootgrowth(1) = 0;
    // The depth is changed while the shares must not be; a recomputation would move the 0.75.
    vd::rootdepth(1) = 1.5;
    global_eval_rdf_et_el();
    EXPECT_NEAR(vd::rdf_et_el(3), 0.75, 1e-14);
    // With the update flag set, the same fixed-root zone is evaluated again, now with uniform
    // roots over 1.5, giving 1 / 1.5 at the top.
    vd::tv_et_update = true;
    vd::rdf_type(1) = 1;
    global_eval_rdf_et_el();
    EXPECT_NEAR(vd::rdf_et_el(3), 2.0 / 3.0, 1e-14);
    // Evaporation: the linear density 2 (1 - u) over 2 m: 0.75 and 0.25.
    vd::edf_func(1).init(1);
    vd::evap_depth_et(1) = 2.0;
    global_eval_edf_et_el();
    EXPECT_NEAR(vd::edf_et_el(3), 0.75, 1e-14);
    EXPECT_NEAR(vd::edf_et_el(2), 0.25, 1e-14);
    EXPECT_EQ(vd::edf_et_el(1), 0.0);
    // A column without ET gets 0 throughout.
    vd::elem_is(3) = 0;
    global_eval_rdf_et_el();
    global_eval_edf_et_el();
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(vd::rdf_et_el(e) + vd::edf_et_el(e), 0.0);
}

TEST_F(EtColumn, LeafAreaOfAnElement) {
    vd::zalai(1) = 2.5;
    vd::zalai(2) = 4.0;
    // Element 2 gets a zone number different from its column number, so that the lookup by zone
    // and the lookup by column return different values.
    vd::ipm_et_id_elem(2) = 2;
    EXPECT_EQ(getlaivalue(2), 4.0);
    EXPECT_EQ(getlaivalue(3), 2.5);
    vd::timevaryinglairaster = true;  // one value per surface element: column 1 here
    EXPECT_EQ(getlaivalue(2), 2.5);
}

TEST_F(EtColumn, TranspirationWithSaturationAndPressureHeadLimits) {
    vd::rdf_et_el(3) = 0.6;
    Vec8 sw, swp, t, tp, avail;
    for (int i = 5; i <= 8; ++i) {
        sw(i) = 0.35;   // water content 0.14 between wilting 0.08 and field capacity 0.2: f2 = 0.5
        swp(i) = 0.41;  // 0.164: f2 = 0.7
        avail(i) = 1.0;
    }
    compute_transpiration(3, 8, aw, 0.4f, sw, swp, 0.01, t, tp, avail, 1.0, 0.0, 0.0);
    // Taken from the same single-precision constant as the argument, so the expected factors
    // follow the porosity that the routine receives.
    const double por = 0.4f;
    // In saturations this is 1 - (0.5 - 0.35) / (0.5 - 0.2) = 0.5. The perturbed state gives 1 -
    // 0.09 / 0.3 = 0.7.
    const double f2 = 1.0 - (por * 0.5 - por * 0.35) / (por * 0.5 - por * 0.2);
    const double f2p = 1.0 - (por * 0.5 - por * 0.41) / (por * 0.5 - por * 0.2);
    for (int i = 5; i <= 8; ++i) {
        EXPECT_NEAR(t(i), f2 * 0.7 * 0.01 * 0.6 * 0.25, 1e-15);
        EXPECT_NEAR(tp(i), f2p * 0.7 * 0.01 * 0.6 * 0.25, 1e-15);
        // Only the unperturbed rate is taken from the open demand; the perturbed one leaves it
        // alone.
        EXPECT_NEAR(avail(i), 1.0 - t(i), 1e-15);
    }
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(t(i), 0.0);
    // The same limits as pressure heads of a pseudo-soil (S = 1 + h for -1 < h < 0), converted
    // with the element's material (2 here), not with the material numbered as the ET zone (1, a
    // pseudo-soil of another transition head); the zone's saturation fields stay as they are.
    vd::transpiration_sat(1) = 0;
    vd::thwp_et(1) = vd::thfc_et(1) = vd::tho_et(1) = vd::than_et(1) = -7.0;
    vd::mprops_unsat_type.allocate(2);
    vd::trans_press.allocate(2);
    vd::mprops_unsat_type(1) = vd::mprops_unsat_type(2) = 1;
    vd::trans_press(1) = -4.0;
    vd::trans_press(2) = -1.0;
    const int material = vd::iprop(3);
    vd::iprop(3) = 2;
    // With S = 1 + h these heads are the saturations 0.2, 0.5, 0.8 and 0.95 used above, so the
    // rates must agree. Material 1 would turn -0.8 into 1 - 0.8 / 4 = 0.8, and the soil at 0.35
    // would count as wilted.
    vd::phwp_et(1) = -0.8;
    vd::phfc_et(1) = -0.5;
    vd::pho_et(1) = -0.2;
    vd::phan_et(1) = -0.05;
    Vec8 t2, tp2;
    compute_transpiration(3, 8, aw, 0.4f, sw, swp, 0.01, t2, tp2, avail, 1.0, 0.0, 0.0);
    for (int i = 5; i <= 8; ++i) EXPECT_NEAR(t2(i), t(i), 1e-15);
    EXPECT_EQ(vd::thwp_et(1), -7.0);
    // In a balance pass no perturbed values.
    vd::do_mass_balance = true;
    compute_transpiration(3, 8, aw, 0.4f, sw, swp, 0.01, t2, tp2, avail, 1.0, 0.0, 0.0);
    EXPECT_EQ(tp2(5), 0.0);
    EXPECT_NEAR(t2(5), t(5), 1e-15);
    vd::iprop(3) = material;
}

TEST_F(EtColumn, DemandTakenAsSurfaceThenRootsThenSoilAndNeverAboveIt) {
    // Water standing (krel 1): surface evaporation (1 - F) PET capped at 20 % of PET.
    vd::obstsh.allocate(1);
    vd::rillsh.allocate(1);
    vd::iolf_id_elem.allocate(1);
    vd::iolf_id_elem.fill(1);
    vd::rillstoragebyelement = false;
    // The uncapped share (1 - 0.7) * PET = 0.003 exceeds the cap 0.2 * 0.01 = 0.002, so the cap
    // decides the result.
    vd::surf_evap_percent_pet(1) = 0.2;
    vd::rdf_et_el(3) = 1.0;
    vd::edf_et_el(3) = 1.0;
    const double pet = 0.01;
    Vec8 depth, depthp, avail, es, esp, krel, sw, swp, t, tp, e, ep;
    for (int i = 5; i <= 8; ++i) {
        depth(i) = 0.5;
        depthp(i) = 0.5;
        avail(i) = aw(i) * pet;
        sw(i) = swp(i) = 0.6;  // f2 = 1, alpha = 1
    }
    compute_evaporation_olf(3, 1, 4, aw, depth, depthp, pet, avail, es, esp, 1.0, 0.0, 0.0, krel);
    EXPECT_NEAR(es(5), 0.25 * pet * 0.2, 1e-16);
    EXPECT_EQ(krel(5), 1.0);
    EXPECT_NEAR(avail(5), 0.25 * pet * 0.8, 1e-16);
    // The roots ask for 0.00175 per node and 0.002 is still open, so nothing is clipped yet.
    compute_transpiration(3, 8, aw, 0.4f, sw, swp, pet, t, tp, avail, 1.0, 0.0, 0.0);
    EXPECT_NEAR(t(5), 0.7 * pet * 0.25, 1e-16);
    compute_evaporation(3, 8, aw, 0.4f, sw, swp, pet, e, ep, avail, 1.0, 0.0, 0.0, 0.0, krel);
    EXPECT_EQ(e(5), 0.0);  // standing water suppresses soil evaporation
    // Dry surface and roots taking more than the open demand: clipped to it, then nothing left.
    for (int i = 5; i <= 8; ++i) {
        depth(i) = depthp(i) = 0.0;
        avail(i) = aw(i) * pet;
    }
    // A root share of 2 is no real share; it lifts the request to 2 * 0.7 * 0.0025 = 0.0035 per
    // node, above the open 0.0025.
    vd::rdf_et_el(3) = 2.0;
    compute_evaporation_olf(3, 1, 4, aw, depth, depthp, pet, avail, es, esp, 1.0, 0.0, 0.0, krel);
    EXPECT_EQ(es(5), 0.0);
    compute_transpiration(3, 8, aw, 0.4f, sw, swp, pet, t, tp, avail, 1.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(t(5), aw(5) * pet);
    EXPECT_DOUBLE_EQ(tp(5), aw(5) * pet);
    EXPECT_EQ(avail(5), 0.0);
    compute_evaporation(3, 8, aw, 0.4f, sw, swp, pet, e, ep, avail, 1.0, 0.0, 0.0, 0.0, krel);
    EXPECT_EQ(e(5), 0.0);
    // Soil evaporation of a dry surface with room left: (1 - F) PET.
    vd::rdf_et_el(3) = 0.0;
    // krel is still the dry value from the last surface call, which this step depends on. The 20 %
    // cap does not apply to soil evaporation: the full 0.3 * PET is taken.
    for (int i = 5; i <= 8; ++i) avail(i) = aw(i) * pet;
    compute_evaporation(3, 8, aw, 0.4f, sw, swp, pet, e, ep, avail, 1.0, 0.0, 0.0, 0.0, krel);
    EXPECT_NEAR(e(5), 0.3 * pet * 0.25, 1e-16);
    EXPECT_NEAR(avail(5), 0.7 * pet * 0.25, 1e-16);
    // Canopy evaporation above PET: nothing anywhere.
    vd::ecan_et(3) = 0.02;
    vd::rdf_et_el(3) = 1.0;
    for (int i = 5; i <= 8; ++i) {
        avail(i) = 1.0;
        depth(i) = 0.5;
    }
    compute_evaporation_olf(3, 1, 4, aw, depth, depthp, pet, avail, es, esp, 1.0, 0.0, 0.0, krel);
    compute_transpiration(3, 8, aw, 0.4f, sw, swp, pet, t, tp, avail, 1.0, 0.0, 0.0);
    // Cleared because the surface call had standing water; otherwise a zero soil rate could come
    // from krel rather than from the canopy.
    krel.fill(0.0);
    compute_evaporation(3, 8, aw, 0.4f, sw, swp, pet, e, ep, avail, 1.0, 0.0, 0.0, 0.0, krel);
    EXPECT_EQ(es(5) + t(5) + e(5), 0.0);
    EXPECT_EQ(avail(5), 1.0);
}

// With crop coefficients the leaf-area factor 0.7 drops out: roots take the second coefficient,
// 0.9 * PET, and soil takes the difference, 1.2 - 0.9 = 0.3 of PET.
TEST_F(EtColumn, ReferenceRateSplitByCropCoefficients) {
    vd::pet_from_cc(1) = 1;
    vd::rdf_et_el(3) = 1.0;
    vd::edf_et_el(3) = 1.0;
    Vec8 sw, swp, t, tp, e, ep, avail, krel;
    for (int i = 5; i <= 8; ++i) {
        sw(i) = swp(i) = 0.6;
        avail(i) = 1.0;
    }
    compute_transpiration(3, 8, aw, 0.4f, sw, swp, 0.01, t, tp, avail, 1.0, 1.2, 0.9);
    compute_evaporation(3, 8, aw, 0.4f, sw, swp, 0.01, e, ep, avail, 1.0, 0.0, 1.2, 0.9, krel);
    EXPECT_NEAR(t(5), 0.9 * 0.01 * 0.25, 1e-16);
    EXPECT_NEAR(e(5), (1.2 - 0.9) * 0.01 * 0.25, 1e-16);
}

TEST_F(EtColumn, EvaporationAfterTranspirationUsesTheRatePerArea) {
    vd::pe_use_trans = true;
    vd::edf_et_el(3) = 1.0;
    Vec8 sw, swp, e, ep, avail, krel;
    for (int i = 5; i <= 8; ++i) {
        sw(i) = swp(i) = 0.6;
        avail(i) = 1.0;
        krel(i) = 1.0;  // no (1 - krel) factor in this form
    }
    // 0.004 volume rate over a face of area 1 leaves 0.006 of a PET of 0.01.
    compute_evaporation(3, 8, aw, 0.4f, sw, swp, 0.01, e, ep, avail, 1.0, 0.004, 0.0, 0.0, krel);
    // Neither the leaf-area split nor krel enters here; with krel at 1 the usual form would give
    // 0.
    EXPECT_NEAR(e(5), 0.006 * 0.25, 1e-16);
}

}  // namespace
}  // namespace tnw
