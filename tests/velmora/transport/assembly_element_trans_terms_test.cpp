// Heat, exchange with the dual continuum, local unknowns and balance items of the 3-D transport
// element, and the element loop on several threads against the serial loop.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "trans_element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
using ts::Grid;

// Builds the unit cube most tests here start from: one element of volume 1 with eight nodes, so
// each node's share of any volume integral is 1/8. Species 1 to nsp start at the uniform value c0.
// The mesh comes first, then the element model, then the transport model; tests overwrite single
// parameters in vd only after this call.
void one_block(double c0, int nsp = 1, bool dual = false) {
    ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
    ts::element_model();
    ts::transport_model(nsp, dual);
    for (int s = 1; s <= nsp; ++s) ts::set_conc(s, [c0](int) { return c0; });
}

// One nodal mass-storage observation, "set", of nodes 2 and 7, cleared.
void observe_storage_of_nodes_2_and_7() {
    tnw::rt::Array<int> chosen(2);
    chosen(1) = 2;
    chosen(2) = 7;
    // The observation count is global and outlives the test, so a test that calls this sets it
    // back to 0 at its end.
    tnw::nodalmassstoragemod::nodalmsobscount = 1;
    tnw::nodalmassstoragemod::nodalms.allocate(1);
    tnw::nodalmassstoragemod::nodalms(1).init(chosen, "set", 1);
    tnw::nodalmassstoragemod::nodalms(1).clear();
}

// Conductance of the one unit block in direction d read from the residual of c = coordinate d.
double measured_conductance(int d) {
    // A field equal to the coordinate has unit gradient along d, and the cube has unit length and
    // unit cross-section, so the total flow through it is the conductance itself.
    ts::set_conc(1, [d](int n) { return d == 0 ? vd::x(n) : d == 1 ? vd::y(n) : vd::z(n); });
    const std::vector<double> r = ts::residual(1);
    // Sums the residual over the face where the coordinate is 0. Summing the whole block would
    // cancel conduction, because what leaves one face enters the other.
    double low = 0;
    for (int n = 1; n <= vd::nn; ++n)
        if ((d == 0 ? vd::x(n) : d == 1 ? vd::y(n) : vd::z(n)) == 0.0) low += r[n - 1];
    // The residual on the low face is negative for a field rising along d, so the sign is turned
    // to give a positive conductance.
    return -low;
}

// Checks how liquid, air and solid conductivities are mixed for each relation code, with
// saturation 0.7. Relation 0 weights by porosity: 0.3 * (0.42 + 0.0075) + 0.7 * 2.5 = 1.87825.
// Relation 1 multiplies powers of the solid and pore values, and porosities 0 and 1 must give its
// two end members. Relation 2 is a fitted curve of saturation: 1.26 / 1.56 * 1.1 + 0.4, about
// 1.288. Code 7 matches none of these and must give zero.
TEST(AssemblyElementTransHeat, BulkConductivityByRelation) {
    struct Case {
        int relation;
        float phi;
        double expect;
    };
    // p3 and p4 are float literals widened to double because the case porosities are floats.
    // Writing 0.3 instead of 0.3f would shift the expected value by about 1e-8, far beyond the
    // 1e-12 tolerance.
    const double kl = 0.6, ka = 0.025, ksol = 2.5, s = 0.7, p3 = 0.3f, p4 = 0.4f;
    const Case cases[] = {
        {0, 0.3f, p3 * (s * kl + (1 - s) * ka) + (1 - p3) * ksol},
        {1, 0.0f, ksol},
        {1, 1.0f, s * kl + (1 - s) * ka},
        {1, 0.4f, std::pow(ksol, 1 - p4) * (s * std::pow(kl, p4) + (1 - s) * std::pow(ka, p4))},
        {2, 0.3f, (s * 1.8 / (s * 0.8 + 1.0)) * 1.1 + 0.4},
        {7, 0.3f, 0.0},
    };
    for (const Case& c : cases) {
        one_block(0.0);
        vd::is_temperature(1) = 1;
        vd::k_l = kl;
        vd::k_air = ka;
        vd::k_s(1) = ksol;
        vd::k_c_fit(1) = 1.8;
        vd::k_c_fit_min1(1) = 0.8;
        vd::k_sat_min_dry(1) = 1.1;
        vd::k_dry(1) = 0.4;
        vd::kb_relation(1) = c.relation;
        vd::por(1) = c.phi;
        vd::satpm(1) = s;
        vd::rhoc_b(1) = 2.0e6;
        // The mixed conductivity is isotropic, so the three directions must agree with the same
        // number.
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(measured_conductance(d), c.expect, 1e-12)
                << "relation " << c.relation << " phi " << c.phi;
    }
}

