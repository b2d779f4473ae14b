/*
 * Checks the element fluxes of compute_flux against values worked out by hand from a head field of
 * known gradient. The fixture builds a single element and sets the model state the tests rely on;
 * a test then changes a few switches, writes heads into hnew, runs compute_flux and reads vx, vy
 * and vz, or their dual counterparts. Because building the mesh resets the switches, a test has to
 * change them after that call, not before.
 */
#include "velmora/balance/compute_flux.h"

#include <gtest/gtest.h>

#include <cmath>

#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"

namespace vd = tnw::vr_data;

namespace {

// Exact -K grad H of H = a x + b y + c z under the full tensor.
struct Grad {
    double a, b, c;
};
constexpr Grad g{0.3, -0.2, 0.7};
// With g, the full tensor gives vx = -(0.6 - 0.08 + 0.14) = -0.66 and the diagonal alone gives
// -0.6, so a lost or extra cross term shows clearly.
constexpr double Kxx = 2.0, Kyy = 3.0, Kzz = 0.5, Kxy = 0.4, Kyz = -0.3, Kzx = 0.2;

void expect_rel(double got, double want, const char* what) {
    // The tolerance is relative for expected values above 1 in size and absolute below, so an
    // expected value near 0 does not demand an exact match.
    EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::abs(want))) << what;
}

// One element of nln nodes at the given coordinates, zone 1, saturated unless a test says.
class Flux : public ::testing::Test {
  protected:
    void mesh(int nln, std::initializer_list<std::array<double, 3>> pts) {
        const int nn = static_cast<int>(pts.size());
        vd::nn = nn;
        // The second half of the unknowns belongs to the dual medium: link_pm2d below sends node n
        // to nn + n, and hnew is sized to match.
        vd::nunk = 2 * nn;
        vd::ne = 1;
        vd::nln = nln;
        vd::x.allocate(nn);
        vd::y.allocate(nn);
        vd::z.allocate(nn);
        vd::elev.allocate(nn);
        int k = 1;
        for (const auto& p : pts) {
            vd::x(k) = p[0];
            vd::y(k) = p[1];
            vd::z(k) = p[2];
            vd::elev(k) = p[2];
            ++k;
        }
        vd::in.allocate(nln, 1);
        // Node j of the element is point j, so callers must list the points in the element's own
        // node order, the bottom face before the top one.
        for (int j = 1; j <= nln; ++j) vd::in(j, 1) = j;
        vd::hnew.allocate(2 * nn);
        vd::hnew.fill(0.0);
        vd::iprop = {1};
        vd::iprop_dual = {0};
        vd::link_pm2d.allocate(nn);
        for (int n = 1; n <= nn; ++n) vd::link_pm2d(n) = nn + n;
        vd::inactive = {0, 0};
        vd::kxx = {Kxx};
        vd::kyy = {Kyy};
        vd::kzz = {Kzz};
        vd::kxy = {Kxy};
        vd::kyz = {Kyz};
        vd::kzx = {Kzx};
        vd::kxterms = true;
        vd::k_variable = false;
        vd::isilica = 0;
        vd::saturated = true;
        vd::density = false;
        vd::fluid_pressure = false;
        vd::tetra = false;
        vd::tetramesh = false;
        vd::dual_continuum = false;
        vd::cutoffwallpm = false;
        vd::kgrid = 0;
        vd::processing_3d = 1;
        vd::rho = 1000.0;
        vd::visc = 1.0;
        vd::grav = 9.81;
        for (auto* a : {&vd::vx, &vd::vy, &vd::vz, &vd::vxd, &vd::vyd, &vd::vzd}) a->allocate(1);
        // Zone 1 of type 3: kr = 1 at non-negative pressure heads.
        vd::mprops_unsat_type = {3};
        vd::aentry = {0.0};
        vd::swr = {0.1};
        vd::swrmin = {0.9};
        vd::alpha = {2.0};
        vd::beta = {1.8};
        vd::gamma = {1.0 - 1.0 / 1.8};
        vd::expn = {1.0};
        vd::pore_connect = {0.5};
        vd::unsat_functype = {0};
        vd::krwmin = {0.0};
        vd::pseudo_soil_min_sat = 0.01;
    }
    void block() {
        // A box of 2 x 3 x 4 with nodes 5 to 8 above nodes 1 to 4.
        mesh(8, {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {0, 0, 4}, {2, 0, 4}, {2, 3, 4}, {0, 3, 4}});
    }
    void prism() { mesh(6, {{0, 0, 0}, {2, 0, 0}, {0.5, 3, 0}, {0, 0, 4}, {2, 0, 4}, {0.5, 3, 4}}); }
    // Pressure heads such that the driving head is linear: h = H - z in an unsaturated run.
    void linear_head(double base, bool pressure) {
        for (int n = 1; n <= vd::nn; ++n)
            vd::hnew(n) =
                base + g.a * vd::x(n) + g.b * vd::y(n) + g.c * vd::z(n) - (pressure ? vd::z(n) : 0.0);
    }
    static void expect_tensor(double s, bool cross) {
        // Without cross terms only the diagonal is left. The tensor is symmetric, so each
        // off-diagonal value enters two components.
        const double xy = cross ? Kxy : 0.0, yz = cross ? Kyz : 0.0, zx = cross ? Kzx : 0.0;
        expect_rel(vd::vx(1), -s * (Kxx * g.a + xy * g.b + zx * g.c), "vx");
        expect_rel(vd::vy(1), -s * (xy * g.a + Kyy * g.b + yz * g.c), "vy");
        expect_rel(vd::vz(1), -s * (zx * g.a + yz * g.b + Kzz * g.c), "vz");
    }
};

