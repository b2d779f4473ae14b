// Nodal nonlinear terms, pair weighting, thresholds, heat capacity, the dual interface, wall
// leakage and the edge cases of the 3-D element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "element_fixture.h"
#include "support/tempdir.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/dual_wall_exchange.h"
#include "velmora/flow/nodal_nonlinear_terms.h"
#include "velmora/flow/pair_weighting.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/setup/tetra_split.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
using tnw::IVec8;
using tnw::Vec8;
using ts::Grid;

TEST(NodalNonlinearTerms, PseudoSoilBoundedIceAndBalancePass) {
    ts::block_grid(Grid{1, 1, 1});
    ts::element_model();
    vd::mprops_unsat_type(1) = 1;
    vd::trans_press(1) = -1.0;
    IVec8 nodes;
    Vec8 h, hold, hp, so, s, kr, sp, krp, ice, iceo;
    for (int k = 1; k <= 8; ++k) nodes(k) = k;
    h(1) = -0.9995;
    h(2) = -0.5;
    h(3) = 0.2;
    h(4) = -3.0;
    for (int k = 1; k <= 8; ++k) hold(k) = h(k), hp(k) = h(k) + 1e-3;
    ice.fill(7.0);
    iceo.fill(7.0);
    vd::freezing_thawing = false;
    tnw::compute_nlterms(h, so, s, kr, 1, 8, nodes, hold, hp, sp, krp, ice, iceo);
    EXPECT_EQ(s(1), 0.001);  // bounded here, 0.0005 in sw_from_pw
    EXPECT_NEAR(tnw::sw_from_pw(1, -0.9995), 0.0005, 1e-12);
    EXPECT_DOUBLE_EQ(s(2), 0.5);
    EXPECT_EQ(s(3), 1.0);
    EXPECT_EQ(s(4), 0.001);
    EXPECT_EQ(kr(2), s(2));
    EXPECT_DOUBLE_EQ(sp(2), 1.0 - (-0.499) / -1.0);
    EXPECT_EQ(ice(1), 7.0);  // freezing off: ice untouched
    // Balance pass: no perturbed values.
    vd::do_mass_balance = true;
    sp.fill(-5.0);
    krp.fill(-5.0);
    tnw::compute_nlterms(h, so, s, kr, 1, 8, nodes, hold, hp, sp, krp, ice, iceo);
    EXPECT_EQ(sp(2), -5.0);
    EXPECT_EQ(krp(2), -5.0);
    vd::do_mass_balance = false;
    // Functions: positive head gives 1 and 1; freezing takes the ice fraction out of both states.
    vd::mprops_unsat_type(1) = 3;
    vd::freezing_thawing = true;
    ts::sized(vd::nodal_ice_sat, 8, 0.25);
    ts::sized(vd::nodal_ice_sat_old, 8, 0.5);
    tnw::compute_nlterms(h, so, s, kr, 1, 8, nodes, hold, hp, sp, krp, ice, iceo);
    EXPECT_EQ(ice(3), 0.25);
    EXPECT_EQ(s(3), 0.75);
    EXPECT_EQ(kr(3), tnw::relative_perm(0.75, 0.1, 0.9, vd::gamma(1), 1.0, 0.5, 0, 1e-9));
    const double total = tnw::sw_from_pw(1, h(2));
    EXPECT_DOUBLE_EQ(s(2), 0.75 * total);
    EXPECT_DOUBLE_EQ(so(2), 0.5 * total);
    EXPECT_DOUBLE_EQ(sp(2), tnw::sw_from_pw(1, hp(2)) - ice(2));
    vd::freezing_thawing = false;
}