// Follows one heat block through its storage term, its conductivity tensor, its advection and a
// density that depends on concentration. The steps share one block and switch flags on and off
// between checks, so their order matters.
TEST(AssemblyElementTransHeat, CapacityThermalTensorAndAdvection) {
    one_block(0.0);
    vd::is_temperature(1) = 1;
    vd::k_l = 0.6;
    vd::k_air = 0.0;
    vd::k_s(1) = 2.0;
    vd::c_l = 4000.0;
    vd::rho = 1000.0;
    vd::rho_air = 1.2;
    vd::c_air = 1000.0;
    vd::c_s(1) = 800.0;
    vd::bdens(1) = 1600.0;
    vd::rhoc_b(1) = 2.5e6;
    vd::satpm(1) = vd::satpm_old(1) = 0.8;
    vd::al(1) = 5.0;
    vd::at(1) = 0.5;
    vd::atv(1) = 0.25;
    vd::vx(1) = 1e-4;
    const double phi = 0.25, s = 0.8;
    // The air conductivity is zero here, which leaves 0.25 * 0.48 + 0.75 * 2.0 = 1.62.
    const double kb = phi * (s * 0.6) + (1 - phi) * 2.0;
    // Bulk heat capacity: the zone's constant, or mixed from the phases.
    EXPECT_NEAR(ts::run_trans(1, 1).sc, 2.5e6 / 8.0, 1e-6);
    vd::constant_rhoc_b = false;
    // Water, air and solid add up to 0.25 * (3200000 + 240) + 1280000 = 2080060, of which one node
    // stores an eighth.
    const double rcb = phi * (s * 1000.0 * 4000.0 + (1 - s) * 1.2 * 1000.0) + 1600.0 * 800.0;
    EXPECT_NEAR(ts::run_trans(1, 1).sc, rcb / 8.0, 1e-6);
    // Without mechanical dispersion the tensor is k_b in every direction, whatever the flow
    // (along x here: gradients in y and z see no advection).
    EXPECT_NEAR(measured_conductance(1), kb, 1e-12);
    EXPECT_NEAR(measured_conductance(2), kb, 1e-12);
    // With flow along x, y takes the horizontal transverse value at and z takes atv: 4e6 * 0.5 *
    // 1e-4 = 200 and 4e6 * 0.25 * 1e-4 = 100, each on top of k_b = 1.62. Different values for at
    // and atv show up a swap of the two.
    vd::mech_heat_dispersion = true;
    EXPECT_NEAR(measured_conductance(1), 1000.0 * 4000.0 * 0.5 * 1e-4 + kb, 1e-9);
    EXPECT_NEAR(measured_conductance(2), 1000.0 * 4000.0 * 0.25 * 1e-4 + kb, 1e-9);
    vd::mech_heat_dispersion = false;
    // Advection carries rho_w c_l.
    ts::set_conc(1, [](int n) { return vd::x(n); });
    // Conduction cancels in the sum over all nodes, so only advection is left: rho_w c_l times the
    // flux times the unit gradient, 4e6 * 1e-4 = 400.
    double sum = 0;
    for (double r : ts::residual(1)) sum += r;
    EXPECT_NEAR(sum, 1000.0 * 4000.0 * 1e-4, 1e-9);
    // With a density species the water density follows that species.
    vd::density = true;
    vd::irelconc = 1;
    vd::gamdens = 0.1;
    vd::cmax = 2.0;
    ts::set_conc(1, [](int) { return 1.0; });
    // A concentration of 1 is half of cmax, so the water is heavier by half of gamdens: 1050
    // instead of 1000. Only the water part of the capacity changes with it.
    const double rhow = 1000.0 * (1.0 + 0.1 * 1.0 / 2.0);
    EXPECT_NEAR(ts::run_trans(1, 1).sc,
                (phi * (s * rhow * 4000.0 + (1 - s) * 1.2 * 1000.0) + 1600.0 * 800.0) / 8.0, 1e-6);
    // These switches are globals. The first capacity check of this test relies on constant_rhoc_b
    // being on, so it is put back together with density.
    vd::density = false;
    vd::constant_rhoc_b = true;
}

// One block with a dual continuum of zone 2 under it.
void dual_block(double hpm, double hdual) {
    // The third argument sets the transport model up for two continua, which has to happen before
    // values of the dual continuum are written. The porous medium keeps zone 1 and the dual
    // continuum uses zone 2.
    one_block(0.0, 1, true);
    vd::dual_continuum = true;
    vd::iprop_dual(1) = 2;
    // Porosity now has to cover both zones, so both entries are written after the allocation, zone
    // 1 included.
    vd::por.allocate(2);
    vd::por(1) = 0.25f;
    vd::por(2) = 0.1f;
    vd::satpmd(1) = 0.8;
    vd::flexch(2) = 2.0;
    vd::kkint(2) = 0.5;
    vd::trexch(2) = 0.3;
    for (int k = 1; k <= vd::nn; ++k) {
        vd::hnew(k) = hpm;
        // The dual continuum's unknowns follow the nn unknowns of the porous medium, so node k has
        // its dual head at nn + k.
        vd::hnew(vd::nn + k) = hdual;
    }
}