TEST_F(Flux, BlockAndPrismGiveMinusKGradHSaturatedAndUnsaturated) {
    for (int shape : {8, 6}) {
        for (bool sat : {true, false}) {
            // The trace number joins shape and state: 81 is the saturated block, 60 the
            // unsaturated prism.
            SCOPED_TRACE(shape * 10 + sat);
            shape == 8 ? block() : prism();
            vd::saturated = sat;
            // The lowest pressure head is at (0, 3, 4) of the block: 5 - 0.6 + 2.8 - 4 = 3.2.
            linear_head(5.0, !sat);  // pressure heads stay positive: kr = 1
            tnw::compute_flux();
            expect_tensor(1.0, true);
            vd::kxterms = false;
            tnw::compute_flux();
            expect_tensor(1.0, false);
        }
    }
}

TEST_F(Flux, TetrahedraOfAMeshAndOfTheSplitIgnoreCrossTerms) {
    mesh(4, {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0.5, 0.5, 4}});
    vd::tetra = vd::tetramesh = true;
    vd::netet = 1;
    vd::intet.allocate(4, 1);
    for (int j = 1; j <= 4; ++j) vd::intet(j, 1) = j;
    for (auto* a : {&vd::vxtet, &vd::vytet, &vd::vztet}) a->allocate(1);
    for (bool sat : {true, false}) {
        vd::saturated = sat;
        linear_head(5.0, !sat);
        tnw::compute_flux();
        expect_tensor(1.0, false);
        EXPECT_EQ(vd::vxtet(1), vd::vx(1));
    }
    // A block split into six tetrahedra around its diagonal 1-7: the element value is their mean.
    block();
    vd::tetra = true;
    vd::netet = 6;
    vd::intet.allocate(4, 6);
    // Each tetrahedron holds nodes 1 and 7, and the other two walk the ring 2, 3, 4, 8, 5, 6. All
    // six have volume 24 / 6 = 4, so the plain mean is also the volume-weighted one.
    const int tets[6][4] = {{1, 2, 3, 7}, {1, 3, 4, 7}, {1, 4, 8, 7},
                            {1, 8, 5, 7}, {1, 5, 6, 7}, {1, 6, 2, 7}};
    for (int t = 1; t <= 6; ++t)
        for (int j = 1; j <= 4; ++j) vd::intet(j, t) = tets[t - 1][j - 1];
    for (auto* a : {&vd::vxtet, &vd::vytet, &vd::vztet}) a->allocate(6);
    // The squared term bends the head field, so the tetrahedra get different gradients. With
    // linear heads they would all agree and the mean would prove nothing.
    for (int n = 1; n <= 8; ++n)
        vd::hnew(n) = g.a * vd::x(n) + g.b * vd::y(n) + g.c * vd::z(n) + 0.01 * n * n;
    tnw::compute_flux();
    double mean = 0.0;
    for (int t = 1; t <= 6; ++t) mean += vd::vxtet(t) / 6.0;
    EXPECT_NEAR(vd::vx(1), mean, 1e-14);
    linear_head(5.0, false);
    tnw::compute_flux();
    // The block set kxterms to true, yet the diagonal result is expected: the tetrahedra leave
    // cross terms out whatever the switch says.
    expect_tensor(1.0, false);
}