TEST(NodalNonlinearTerms, DualFreezingIceIsBoundedAndNotStored) {
    ts::block_grid(Grid{1, 1, 1});
    ts::element_model();
    vd::freezing_thawing = vd::dual_continuum = vd::dual_freezing_by_pm_temperature = true;
    vd::processing_3d = 3;
    vd::link_pm2d.allocate(8);
    for (int k = 1; k <= 8; ++k) vd::link_pm2d(k) = 8 + k;
    ts::sized(vd::nodal_ice_sat_dual_old, 8, 0.0);
    ts::sized(vd::nodal_ice_sat_dual, 8, -1.0);
    ts::sized(vd::temperature_pm, 8, 0.0);
    vd::ctrans_freeze = 1.0;
    vd::delta = 1.0;
    vd::nodal_ice_sat_dual_old(1) = 0.99;  // capped at 0.95
    vd::nodal_ice_sat_dual_old(2) = 0.99;
    vd::nodal_ice_sat_dual_old(3) = 0.3;
    vd::temperature_pm(3) = 0.5;  // thaw beyond the old ice: none left
    IVec8 nodes;
    Vec8 h, hold, hp, so, s, kr, sp, krp, ice, iceo;
    for (int k = 1; k <= 8; ++k) nodes(k) = k, h(k) = k == 2 ? -3.0 : 0.5, hold(k) = h(k), hp(k) = h(k);
    tnw::compute_nlterms(h, so, s, kr, 1, 8, nodes, hold, hp, sp, krp, ice, iceo);
    EXPECT_EQ(ice(1), 0.95);
    const double s2 = tnw::sw_from_pw(1, -3.0);
    EXPECT_DOUBLE_EQ(ice(2), s2);  // never more than the water present
    EXPECT_EQ(ice(3), 0.0);
    EXPECT_EQ(iceo(1), 0.99);
    EXPECT_DOUBLE_EQ(s(1), 1.0 - 0.95);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(vd::nodal_ice_sat_dual(k), -1.0);
    vd::freezing_thawing = vd::dual_continuum = vd::dual_freezing_by_pm_temperature = false;
    vd::processing_3d = 1;
}

// The 3-D pass hands its elements terms evaluated once per unknown: an element takes the stored
// values of the unknowns held for its zone and computes the others, and its system is the same to
// the last bit as when it computes all of them itself (pseudo-soil and van Genuchten, assembly and
// balance mode, an unknown held for another zone and one held for none).
TEST(NodalNonlinearTerms, TermsHeldPerUnknownGiveTheElementsOwnSystem) {
    ts::block_grid(Grid{1, 1, 1, 1.0, 1.2, 0.8});
    ts::element_model(2);
    vd::saturated = false;
    vd::upstream = true;
    vd::stor(1) = 1e-3;
    vd::delta = 0.5;
    vd::freezing_thawing = false;
    for (int k = 1; k <= 8; ++k) {
        vd::hnew(k) = -0.9 + 0.23 * k - 0.11 * (k % 3);  // both sides of zero
        vd::hold(k) = vd::hnew(k) - 0.07;
    }
    vd::ic(2) = 1;  // a balance consumer: the balance call forms the element system too
    std::vector<int> zone(9, 1);
    zone[3] = 2;
    zone[6] = 0;
    std::vector<tnw::UnknownTerms> terms(9);
    for (int relation : {1, 3}) {
        for (bool balance : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "law " << relation << (balance ? ", balance" : ""));
            vd::mprops_unsat_type(1) = relation;
            vd::mprops_unsat_type(2) = relation;
            vd::alpha(2) = 4.0;
            vd::do_mass_balance = balance;
            for (int u = 1; u <= 8; ++u)
                if (zone[u] != 0) tnw::unknown_nlterms(zone[u], u, terms[u]);
            const ts::ElementCall own = ts::run_element(1);
            const tnw::UnknownTermsTable table{zone.data(), terms.data()};
            tnw::unknown_terms_table = &table;
            const ts::ElementCall held = ts::run_element(1);
            tnw::unknown_terms_table = nullptr;
            for (int i = 0; i < 64; ++i) EXPECT_EQ(own.a.v[i], held.a.v[i]) << i;
            for (int i = 1; i <= 8; ++i) {
                EXPECT_EQ(own.b(i), held.b(i)) << i;
                EXPECT_EQ(own.diag(i), held.diag(i)) << i;
                EXPECT_EQ(own.storage(i), held.storage(i)) << i;
                EXPECT_EQ(own.volume(i), held.volume(i)) << i;
            }
        }
    }
    vd::do_mass_balance = false;
}