// Checks the exchange coefficients between the continua. Column 1 of xa and x multiplies the
// porous-medium concentration and column 2 the dual one, so the exchange is x1 * c_pm + x2 *
// c_dual, counted positive when mass leaves the porous medium.
TEST(AssemblyElementTransExchange, AdvectiveAndDispersiveCoefficients) {
    const double vn = 1.0 / 8.0, fv = 0.7, theta = 0.25;
    struct Case {
        double hpm, hdual;
        bool colloid, gerke;
        const char* what;
    };
    const Case cases[] = {{1.0, 0.4, false, false, "into the dual continuum"},
                          {0.4, 1.0, false, false, "out of the dual continuum"},
                          {0.5, 0.5, false, false, "equal heads"},
                          {1.0, 0.4, true, false, "colloid"},
                          {1.0, 0.4, false, true, "shared by water content"},
                          {0.4, 1.0, false, true, "shared by water content, reversed"}};
    for (const Case& k : cases) {
        dual_block(k.hpm, k.hdual);
        vd::gerke_correction = k.gerke;
        if (k.colloid) {
            vd::is_colloid(1) = 1;
            vd::colloid_exch(1, 2) = 0.9;
        }
        const ts::TransCall c = ts::run_trans(1, 1, fv);
        // The sign of q picks the upstream continuum. Heads 1.0 and 0.4 give q = -0.6, so water
        // enters the dual continuum and xa1 = 0.6 / 8 = 0.075 while xa2 is 0. Swapped heads give
        // xa2 = -0.075 and xa1 = 0, and equal heads give neither.
        const double q = 2.0 * 0.5 * (k.hdual - k.hpm);
        const double md = (1 - fv) * 0.1f * 0.8, mp = fv * theta;
        // With the correction on, each side's share of the water content scales the flow that
        // leaves it: md = 0.3 * 0.1 * 0.8 = 0.024 and mp = 0.7 * 0.25 = 0.175, so wp is about
        // 0.879 and wd about 0.121.
        const double wp = k.gerke ? mp / (md + mp) : 1.0, wd = k.gerke ? md / (md + mp) : 1.0;
        // Colloids take no advective exchange in this element, and their dispersive part uses
        // colloid_exch in place of trexch.
        const double wa = k.colloid ? 0.0 : 1.0;
        const double xa1 = q < 0 ? -q * wa * wp * vn : 0.0, xa2 = q > 0 ? -q * wa * wd * vn : 0.0;
        const double xd = fv * theta * (k.colloid ? 0.9 : 0.3) * vn;
        for (int i = 1; i <= 8; ++i) {
            EXPECT_NEAR(c.xa(i, 1), xa1, 1e-15) << k.what;
            EXPECT_NEAR(c.xa(i, 2), xa2, 1e-15) << k.what;
            EXPECT_NEAR(c.xd(i), xd, 1e-15) << k.what;
            // The dispersive part acts on the concentration difference, so it enters the two
            // columns with opposite signs: equal concentrations exchange nothing by it.
            EXPECT_NEAR(c.x(i, 1), xa1 + xd, 1e-15) << k.what;
            EXPECT_NEAR(c.x(i, 2), xa2 - xd, 1e-15) << k.what;
        }
        vd::gerke_correction = false;
    }
}

// Checks the factor that scales the advective exchange when the interface is unsaturated, and its
// division by viscosity in a density run. The porous medium has the higher head, -0.2, so it is
// upstream and its pressure sets the relative permeability; only column 1 is nonzero, with -q =
// 0.8.
TEST(AssemblyElementTransExchange, InterfaceRelativePermeabilityAndViscosity) {
    dual_block(-0.2, -1.0);
    vd::saturated = false;
    const double vn = 1.0 / 8.0, q = 2.0 * 0.5 * (-1.0 + 0.2);
    // Kind 1, pseudo-soil: the transition pressure gives the floor, above it the linear part.
    vd::dprops_int_unsat_type(2) = 1;
    // At the transition pressure the linear law gives 1 - 0.2 / 0.2 = 0, so the minimum saturation
    // takes over. With -0.8 the same law gives 0.75, above the floor.
    vd::trans_pressint(2) = -0.2;
    EXPECT_NEAR(ts::run_trans(1, 1).xa(1, 1), -q * vd::pseudo_soil_min_sat * vn, 1e-15);
    vd::trans_pressint(2) = -0.8;
    EXPECT_NEAR(ts::run_trans(1, 1).xa(1, 1), -q * (1.0 - 0.2 / 0.8) * vn, 1e-15);
    // Kind 2, tables: saturation of the head, then relative permeability of the saturation.
    vd::dprops_int_unsat_type(2) = 2;
    // The tables hold one column per zone, and only column 2, the dual zone, is filled and read
    // here. Pressures and saturations rise with the row.
    vd::npstab_sizeint.allocate(2);
    vd::nsktab_sizeint.allocate(2);
    vd::npstab_sizeint(2) = vd::nsktab_sizeint(2) = 2;
    for (auto* t : {&vd::pstab_pwint, &vd::pstab_swint, &vd::sktab_swint, &vd::sktab_krwint})
        t->allocate(2, 2);
    vd::pstab_pwint(1, 2) = -1.0;
    vd::pstab_pwint(2, 2) = 0.0;
    vd::pstab_swint(1, 2) = 0.2;
    vd::pstab_swint(2, 2) = 1.0;
    vd::sktab_swint(1, 2) = 0.2;
    vd::sktab_swint(2, 2) = 1.0;
    vd::sktab_krwint(1, 2) = 0.0;
    vd::sktab_krwint(2, 2) = 0.5;
    // p = -0.2: S = 0.84, kr = 0.4.
    EXPECT_NEAR(ts::run_trans(1, 1).xa(1, 1), -q * 0.4 * vn, 1e-14);
    // Saturated model: k_r = 1. A density run divides by the mean viscosity ratio.
    vd::saturated = true;
    vd::density = true;
    vd::const_visc = false;
    vd::visc = 1e-3;
    ts::sized(vd::viscf, vd::nunk, 2e-3);
    // The fluid density equals the reference density, so the viscosity ratio 2e-3 / 1e-3 = 2 alone
    // halves the exchange.
    ts::sized(vd::rhof, vd::nunk, 1000.0);
    vd::rho = 1000.0;
    EXPECT_NEAR(ts::run_trans(1, 1).xa(1, 1), -q * 0.5 * vn, 1e-15);
    vd::density = false;
}