TEST_F(Flux, HydrostaticFluidPressureColumnHasNoVerticalFlux) {
    block();
    vd::fluid_pressure = true;
    vd::kxterms = false;
    // The unknowns are pressures here. Divided by rho g and added to z they give the same head at
    // every node, about 5.097, so nothing drives a flux.
    for (int n = 1; n <= 8; ++n) vd::hnew(n) = 5e4 - vd::rho * vd::grav * vd::z(n);
    tnw::compute_flux();
    EXPECT_NEAR(vd::vz(1), 0.0, 1e-9);
    // Exact, because nodes at equal height hold identical pressures and their difference is 0; the
    // vertical difference above may carry rounding.
    EXPECT_EQ(vd::vx(1), 0.0);
}

TEST_F(Flux, PseudoSoilFactorAndTheUpstreamNodesPermeability) {
    block();
    vd::saturated = false;
    vd::kxterms = false;
    vd::mprops_unsat_type = {1};
    // Mean pressure head p, element mid-height 2, height 4: factor 1, the minimum, 0.5.
    for (const auto& c : {std::pair{2.0, 1.0}, {-2.0, 0.01}, {0.0, 0.5}}) {
        // The mean of x is 1 and of z is 2, so the mean pressure head is c.first. The factor
        // follows (p + 2) / 4: 1 for p = 2, 0.5 for p = 0, and 0 raised to the minimum 0.01 for p
        // = -2.
        for (int n = 1; n <= 8; ++n) vd::hnew(n) = c.first + g.a * (vd::x(n) - 1.0) - vd::z(n) + 2.0;
        tnw::compute_flux();
        expect_rel(vd::vx(1), -c.second * Kxx * g.a, "pseudo-soil vx");
    }
    // Type 3, driving head rising in x only: each x pair takes the kr of its node at x = 2.
    vd::mprops_unsat_type = {3};
    for (int n = 1; n <= 8; ++n)
        vd::hnew(n) = -0.5 + g.a * vd::x(n) - 0.1 * vd::y(n) * vd::z(n) / 12.0 - vd::z(n);
    double want = 0.0;
    for (int n : {2, 3, 6, 7}) want += -Kxx * (g.a * 2.0 - 0.0) / 2.0 * tnw::kr_from_pw(1, vd::hnew(n)) / 4.0;
    // (H(to) - H(from)) / dx is g.a for every pair; the y-z term is equal on both ends of a pair.
    tnw::compute_flux();
    expect_rel(vd::vx(1), want, "upwind vx");
    // Guards the test itself: with equal permeabilities the sum could not tell which node was
    // used.
    EXPECT_NE(tnw::kr_from_pw(1, vd::hnew(2)), tnw::kr_from_pw(1, vd::hnew(7)));
}

TEST_F(Flux, InactiveElementsKeepTheirEntriesAndTheDualPassClears) {
    block();
    linear_head(5.0, false);
    vd::inactive(1) = 1;
    vd::vx(1) = 42.0;
    tnw::compute_flux();
    EXPECT_EQ(vd::vx(1), 42.0);
    vd::inactive(1) = 0;
    vd::dual_continuum = true;
    vd::processing_3d = 3;
    // A non-zero start separates entries that were cleared from entries never touched. The dual
    // zone is still 0, so the pass has nothing to compute.
    vd::vxd(1) = vd::vyd(1) = vd::vzd(1) = 7.0;
    tnw::compute_flux();
    EXPECT_EQ(vd::vxd(1), 0.0);
    EXPECT_EQ(vd::vyd(1), 0.0);
    EXPECT_EQ(vd::vzd(1), 0.0);
    // With a dual zone the dual unknowns drive it.
    vd::iprop_dual = {1};
    // Copies the heads to the dual unknowns 9 to 16, where link_pm2d points, so the dual flux must
    // equal the one of the porous medium.
    for (int n = 1; n <= 8; ++n) vd::hnew(8 + n) = vd::hnew(n);
    tnw::compute_flux();
    expect_rel(vd::vxd(1), -(Kxx * g.a + Kxy * g.b + Kzx * g.c), "vxd");
}

}  // namespace