TEST(PairWeighting, UpstreamCentralThresholdsAndHeatCapacity) {
    ts::block_grid(Grid{1, 1, 1});
    ts::element_model();
    Vec8 h, zt, kr;
    tnw::IMat8 up;
    tnw::Mat8 krw;
    for (int k = 1; k <= 8; ++k) h(k) = -1.0, kr(k) = 0.5;
    h(2) = -0.5;
    kr(2) = 0.9;
    kr(3) = 0.0;
    vd::upstream = true;
    tnw::weighting_krw(h, zt, up, krw, kr, 8);
    EXPECT_EQ(up(1, 4), 1);  // tie: each end is its own upstream node
    EXPECT_EQ(up(4, 1), 4);
    EXPECT_EQ(up(1, 2), 2);
    EXPECT_EQ(up(2, 1), 2);
    EXPECT_EQ(krw(1, 2), 0.9);
    EXPECT_EQ(krw(2, 3), 0.9);  // upstream value without harmonic averaging
    vd::uwharmonic = true;
    vd::upwfactor = 0.3;
    tnw::weighting_krw(h, zt, up, krw, kr, 8);
    EXPECT_EQ(krw(2, 3), 0.0);
    EXPECT_DOUBLE_EQ(krw(1, 2), 0.9 * 0.5 / (0.7 * 0.9 + 0.3 * 0.5));
    vd::uwharmonic = false;
    vd::upstream = false;
    tnw::weighting_krw(h, zt, up, krw, kr, 8);
    EXPECT_EQ(krw(1, 4), 0.5);
    EXPECT_EQ(krw(1, 3), 0.0);
    EXPECT_EQ(up(1, 2), 0);
    // Thresholds: equal to the total is kept; above it the parts within their limits are summed.
    ts::sized(vd::inflcoeffindptr, 1, 1);
    vd::inflcoeffthreshold.allocate(7, 1);
    const double t[7] = {-0.5, -0.1, -0.3, -0.3, 0, 0, 0};
    for (int r = 1; r <= 7; ++r) vd::inflcoeffthreshold(r, 1) = t[r - 1];
    EXPECT_EQ(tnw::influencecoeffwiththreshold(-0.5, 1, false, 0.5, -0.2, -0.2, -0.1, 0, 0, 0), -0.5);
    EXPECT_DOUBLE_EQ(tnw::influencecoeffwiththreshold(-0.4, 1, false, 0.5, -0.2, -0.4, -0.3, 0, 0, 0),
                     0.5 * -0.2 + 0.5 * -0.4 + 0.5 * -0.3);
    EXPECT_DOUBLE_EQ(tnw::influencecoeffwiththreshold(-0.4, 1, true, 0.5, -0.05, -0.4, -0.3, 0, 0, 0),
                     0.5 * -0.4 - 0.3);
    // Heat capacity: table zones only, held at the ends.
    vd::mprops_unsat_type(1) = 2;
    ts::sized(vd::ntctab_size, 1, 2);
    vd::tctab_te.allocate(2, 1);
    vd::tctab_hc.allocate(2, 1);
    vd::tctab_te(1, 1) = -2.0, vd::tctab_te(2, 1) = 0.0;
    vd::tctab_hc(1, 1) = 0.4, vd::tctab_hc(2, 1) = 1.0;
    IVec8 u;
    Vec8 wo, w;
    for (int k = 1; k <= 8; ++k) u(k) = k, wo(k) = w(k) = 1.0;
    h(1) = -5.0;
    vd::hold(1) = -1.0;
    tnw::compute_heat_capacity(h, u, wo, w, 1, 8);
    EXPECT_EQ(w(1), 0.4);
    EXPECT_DOUBLE_EQ(wo(1), 0.7);
    vd::mprops_unsat_type(1) = 3;
    w.fill(1.0);
    tnw::compute_heat_capacity(h, u, wo, w, 1, 8);
    EXPECT_EQ(w(1), 1.0);
}