// Compares the element's mobile-immobile step with a hand-solved system of two well-mixed boxes,
// once fully implicit and once centred in time. A uniform mobile concentration removes transport
// between nodes, so each node behaves as its own pair of boxes.
TEST(AssemblyElementTransLocal, MobileImmobileStepMatchesTheTwoBoxFormula) {
    for (double twc : {1.0, 0.5}) {
        one_block(1.0);
        vd::twc = twc;
        vd::delta = 0.5;
        vd::dual_porosity = true;
        vd::porim(1) = 0.1;
        vd::dmtc(1) = 0.8;
        vd::dkd(1, 1) = 0.2;
        vd::bdens(1) = 1.5;
        for (int k = 1; k <= vd::nn; ++k) vd::cimold(k) = 0.3;
        const ts::TransCall c = ts::run_trans(1, 1);
        const int u = c.unk(1);
        // Condense the node's local unknown into its (uniform) mobile equation, then recover it.
        double row = 0;
        // With one common concentration at all nodes, a matrix row acts as the sum of its entries.
        for (int j = 1; j <= 8; ++j) row += c.a(1, j);
        const double A = vd::vaim(u), B = vd::vbim(u), C = vd::vcim(u), F = vd::vfim(u);
        // The local equation is A * ci + B * cm = F, and the mobile row also carries C * ci.
        // Replacing ci by (F - B * cm) / A leaves one equation for cm, after which ci follows from
        // the local one.
        const double cm = (c.b(1) - C * F / A) / (row - C * B / A), ci = (F - B * cm) / A;
        // Two boxes exchanging at rate alpha, both retarded by R, weighted by twc.
        const double vn = 1.0 / 8.0, r = 1.0 + 0.2 * 1.5 / 0.25, dt = 0.5, al = 0.8;
        // With these numbers R = 2.2, sm = 0.1375, si = 0.055 and a = 0.1. For twc = 1 the
        // solution is cm of about 0.856 and ci of about 0.659, starting from 1.0 and 0.3.
        const double sm = r * vn * 0.25 / dt, si = 0.1 * r * vn / dt, a = al * vn;
        // sm (cm - 1) = -a (twc (cm - ci) + (1 - twc)(1 - 0.3)); si (ci - 0.3) = a (...).
        const double m11 = sm + twc * a, m12 = -twc * a, m21 = -twc * a, m22 = si + twc * a;
        const double r1 = sm - (1 - twc) * a * 0.7, r2 = si * 0.3 + (1 - twc) * a * 0.7;
        const double det = m11 * m22 - m12 * m21;
        EXPECT_NEAR(cm, (r1 * m22 - m12 * r2) / det, 1e-13) << twc;
        EXPECT_NEAR(ci, (m11 * r2 - m21 * r1) / det, 1e-13) << twc;
        // What the mobile box loses the immobile box must gain, whatever the time weighting.
        EXPECT_NEAR(sm * (cm - 1.0) + si * (ci - 0.3), 0.0, 1e-13) << "mass kept";
    }
    vd::dual_porosity = false;
}

// Takes one colloid step in the porous medium (pass 1) and one in the dual continuum (pass 3), and
// checks that attachment and detachment only move mass between water and solid.
TEST(AssemblyElementTransLocal, ColloidsKeepDissolvedPlusAttachedMass) {
    for (int pass : {1, 3}) {
        one_block(0.0, 1, pass == 3);
        vd::is_colloid(1) = 1;
        const int z = pass == 1 ? 1 : 2;
        if (pass == 3) {
            vd::dual_continuum = true;
            vd::iprop_dual(1) = 2;
            vd::por.allocate(2);
            vd::por.fill(0.25f);
            vd::vol_fracd.allocate(2);
            vd::vol_fracd(2) = 1.0;
        }
        vd::processing_3d = pass;
        ts::set_conc(1, [](int) { return 0.0; });
        for (int k = 1; k <= vd::nn; ++k) {
            // Only the continuum under test starts at concentration 2; its unknowns are offset by
            // nn in the dual pass.
            const int u = pass == 1 ? k : vd::nn + k;
            vd::cnew(u) = vd::cold(u) = 2.0;
        }
        vd::bdens(z) = 1.4;
        vd::colloid_retention(1, z) = 0.6;
        vd::colloid_detach(1, z) = 0.3;
        for (int k = 1; k <= vd::nn; ++k) (pass == 1 ? vd::csolid_old : vd::csolid_dual_old)(k, 1) = 0.5;
        const ts::TransCall c = ts::run_trans(1, 1);
        // The attachment arrays are indexed by node number in both passes, unlike cnew, which is
        // indexed by unknown.
        const int p = c.nodes(1);
        const auto& a21 = pass == 1 ? vd::pm_a21 : vd::dual_a21;
        const auto& a22 = pass == 1 ? vd::pm_a22 : vd::dual_a22;
        const auto& f2 = pass == 1 ? vd::pm_f2 : vd::dual_f2;
        double row = 0;
        for (int j = 1; j <= 8; ++j) row += c.a(1, j);
        // The attached mass is already eliminated from the matrix, so b / row gives the dissolved
        // value directly. The attached value then follows from the local equation a21 * c + a22 *
        // s = f2.
        const double cn = c.b(1) / row, sn = (f2(p) - cn * a21(p)) / a22(p);
        const double vn = 1.0 / 8.0;
        EXPECT_NEAR(vn * 0.25 * (cn - 2.0) + vn * 1.4 * (sn - 0.5), 0.0, 1e-14) << "pass " << pass;
        // A step that moved nothing would also satisfy the mass balance above, so the
        // concentration must have changed.
        EXPECT_NE(cn, 2.0);
        vd::dual_continuum = false;
        vd::processing_3d = 1;
    }
}

TEST(AssemblyElementTransLocal, ColloidsOfAnElementWithoutDualZone) {
    // A dual-continuum model whose element has no dual zone: the porous medium keeps its colloids.
    double f2[2] = {};
    for (int dual = 0; dual < 2; ++dual) {
        one_block(1.0, 1, dual == 1);
        vd::dual_continuum = dual == 1;
        vd::is_colloid(1) = 1;
        vd::bdens(1) = 1.4;
        vd::colloid_detach(1, 1) = 0.3;
        for (int k = 1; k <= vd::nn; ++k) vd::csolid_old(k, 1) = 0.5;
        ts::run_trans(1, 1);
        f2[dual] = vd::pm_f2(1);
    }
    // Two zeros would compare equal, so the reference run must first show a real contribution from
    // the attached colloids.
    EXPECT_GT(f2[0], 0.0);
    EXPECT_DOUBLE_EQ(f2[1], f2[0]);
    vd::dual_continuum = false;
}