TEST(DualInterface, KindsAndFreezingFactor) {
    ts::block_grid(Grid{1, 1, 1});
    ts::element_model();
    ts::sized(vd::dprops_int_unsat_type, 3, 1);
    vd::dprops_int_unsat_type(2) = 2;
    vd::dprops_int_unsat_type(3) = 3;
    ts::sized(vd::trans_pressint, 3, -2.0);
    ts::sized(vd::npstab_sizeint, 3, 2);
    ts::sized(vd::nsktab_sizeint, 3, 2);
    for (auto* a : {&vd::pstab_pwint, &vd::pstab_swint, &vd::sktab_swint, &vd::sktab_krwint})
        a->allocate(2, 3);
    vd::pstab_pwint(1, 2) = -1, vd::pstab_pwint(2, 2) = 0;
    vd::pstab_swint(1, 2) = 0.2, vd::pstab_swint(2, 2) = 1;
    vd::sktab_swint(1, 2) = 0.2, vd::sktab_swint(2, 2) = 1;
    vd::sktab_krwint(1, 2) = 0.0, vd::sktab_krwint(2, 2) = 0.8;
    ts::sized(vd::aentryint, 3, 0.0);
    ts::sized(vd::swrint, 3, 0.1);
    ts::sized(vd::swrminint, 3, 0.9);
    ts::sized(vd::alphaint, 3, 1.0);
    ts::sized(vd::betaint, 3, 2.0);
    ts::sized(vd::gammaint, 3, 0.5);
    ts::sized(vd::expnint, 3, 1.0);
    ts::sized(vd::pore_connectint, 3, 0.5);
    ts::sized(vd::unsat_functypeint, 3, 0);
    ts::sized(vd::krwminint, 3, 1e-9);
    vd::freezing_thawing = false;
    EXPECT_EQ(tnw::dual_int_rk(1, 0.0, 0, 1), 1.0);
    EXPECT_EQ(tnw::dual_int_rk(1, -2.0, 0, 1), vd::pseudo_soil_min_sat);
    EXPECT_NEAR(tnw::dual_int_rk(1, -1.9999, 0, 1), 5e-5, 1e-12);
    EXPECT_DOUBLE_EQ(tnw::dual_int_rk(2, -0.5, 0, 1), 0.4);
    double s = 0, kr = 0;
    tnw::unsat_function(-0.7, s, kr, 0.0, 0.1, 0.9, 1.0, 2.0, 0.5, 1.0, 0.5, 0, 1e-9);
    EXPECT_EQ(tnw::dual_int_rk(3, -0.7, 0, 1), kr);
    // Freezing: the liquid share of the dual node's water; fewer dual nodes than porous-medium nodes.
    vd::freezing_thawing = vd::dual_freezing_by_pm_temperature = true;
    vd::no_freezing_dual = false;
    vd::link_pm2d.allocate(8);
    vd::link_pm2d.fill(0);
    vd::link_pm2d(7) = 9;
    vd::link_pm2d(8) = 10;
    ts::sized(vd::satpmd_nod, 2, 0.5);
    ts::sized(vd::nodal_ice_sat_dual, 2, 0.2);
    EXPECT_DOUBLE_EQ(tnw::dual_int_rk(1, 0.0, 0.1, 7), 0.6);  // (0.5 - 0.2) / 0.5 below 1 - 0.1
    EXPECT_DOUBLE_EQ(tnw::dual_int_rk(1, 0.0, 0.7, 8), 0.3);  // 1 - x is smaller
    vd::satpmd_nod(2) = 1e-8;
    vd::nodal_ice_sat_dual(2) = 0.0;
    EXPECT_NEAR(tnw::dual_int_rk(1, 0.0, 0.0, 8), 0.01, 1e-15);  // sd over the 1e-6 floor
    vd::nodal_ice_sat_dual(2) = 0.5;
    EXPECT_EQ(tnw::dual_int_rk(1, 0.0, 0.0, 8), 1e-6);
    vd::freezing_thawing = vd::dual_freezing_by_pm_temperature = false;
}