// Checks where the redox sink goes. Up to the limit it is proportional to c and enters the
// diagonal; above it the sink is constant and enters the right-hand side. A zero limit must not
// lead to a division.
TEST(AssemblyElementTransLocal, RedoxCapacityBranches) {
    struct Case {
        double c, limit;
        bool diag, rhs;
        double f;
    };
    // c at the limit takes the linear branch with f = 1; a zero limit sinks only for c > 0.
    const Case cases[] = {{0.5, 1.0, true, false, 0.5},
                          {1.0, 1.0, true, false, 1.0},
                          {2.0, 1.0, false, true, 1.0},
                          {0.0, 0.0, false, false, 0.0},
                          {0.4, 0.0, false, true, 1.0}};
    for (const Case& k : cases) {
        one_block(k.c);
        vd::simulate_redox_capacity = true;
        vd::redox_rate(1, 1) = 0.4;
        vd::redox_stochio(1, 1) = 2.0;
        vd::redox_limit(1, 1) = k.limit;
        for (int u = 1; u <= vd::nn; ++u) {
            // The sink uses the current capacity, 3, while the capacity's own balance starts from
            // the old one, 5. Different values show which of the two each term reads.
            vd::redox_capacity_nodal(u) = 3.0;
            vd::redox_capacity_nodal_old(u) = 5.0;
        }
        const ts::TransCall c = ts::run_trans(1, 1);
        // q = 3 * 2 * 0.4 / 8 = 0.3 is the full sink of one node. Taking the storage part sc off
        // the matrix and right-hand side leaves just the redox terms.
        const double kap = 1.0 / 8.0, q = 3.0 * 2.0 * 0.4 * kap, sc = 0.25 / 8.0;
        EXPECT_NEAR(c.a(1, 1) - sc, k.diag ? q / k.limit : 0.0, 1e-15) << k.c << " " << k.limit;
        EXPECT_NEAR(c.b(1) - sc * k.c, k.rhs ? -q : 0.0, 1e-15) << k.c << " " << k.limit;
        // (1 + f rate) C_new = C_old.
        EXPECT_NEAR(vd::vfredox(1) / vd::varedox(1), 5.0 / (1.0 + k.f * 0.4), 1e-14);
    }
    vd::simulate_redox_capacity = false;
}

// The isotope pool uses the same local-unknown arrays as the immobile water, with its own
// coefficients.
TEST(AssemblyElementTransLocal, IsotopePool) {
    one_block(2.0);
    vd::isotope_fractionation = true;
    vd::twc = 0.5;
    vd::xkk(1) = 0.4;
    vd::alphak(1) = 1.1;
    vd::xkxw(1) = 0.3;
    for (int k = 1; k <= vd::nn; ++k) vd::cimold(k) = 1.5;
    const ts::TransCall c = ts::run_trans(1, 1);
    // twc = 0.5 makes the new and old weights equal, hence ao = an = 0.025. The old-level driving
    // difference is del = 2.2 - 1.5 = 0.7, so vfim is 0.1875 + 0.0175 = 0.205.
    const double vn = 1.0 / 8.0, an = 0.5 * vn * 0.4, ao = an, del = 1.1 * 2.0 - 1.5, sc = 0.25 / 8.0;
    EXPECT_NEAR(vd::vaim(1), an + vn, 1e-15);
    EXPECT_NEAR(vd::vbim(1), -an * 1.1, 1e-15);
    EXPECT_NEAR(vd::vcim(1), -an * 0.3, 1e-15);
    EXPECT_NEAR(vd::vfim(1), 1.5 * vn + ao * del, 1e-15);
    EXPECT_NEAR(c.a(1, 1) - sc, an * 1.1 * 0.3, 1e-15);
    EXPECT_NEAR(c.b(1) - sc * 2.0, -ao * 0.3 * del, 1e-15);
    vd::isotope_fractionation = false;
}

// Checks which items of the balance record are filled in the assembly pass and which in the
// balance pass. Concentrations differ from node to node, and old and new saturations differ, so a
// mixed-up node or time level changes the numbers.
TEST(AssemblyElementTransBalance, InitialAndBalanceItems) {
    one_block(0.0);
    vd::dual_porosity = true;
    vd::porim(1) = 0.1;
    vd::dkd(1, 1) = 0.2;
    vd::bdens(1) = 1.5;
    vd::clambda(1, 1) = 0.3;
    vd::twc = 0.5;
    vd::satpm(1) = 0.8;
    vd::satpm_old(1) = 0.6;
    for (int k = 1; k <= vd::nn; ++k) {
        vd::cnew(k) = 1.0 + k;
        vd::cold(k) = 0.5 * k;
        vd::cimold(k) = 0.2;
        vd::cimnew(k) = 0.4;
    }
    const double vn = 1.0 / 8.0, th = 0.25 * 0.8, tho = 0.25 * 0.6, fv = 0.9;
    const double s = 44.0, so = 18.0;  // sums of c and c_old over the nodes
    const double r = 1 + 0.2 * 1.5 / th, ro = 1 + 0.2 * 1.5 / tho;
    // First step, assembly pass: the initial masses only.
    vd::first_timestep = true;
    ts::TransCall c = ts::run_trans(1, 1, fv);
    EXPECT_NEAR(c.rec(17), fv * so * vn * th, 1e-14);
    EXPECT_NEAR(c.rec(18), fv * so * (ro - 1) * vn * th, 1e-14);
    EXPECT_NEAR(c.rec(19), vn * 0.1 * 8 * 0.2, 1e-14);
    for (int k = 20; k <= 35; ++k) EXPECT_EQ(c.rec(k), 0.0) << k;
    // Balance pass: the balance items, no initial masses; no first-type node: no matrix.
    vd::do_mass_balance = true;
    c = ts::run_trans(1, 1, fv);
    for (int k = 17; k <= 19; ++k) EXPECT_EQ(c.rec(k), 0.0) << k;
    // Decay is averaged over the old and new levels with twc = 0.5, each with its own water
    // content: w = 0.99 and the old mass is 0.30375, so dec = 0.3 * (0.151875 + 0.495), about
    // 0.194.
    const double w = fv * s * vn * th, dec = (fv * so * vn * tho * 0.5 + w * 0.5) * 0.3;
    EXPECT_NEAR(c.rec(20), w, 1e-14);
    EXPECT_NEAR(c.rec(21), dec, 1e-14);
    EXPECT_NEAR(c.rec(22), w * (r - 1), 1e-14);
    EXPECT_NEAR(c.rec(23), (r - 1) * dec, 1e-14);
    EXPECT_NEAR(c.rec(24), vn * 8 * 0.4 * 0.1, 1e-14);
    for (int i = 1; i <= 8; ++i)
        EXPECT_NEAR(c.rec(27 + i), fv * (r - 1) * vn * th * (1.0 + c.nodes(i)), 1e-14);
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j) EXPECT_EQ(c.a(i, j), 0.0);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(c.b(i), 0.0);
    // A first-type node brings the matrix back.
    vd::nodtyp_t(3) = 1;
    c = ts::run_trans(1, 1, fv);
    EXPECT_GT(c.a(1, 1), 0.0);
    vd::first_timestep = vd::do_mass_balance = vd::dual_porosity = false;
}

// Checks storage collected for chosen nodes and the cut-off of a zero-order source in dry soil.
TEST(AssemblyElementTransBalance, NodalStorageAndZeroSource) {
    one_block(0.0, 1, true);
    vd::clambda(1, 1) = 0.3;
    for (int k = 1; k <= vd::nn; ++k) vd::cnew(k) = k;
    observe_storage_of_nodes_2_and_7();
    // Zero-order source in a zone where every node is drier than the threshold.
    ts::zero_source_panel(4.0, -1.0, 0.5);
    vd::satpm_nod.fill(0.2);
    vd::do_mass_balance = true;
    ts::TransCall c = ts::run_trans(1, 1);
    const auto& pm = tnw::nodalmassstoragemod::nodalms(1).storage.pm;
    const double vt = 0.25 / 8.0;
    // Nodes 2 and 7 hold concentrations 2 and 7, hence the factor 9. No sorption coefficient is
    // set, so the sorbed part stays zero.
    EXPECT_NEAR(pm.storage, 9.0 * vt, 1e-15);
    EXPECT_NEAR(pm.decayrate, 9.0 * vt * 0.3, 1e-15);
    EXPECT_EQ(pm.sorbed, 0.0);
    EXPECT_EQ(c.rec(27), 0.0);
    // The dual-continuum pass takes the source everywhere.
    vd::processing_3d = 3;
    vd::iprop_dual(1) = 1;
    c = ts::run_trans(1, 1);
    // The same dry nodes no longer stop the source: rate 4 over the unit volume gives 4.
    EXPECT_NEAR(c.rec(27), 8 * 4.0 / 8.0, 1e-15);
    vd::processing_3d = 1;
    vd::do_mass_balance = false;
    // Without this, element runs in later tests would still see an active observation.
    tnw::nodalmassstoragemod::nodalmsobscount = 0;
}