// A block whose local nodes 3 and 4 carry the wall duplicates 9 and 10 of nodes 3 and 4.
void wall_model() {
    ts::block_grid(Grid{1, 1, 1, 1.0, 2.0, 1.0});
    ts::element_model(1, 10);
    vd::cutoffwallpm = vd::usewallleakage = true;
    vd::wallnodestartpm = 9;
    vd::wallnodeendpm = 10;
    ts::sized(vd::linkwallnodepm, 2, 3);
    vd::linkwallnodepm(2) = 4;
    ts::sized(vd::wallssa, 2, 0.5);
    vd::wallssa(2) = 0.25;
    ts::sized(vd::wallk, 1, 2e-3);
    ts::sized(vd::wallthickness, 1, 0.1);
    ts::sized(vd::wallpstabsize, 1, 3);
    ts::sized(vd::wallsktabsize, 1, 3);
    for (auto* a : {&vd::wallpstabp, &vd::wallpstabs, &vd::wallsktabs, &vd::wallsktabk}) a->allocate(3, 1);
    const double p[3] = {-2, -1, 0}, s[3] = {0.2, 0.5, 1}, k[3] = {0.01, 0.2, 1};
    for (int i = 1; i <= 3; ++i) {
        vd::wallpstabp(i, 1) = p[i - 1];
        vd::wallpstabs(i, 1) = s[i - 1];
        vd::wallsktabs(i, 1) = s[i - 1];
        vd::wallsktabk(i, 1) = k[i - 1];
    }
}

double wall_kr(double h) {
    const double s = h >= 0 ? 1.0 : h <= -2 ? 0.2 : h < -1 ? 0.2 + 0.3 * (h + 2) : 0.5 + 0.5 * (h + 1);
    return s <= 0.5 ? 0.01 + (s - 0.2) / 0.3 * 0.19 : 0.2 + (s - 0.5) / 0.5 * 0.8;
}

TEST(WallLeakage, ConductanceUpstreamFluxAndDerivatives) {
    wall_model();
    IVec8 u;
    for (int k = 1; k <= 8; ++k) u(k) = k;
    u(3) = 9;
    u(4) = 10;
    Vec8 c, q;
    tnw::Mat8x2 dq;
    const double v = 2.0, c3 = 0.5 * 2e-3 * (v / 8) / 0.1, c4 = 0.25 * 2e-3 * (v / 8) / 0.1;
    // Saturated: conductances only.
    vd::saturated = true;
    tnw::wallleakagepm(1, 8, u, v, c, q, dq);
    EXPECT_DOUBLE_EQ(c(3), c3);
    EXPECT_DOUBLE_EQ(c(4), c4);
    for (int k : {1, 2, 5, 6, 7, 8}) EXPECT_EQ(c(k), 0.0);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(q(k), 0.0);
        EXPECT_EQ(dq(k, 1), 0.0);
        EXPECT_EQ(dq(k, 2), 0.0);
    }
    // Unsaturated: wall head -1.3 against -0.4 (node 3's side upstream) and equal heads at node 4.
    vd::saturated = false;
    vd::hnew(9) = -1.3;
    vd::hnew(3) = -0.4;
    vd::hnew(10) = -0.8;
    vd::hnew(4) = -0.8;
    vd::do_mass_balance = true;
    tnw::wallleakagepm(1, 8, u, v, c, q, dq);
    EXPECT_NEAR(c(3), c3 * wall_kr(-0.4), 1e-15);
    EXPECT_NEAR(c(4), c4 * wall_kr(-0.8), 1e-15);
    vd::do_mass_balance = false;
    double prev[2] = {0, 0};  // mismatches of the previous increment
    for (double eps : {1e-4, 5e-5}) {
        vd::epsilon = eps;
        vd::epsinv = 1 / eps;
        tnw::wallleakagepm(1, 8, u, v, c, q, dq);
        EXPECT_NEAR(q(3), c3 * wall_kr(-0.4) * 0.9, 1e-15);
        EXPECT_EQ(q(4), 0.0);
        // Derivatives against central differences with the upstream choice held.
        auto flux = [&](int unk, double dh) {
            const double keep = vd::hnew(unk);
            vd::hnew(unk) = keep + dh;
            Vec8 c2, q2;
            tnw::Mat8x2 d2;
            tnw::wallleakagepm(1, 8, u, v, c2, q2, d2);
            vd::hnew(unk) = keep;
            return q2(3);
        };
        const double d = 1e-7;
        const double cdw = -(flux(9, d) - flux(9, -d)) / (2 * d), cdp = -(flux(3, d) - flux(3, -d)) / (2 * d);
        const double m[2] = {std::fabs(dq(3, 1) - cdw), std::fabs(dq(3, 2) - cdp)};
        EXPECT_NEAR(dq(3, 1), cdw, 1e-6);
        EXPECT_NEAR(dq(3, 2), cdp, 1e-3 * std::fabs(cdp));
        if (prev[1] > 0) {
            EXPECT_NEAR(m[1] / prev[1], 0.5, 0.08);
        }
        EXPECT_LT(m[0], 1e-9);
        prev[1] = m[1];
        // Equal heads: the wall node is upstream, so only its own raise changes kr.
        EXPECT_NEAR(dq(4, 1), c4 * wall_kr(-0.8 + eps), 1e-12);
        EXPECT_NEAR(dq(4, 2), -c4 * wall_kr(-0.8), 1e-12);
    }
    // An element without duplicates: all zeros.
    for (int k = 1; k <= 8; ++k) u(k) = k;
    tnw::wallleakagepm(1, 8, u, v, c, q, dq);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(c(k), 0.0);
        EXPECT_EQ(q(k), 0.0);
    }
    vd::cutoffwallpm = vd::usewallleakage = false;
}