// Under a nonlinear isotherm the initial, balance, per-node and nodal-storage sorbed masses are
// rho_b S(c) V_n at each node's own concentration (the share f_v of the element), not the slope at
// the element's mean times c.
TEST(AssemblyElementTransBalance, NonlinearIsothermBooksItsValue) {
    struct Case {
        const char* name;
        bool langmuir;
        double p1, p2;
    };
    const Case cases[] = {{"Langmuir", true, 2.0, 0.5}, {"Freundlich", false, 0.3, 0.5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The Freundlich parameters describe the slope p1 * c^p2, so the sorbed amount is its
        // integral from zero, 0.2 at c = 1. Langmuir gives the amount directly, 1 / 1.5 at c = 1.
        auto iso = [&k](double c) {
            return k.langmuir ? k.p1 * k.p2 * c / (1.0 + k.p2 * c)
                              : k.p1 * std::pow(c, k.p2 + 1.0) / (k.p2 + 1.0);
        };
        one_block(0.0);
        if (k.langmuir) {
            vd::langmuir_pm(1) = 1;
            vd::langmuir_capacity(1, 1) = k.p1, vd::langmuir_affinity(1, 1) = k.p2;
        } else {
            vd::freundlich_pm(1) = 1;
            vd::freundlich_coeff(1, 1) = k.p1, vd::freundlich_exp(1, 1) = k.p2;
        }
        vd::bdens(1) = 1.5;
        for (int n = 1; n <= vd::nn; ++n) vd::cnew(n) = 0.5 * n, vd::cold(n) = 0.25 * n;
        observe_storage_of_nodes_2_and_7();
        const double vn = 1.0 / 8.0, fv = 0.9, share = fv * 1.5 * vn;
        vd::first_timestep = true;
        ts::TransCall c = ts::run_trans(1, 1, fv);
        double initial = 0.0;
        // The initial mass is taken from the old concentrations, 0.25 n, while the balance checks
        // below use the new ones, 0.5 n.
        for (int i = 1; i <= 8; ++i) initial += share * iso(0.25 * c.nodes(i));
        EXPECT_NEAR(c.rec(18), initial, 1e-14);
        vd::do_mass_balance = true;
        c = ts::run_trans(1, 1, fv);
        double sorbed = 0.0;
        for (int i = 1; i <= 8; ++i) {
            EXPECT_NEAR(c.rec(27 + i), share * iso(0.5 * c.nodes(i)), 1e-14) << i;
            sorbed += share * iso(0.5 * c.nodes(i));
        }
        EXPECT_NEAR(c.rec(22), sorbed, 1e-14);
        // Nodes 2 and 7 have concentrations 1.0 and 3.5.
        EXPECT_NEAR(tnw::nodalmassstoragemod::nodalms(1).storage.pm.sorbed, share * (iso(1.0) + iso(3.5)),
                    1e-14);
        vd::first_timestep = vd::do_mass_balance = false;
        // Cleared so that the next case does not find both isotherms switched on for zone 1.
        vd::langmuir_pm(1) = vd::freundlich_pm(1) = 0;
        tnw::nodalmassstoragemod::nodalmsobscount = 0;
    }
}

// Checks that advective and diffusive mass crossing into a volume is added to separate inflow and
// outflow sums. Only the first block is run, since it holds the contributing nodes.
TEST(AssemblyElementTransBalance, EnteringVolumeSumsBySign) {
    // Two blocks in x with flow along x; volume 1 is the second block's nodes, contributed to
    // by the first block's.
    ts::block_grid(Grid{2, 1, 1, 1.0, 1.0, 1.0});
    ts::element_model();
    ts::transport_model();
    vd::ne2d = 2;
    vd::n_fvol = 1;
    const int words = 1;
    ts::sized2(vd::fluid_slice_active, words, 1, 0);
    ts::sized2(vd::fluid_slice_contributing, words, 1, 0);
    for (int k = 1; k <= vd::nn; ++k) {
        // Node sets are bit masks with node k at bit k - 1. This mesh has 12 nodes, so one word is
        // enough. Nodes at x = 1 lie in both sets.
        const int bit = 1 << (k - 1);
        if (vd::x(k) >= 1.0) vd::fluid_slice_active(1, 1) |= bit;
        if (vd::x(k) <= 1.0) vd::fluid_slice_contributing(1, 1) |= bit;
    }
    for (auto* a : {&vd::fluid_slice_mat_a, &vd::fluid_slice_mat_a_neg, &vd::fluid_slice_mat_d,
                    &vd::fluid_slice_mat_d_neg})
        ts::sized2(*a, 1, 3, 0.0);
    for (auto* a : {&vd::fluid_slice_layer_pm_a, &vd::fluid_slice_layer_pm_a_neg, &vd::fluid_slice_layer_pm_d,
                    &vd::fluid_slice_layer_pm_d_neg})
        ts::sized2(*a, 1, 3, 0.0);
    ts::sized<std::uint8_t>(vd::fvolbylayer, 1, 1);
    ts::sized<std::uint8_t>(vd::fvolbysheet, 1, 0);
    vd::do_flux_volume_calc = vd::flux_volume_calc = vd::do_mass_balance = true;
    vd::fvolelems.fill(1);
    vd::cvolume = vd::upstrvel = true;
    vd::diffrac(1) = 1.0;
    for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = 2.0 - vd::x(k);
    // The weight of the new level plays no part in the sums.
    for (double twc : {1.0, 0.0}) {
        // The element adds into these sums, so they are cleared before each weight; otherwise the
        // second round would count the first again.
        for (auto* a : {&vd::fluid_slice_mat_a, &vd::fluid_slice_mat_a_neg, &vd::fluid_slice_mat_d,
                        &vd::fluid_slice_mat_d_neg, &vd::fluid_slice_layer_pm_a})
            a->fill(0.0);
        vd::twc = twc;
        ts::set_conc(1, [](int n) { return 3.0 - vd::x(n); });
        ts::run_trans(1, 1);
        // Water flows with +x into the volume, carrying c = 3 at the upstream x = 0 nodes;
        // diffusion follows the falling concentration the same way.
        EXPECT_GT(vd::fluid_slice_mat_a(1, 1), 0.0) << twc;
        EXPECT_EQ(vd::fluid_slice_mat_a_neg(1, 1), 0.0) << twc;
        EXPECT_GT(vd::fluid_slice_mat_d(1, 1), 0.0) << twc;
        EXPECT_EQ(vd::fluid_slice_mat_d_neg(1, 1), 0.0) << twc;
        EXPECT_NEAR(vd::fluid_slice_layer_pm_a(1, 1), vd::fluid_slice_mat_a(1, 1), 1e-15);
        // K = 1, unit gradient, unit area: flux 1 at c = 3.
        EXPECT_NEAR(vd::fluid_slice_mat_a(1, 1), 3.0, 1e-12) << twc;
        EXPECT_NEAR(vd::fluid_slice_mat_d(1, 1), 0.25, 1e-12) << twc;
    }
    // Reversed flow leaves the volume: the outflow accumulators take it (central weighting; the
    // upstream form carries only what enters).
    vd::upstrvel = false;
    // Head and concentration now both rise with x, so water and diffusion both move toward lower
    // x, out of the volume.
    for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = vd::x(k);
    ts::set_conc(1, [](int n) { return 1.0 + vd::x(n); });
    ts::run_trans(1, 1);
    EXPECT_LT(vd::fluid_slice_mat_a_neg(1, 1), 0.0);
    EXPECT_LT(vd::fluid_slice_mat_d_neg(1, 1), 0.0);
    vd::do_flux_volume_calc = vd::flux_volume_calc = vd::do_mass_balance = vd::cvolume = vd::upstrvel = false;
}

// The element loop of a box on `threads` threads: matrix entries by node pair, right-hand
// sides, the per-node sums of the local unknowns and the summed balance record.
struct LoopResult {
    // a is a dense nn by nn matrix stored by columns, and nodal holds the per-node arrays one
    // after another in a fixed order, so two results can be compared entry by entry.
    std::vector<double> a, b, nodal;
    double rec[35] = {};
};

LoopResult element_loop(int threads) {
    const int nn = vd::nn;
    LoopResult out;
    out.a.assign(static_cast<size_t>(nn) * nn, 0.0);
    out.b.assign(static_cast<size_t>(nn), 0.0);
    // The element adds its local-unknown terms straight into these shared arrays, so each loop
    // must start from zero or the second run would include the first.
    for (auto* a : {&vd::vaim, &vd::vbim, &vd::vcim, &vd::vfim, &vd::varedox, &vd::vfredox, &vd::pm_a21,
                    &vd::pm_a22, &vd::pm_f2})
        a->fill(0.0);
    std::vector<double>& A = out.a;
    std::vector<double>& B = out.b;
    // The reduction clause needs a plain array variable, so the sums are built here and copied
    // into the result after the loop.
    double rec[35] = {};
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : rec[:35])
    for (int el = 1; el <= vd::ne; ++el) {
        const ts::TransCall c = ts::run_trans(1, el);
        // Neighbouring elements share nodes and may run on different threads, so each addition to
        // the shared matrix and right-hand side is atomic. The record c belongs to one iteration
        // and needs no protection.
        for (int i = 1; i <= c.n; ++i) {
#pragma omp atomic
            B[static_cast<size_t>(c.unk(i) - 1)] += c.b(i);
            for (int j = 1; j <= c.n; ++j) {
#pragma omp atomic
                A[static_cast<size_t>(c.unk(i) - 1) + static_cast<size_t>(nn) * (c.unk(j) - 1)] += c.a(i, j);
            }
        }
        for (int k = 1; k <= 35; ++k) rec[k - 1] += c.rec(k);
    }
    for (int k = 0; k < 35; ++k) out.rec[k] = rec[k];
    for (auto* a : {&vd::vaim, &vd::vbim, &vd::vcim, &vd::vfim, &vd::varedox, &vd::vfredox, &vd::pm_a21,
                    &vd::pm_a22, &vd::pm_f2})
        for (int k = 1; k <= nn; ++k) out.nodal.push_back((*a)(k));
    return out;
}