TEST(Element3dEdgeCases, SteadyStateRemNegCAndBalanceWithoutConsumers) {
    ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 0.25});
    ts::element_model();
    vd::stor(1) = 1e-2;
    vd::saturated = false;
    for (int k = 1; k <= 8; ++k) vd::hnew(k) = -0.5 - 0.1 * k, vd::hold(k) = vd::hnew(k) + 0.2;
    // Steady state: no storage.
    vd::steady_state = true;
    ts::ElementCall c = ts::run_element(1);
    EXPECT_EQ(c.vdt, 0.0);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(c.diag(k), 0.0);
    vd::steady_state = false;
    // A flat block has positive edge couplings; with rem_neg_c it takes the two-point form, whose
    // edges couple negatively and whose diagonal pairs carry nothing.
    vd::saturated = true;
    c = ts::run_element(1);
    EXPECT_GT(c.a(1, 2), 0.0);
    vd::rem_neg_c = true;
    c = ts::run_element(1);
    EXPECT_LT(c.a(1, 2), 0.0);
    EXPECT_EQ(c.a(1, 3), 0.0);
    EXPECT_LT(c.a(1, 5), 0.0);
    vd::rem_neg_c = false;
    // Balance call without consumers: storage and volumes, A and b cleared.
    vd::saturated = false;
    vd::do_mass_balance = true;
    c = ts::run_element(1);
    const double pv = 0.25 * 0.25 / 8;
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(c.b(i), 0.0);
        for (int j = 1; j <= 8; ++j) EXPECT_EQ(c.a(i, j), 0.0);
        const int g = c.nodes(i);
        const double s = tnw::sw_from_pw(1, vd::hnew(g)), so = tnw::sw_from_pw(1, vd::hold(g));
        EXPECT_NEAR(c.volume(i), s * pv, 1e-15);
        EXPECT_NEAR(c.storage(i), s * c.vdt * 1e-2 * -0.2 + (s - so) * c.vdt * 0.25, 1e-15);
    }
    // Under freezing the balance counts ice and water together: the same volumes.
    vd::freezing_thawing = true;
    ts::sized(vd::nodal_ice_sat, 8, 0.3);
    ts::sized(vd::nodal_ice_sat_old, 8, 0.3);
    const ts::ElementCall frozen = ts::run_element(1);
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(frozen.volume(i), c.volume(i), 1e-15);
    vd::freezing_thawing = false;
    // A first-type node makes the element form its system.
    vd::ic(3) = 1;
    c = ts::run_element(1);
    EXPECT_NE(c.a(1, 1), 0.0);
    vd::do_mass_balance = false;
}

// Removing positive couplings leaves none, and the element carries the flows of linear head fields
// along each axis as its consistent form does: a brick ten times longer along z than across, a
// flat one, a tall prism (each with positive pairs) and a cube (none beyond round-off). Dropping
// the positive pairs alone makes the long brick's conductance along z some 45 times larger.
TEST(Element3dEdgeCases, RemovedPositiveCouplingsKeepTheFlowsOfLinearHeads) {
    struct Row {
        const char* what;
        bool prism;
        Grid g;
    };
    const Row rows[] = {{"brick 0.05 x 0.05 x 0.5", false, Grid{1, 1, 1, 0.05, 0.05, 0.5}},
                        {"brick 1 x 1 x 0.25", false, Grid{1, 1, 1, 1.0, 1.0, 0.25}},
                        {"prism 0.05 x 0.05 x 0.5", true, Grid{1, 1, 1, 0.05, 0.05, 0.5}},
                        {"cube", false, Grid{1, 1, 1, 1.0, 1.0, 1.0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.prism ? ts::prism_grid(r.g) : ts::block_grid(r.g);
        ts::element_model();
        vd::kxx(1) = 2.0, vd::kzz(1) = 0.5;
        for (int axis = 0; axis < 3; ++axis) {
            const tnw::rt::Array<double>& at = axis == 0 ? vd::x : axis == 1 ? vd::y : vd::z;
            for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = 3.0 * at(k);
            vd::rem_neg_c = false;
            const ts::ElementCall consistent = ts::run_element(1);
            vd::rem_neg_c = true;
            const ts::ElementCall cut = ts::run_element(1);
            vd::rem_neg_c = false;
            double scale = 0.0;
            for (int i = 1; i <= cut.n; ++i) scale = std::max(scale, std::fabs(consistent.a(i, i)));
            for (int i = 1; i <= cut.n; ++i) {
                double q = 0.0, q0 = 0.0;
                for (int j = 1; j <= cut.n; ++j) {
                    q += cut.a(i, j) * vd::hnew(cut.unk(j));
                    q0 += consistent.a(i, j) * vd::hnew(consistent.unk(j));
                    if (j != i) {
                        EXPECT_LE(cut.a(i, j), 0.0) << "pair " << i << ", " << j;
                    }
                }
                EXPECT_NEAR(q, q0, 1e-12 * scale) << "axis " << axis << ", node " << i;
            }
        }
    }
}

TEST(Element3dEdgeCases, AxisymmetricStorageScalesWithConductances) {
    ts::block_grid(Grid{1, 1, 1});
    for (int k = 1; k <= vd::nn; ++k) vd::x(k) += 1.0;  // radius 1 to 2
    ts::element_model();
    vd::saturated = false;
    for (int k = 1; k <= 8; ++k) vd::hnew(k) = -0.6, vd::hold(k) = -0.5;
    vd::do_mass_balance = true;
    vd::n_flow_check = true;
    ts::sized(vd::n_vol, 8, 0.0);
    const ts::ElementCall flat = ts::run_element(1);
    vd::axisym = true;
    ts::sized(vd::n_vol, 8, 0.0);
    const ts::ElementCall ax = ts::run_element(1);
    const double g2 = 2 * (2 * std::numbers::pi * 1.5);
    EXPECT_NEAR(ax.vdt, g2 * flat.vdt, 1e-12);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_NEAR(ax.volume(i), g2 * flat.volume(i), 1e-12);
        EXPECT_NEAR(ax.storage(i), g2 * flat.storage(i), 1e-12);
        EXPECT_NEAR(vd::n_vol(i), g2 * 0.25 / 8, 1e-12);
    }
    // An element centred on the axis: no conductance and no storage.
    for (int k = 1; k <= vd::nn; ++k) vd::x(k) -= 1.5;
    vd::do_mass_balance = false;
    vd::saturated = true;
    const ts::ElementCall axis = ts::run_element(1);
    EXPECT_EQ(axis.vdt, 0.0);
    EXPECT_EQ(axis.a(1, 1), 0.0);
    vd::axisym = vd::n_flow_check = false;
}

TEST(Element3dEdgeCases, DualConductanceViscosityAndParentIndexedProperties) {
    ts::TempDir dir;
    ts::block_grid(Grid{1, 1, 1});
    vd::dual_continuum = true;
    ts::element_model(1, 16);
    ts::sized(vd::iprop_dual, 1, 1);
    ts::sized(vd::flexch, 1, 0.5);
    ts::sized(vd::kkint, 1, 2.0);
    vd::density = true;
    vd::const_visc = false;
    vd::rho = 1000;
    vd::visc = 1e-3;
    vd::irelconc = 0;
    ts::sized(vd::rhof, 16, 1000.0);
    ts::sized(vd::viscf, 16, 2e-3);
    vd::viscf(9) = 4e-3;  // dual partner of node 1
    ts::ElementCall c = ts::run_element(1);
    EXPECT_DOUBLE_EQ(c.dualc(1), 1.0 / 8 * 0.5 * 2.0 * 1e-3 / (0.5 * (2e-3 + 4e-3)));
    EXPECT_DOUBLE_EQ(c.dualc(2), 1.0 / 8 * 0.5 * 2.0 * 1e-3 / 2e-3);
    // Saturated: no interface relative permeability, no Newton flux or derivatives.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(c.dualq(i), 0.0);
        EXPECT_EQ(c.dualdq(i, 1), 0.0);
        EXPECT_EQ(c.dualdq(i, 2), 0.0);
    }
    vd::density = vd::dual_continuum = false;
    // Split tetrahedra read the per-element porosity, conductivity, loading efficiency and stress
    // rate of their parent block.
    ts::block_grid(Grid{1, 1, 1});
    vd::tetra = true;
    tnw::tetrae();
    ts::element_model();
    vd::isilica = 1;
    ts::sized(vd::el_por, 1, 0.4);
    ts::sized(vd::el_kxx, 1, 2.0);
    ts::sized(vd::el_kyy, 1, 2.0);
    ts::sized(vd::el_kzz, 1, 2.0);
    vd::hydromechs = true;
    vd::stor(1) = 1e-3;
    ts::sized(vd::load_eff, 1, 0.5);
    ts::sized(vd::stressrateval, 1, 3.0);
    vd::saturated = true;
    vd::do_mass_balance = true;
    vd::hydrograph = true;
    c = ts::run_element(6);
    double vsum = 0;
    for (int i = 1; i <= 4; ++i) vsum += c.volume(i);
    EXPECT_NEAR(vsum, 0.4 / 6, 1e-8);  // porosity of the parent times the tetrahedron's volume
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(c.b(i), c.vdt * vd::delta * 1e-3 * 0.5 * 3.0, 1e-15) << i;
    vd::isilica = 0;
    const ts::ElementCall plain = ts::run_element(6);  // zone conductivity 1 instead of 2
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(c.a(i, i), 2.0 * plain.a(i, i), 1e-14);
    vd::hydromechs = vd::hydrograph = vd::do_mass_balance = vd::tetra = false;
}

TEST(Element3dEdgeCases, BuoyancyOfASaturatedVariableDensityBlock) {
    ts::block_grid(Grid{1, 1, 1, 2.0, 1.0, 1.0});
    ts::element_model();
    vd::density = true;
    vd::const_visc = true;
    vd::rho = 1000;
    vd::visc = 1e-3;
    vd::irelconc = 0;
    ts::sized(vd::rhof, 8, 1025.0);
    vd::kzz(1) = 4.0;
    const ts::ElementCall c = ts::run_element(1);
    const double g = (1.025 - 1.0) * 0.25 * 2.0 * 1.0 * 4.0;
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(c.b(i), i <= 4 ? g : -g, 1e-14) << i;
    vd::density = false;
}

}  // namespace