void expect_close(const std::vector<double>& x, const std::vector<double>& y, const char* what) {
    ASSERT_EQ(x.size(), y.size());
    // Threads add in a varying order, so rounding can differ. The tolerance is absolute for small
    // values and relative for large ones.
    for (size_t k = 0; k < x.size(); ++k)
        EXPECT_NEAR(x[k], y[k], 1e-12 * (1.0 + std::fabs(y[k]))) << what << " " << k;
}

// Assembles the same 64-element box serially and on eight threads. Immobile water, redox capacity
// and colloids are all switched on so that the local sums of each are exercised where threads meet
// at shared nodes.
TEST(AssemblyElementTransThreads, EightThreadsGiveTheSerialSums) {
    ts::block_grid(Grid{4, 4, 4, 1.0, 0.5, 0.25});
    ts::element_model();
    ts::transport_model();
    vd::twc = 0.5;
    vd::dual_porosity = vd::simulate_redox_capacity = true;
    vd::is_colloid(1) = 1;
    vd::colloid_retention(1, 1) = 0.4;
    vd::colloid_detach(1, 1) = 0.2;
    vd::porim(1) = 0.1;
    vd::dmtc(1) = 0.3;
    vd::redox_rate(1, 1) = 0.2;
    vd::redox_stochio(1, 1) = 1.0;
    vd::redox_limit(1, 1) = 0.5;
    vd::al(1) = 0.5;
    vd::at(1) = 0.1;
    vd::atv(1) = 0.05;
    vd::bdens(1) = 1.6;
    vd::dkd(1, 1) = 0.3;
    vd::clambda(1, 1) = 0.1;
    vd::first_timestep = true;
    for (int e = 1; e <= vd::ne; ++e) {
        // Velocities that change with the element number make each element's contribution
        // different, so one lost or added twice shows in the sums.
        vd::vx(e) = 0.01 * e;
        vd::vy(e) = -0.003 * e;
        vd::vz(e) = 0.002;
    }
    // Values range between 0 and 2, on both sides of the redox limit 0.5, so both redox branches
    // occur.
    ts::set_conc(1, [](int n) { return std::sin(0.3 * n) + 1.0; });
    for (int k = 1; k <= vd::nn; ++k) {
        vd::cimold(k) = 0.1 * (k % 5);
        vd::redox_capacity_nodal(k) = vd::redox_capacity_nodal_old(k) = 1.0 + 0.01 * k;
        vd::csolid_old(k, 1) = 0.2;
    }
    const LoopResult serial = element_loop(1), threaded = element_loop(8);
    expect_close(threaded.a, serial.a, "matrix");
    expect_close(threaded.b, serial.b, "right-hand side");
    expect_close(threaded.nodal, serial.nodal, "per-node sums");
    for (int k = 0; k < 35; ++k)
        EXPECT_NEAR(threaded.rec[k], serial.rec[k], 1e-12 * (1 + std::fabs(serial.rec[k])));
    // Item 17, the initial dissolved mass, must be positive, so the record comparison is not
    // merely between zeros.
    EXPECT_GT(serial.rec[16], 0.0);
    vd::dual_porosity = vd::simulate_redox_capacity = vd::first_timestep = false;
}

}  // namespace
