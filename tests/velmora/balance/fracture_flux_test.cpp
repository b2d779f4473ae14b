/*
 * Checks the flux that compute_fluxf leaves in vflong and vflat for one fracture element, and the
 * velocity file that output_fluxf writes. The model state is global, so each case first calls
 * element(), directly or through quad() or tri(), to size the arrays and restore the default
 * flags, and then changes what it needs. linear() puts a head of known gradient g on the nodes.
 * axes() rebuilds the two in-plane directions, so the wanted flux is minus K times the component
 * of g along each.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "rt/array.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/flow/fracture_relations.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"

namespace vd = tnw::vr_data;
namespace bf = tnw::tnwbinaryfilemod;
using tnw::testing::TempDir;
using P3 = std::array<double, 3>;

namespace {

constexpr P3 g{0.3, -0.2, 0.7};  // gradient of the linear head
// K = 8.0e5 * (1.0e-3)^2 = 0.8, the value expected while neither saturation, frozen neighbours nor
// stair factors change it.
constexpr double kFrack = 8.0e5, kAp = 1.0e-3, kK = kFrack * kAp * kAp;

double dot(const P3& a, const P3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The tolerance is relative for wanted values above 1 in size and an absolute 1e-12 below that, so
// a wanted value near zero still allows for rounding.
void expect_rel(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::abs(want))) << what;
}

// One fracture element on nodes 1..n (porous-medium numbering), zone 1, saturated and of constant
// density unless a test says otherwise.
class Fracture : public ::testing::Test {
  protected:
    TempDir dir;
    std::vector<P3> pts;

    void element(std::vector<P3> p) {
        pts = p;
        const int n = static_cast<int>(p.size());
        vd::nn = n;
        vd::nfe = 1;
        vd::x.allocate(n);
        vd::y.allocate(n);
        vd::z.allocate(n);
        vd::elev.allocate(n);
        for (int k = 1; k <= n; ++k) {
            vd::x(k) = p[k - 1][0];
            vd::y(k) = p[k - 1][1];
            vd::z(k) = p[k - 1][2];
            vd::elev(k) = vd::z(k);
        }
        // Room for two sets of unknowns: 1..n for the porous medium and n+1..2n for the fracture.
        // The fill is uniform, so reading the wrong set gives a zero gradient and fails the flux
        // check.
        vd::hnew.allocate(2 * n);
        vd::hnew.fill(-99.0);
        vd::inf.allocate(4, 1);
        vd::inf.fill(0);
        for (int j = 1; j <= n; ++j) vd::inf(j, 1) = j;
        vd::link_pm2frac.allocate(n);
        // On a triangle node 2 maps to unknown 5. The link matters once a test sets frac_scheme to
        // 1.
        for (int j = 1; j <= n; ++j) vd::link_pm2frac(j) = n + j;
        vd::frac_scheme = 0;
        vd::ifrac_id_elem = {1};
        vd::frack = {kFrack};
        vd::fracyes = {1};
        vd::ap = {kAp};
        vd::frack_depth_table = vd::frack_depth_table_perc = false;
        vd::num_perm_elems = 0;
        vd::long_is_horizontal = {0};
        vd::density = false;
        vd::const_visc = true;
        vd::fluid_pressure = false;
        vd::saturated = true;
        vd::tetramesh = false;
        vd::user_corr_frac_vel = false;
        vd::stairway_fractures = false;
        vd::rho = 1000.0;
        vd::visc = 1.0;
        vd::grav = 9.81;
        vd::irelconc = 0;
        vd::wang_naram = false;
        vd::fprops_unsat_type = {1};
        vd::trans_pressf = {-20.0};
        vd::pseudo_soil_min_sat = 0.01;
        vd::vflong = {0.0};
        vd::vflat = {0.0};
    }
    // A 2 x 3 rectangle tilted 30 degrees about the x axis, and a tilted triangle.
    void quad() {
        const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
        element({{0, 0, 0}, {2, 0, 0}, {2, 3 * c, 3 * s}, {0, 3 * c, 3 * s}});
    }
    void tri() { element({{0, 0, 0}, {3, 1, 0.5}, {1, 2, 1}}); }
    // Head h0 + g . P at the unknowns of the nodes; minus z for pressure heads.
    void linear(double h0, bool pressure, int offset = 0) {
        // pts counts from 0 and hnew from 1. As a pressure head with h0 = -4, node 4 of the quad
        // (z = 1.5) gets -4 + 0.530 - 1.5 = -4.970.
        for (std::size_t k = 0; k < pts.size(); ++k)
            vd::hnew(static_cast<int>(k) + 1 + offset) = h0 + dot(g, pts[k]) - (pressure ? pts[k][2] : 0.0);
    }
    // The two local axes as output_fluxf forms them.
    std::pair<P3, P3> axes() const {
        // The second direction starts out towards node 4 of a quadrilateral or node 3 of a
        // triangle.
        const P3 &p1 = pts[0], &p2 = pts[1], &pb = pts.size() == 4 ? pts[3] : pts[2];
        P3 a{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]}, b{pb[0] - p1[0], pb[1] - p1[1], pb[2] - p1[2]};
        // Takes the part along a out of b, which makes the axes perpendicular. It has to come
        // before the scaling to unit length, because the lengths are measured on the final
        // vectors. For the triangle s = 5.5 / 10.25 = 0.537.
        const double s = dot(a, b) / dot(a, a);
        for (int c = 0; c < 3; ++c) b[c] -= s * a[c];
        const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b));
        for (int c = 0; c < 3; ++c) {
            a[c] /= la;
            b[c] /= lb;
        }
        return {a, b};
    }
    void expect_minus_k_grad(double k) const {
        const auto [u1, u2] = axes();
        expect_rel(vd::vflong(1), -k * dot(g, u1), "vflong");
        expect_rel(vd::vflat(1), -k * dot(g, u2), "vflat");
    }
};

TEST_F(Fracture, LinearHeadGivesMinusKGradientAlongTheLocalAxes) {
    for (int shape : {4, 3}) {
        for (bool sat : {true, false}) {
            SCOPED_TRACE(shape * 10 + sat);
            shape == 4 ? quad() : tri();
            // Set after the shape is built, since element() turns saturated back on.
            vd::saturated = sat;
            linear(sat ? 5.0 : -4.0, !sat);
            tnw::compute_fluxf();
            double kr = 1.0;
            if (!sat) {
                double mean = 0.0, sw = 0.0;
                for (int k = 1; k <= shape; ++k) mean += vd::hnew(k);
                // The wanted relative permeability is taken once, at the mean pressure head of the
                // nodes. The bound below makes sure that it really reduces K, so a flux that
                // ignored saturation would fail.
                tnw::compfunc_frac(1, 1, mean / shape, sw, kr);
                ASSERT_LT(kr, 0.9);
            }
            // The parallel-plate law: K = frack ap^2.
            expect_minus_k_grad(kK * kr);
        }
    }
}

TEST_F(Fracture, FractureSchemeOneReadsTheFractureUnknowns) {
    tri();
    vd::frac_scheme = 1;
    linear(5.0, false, 3);  // the pm unknowns hold -99
    tnw::compute_fluxf();
    expect_minus_k_grad(kK);
}

TEST_F(Fracture, HydrostaticVerticalQuadrilateralAndItsBuoyancy) {
    element({{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, 0, 3}});
    // A uniform total head drives no flow, so both components must be exactly zero before density
    // is switched on.
    for (int k = 1; k <= 4; ++k) vd::hnew(k) = 5.0;
    tnw::compute_fluxf();
    EXPECT_EQ(vd::vflong(1), 0.0);
    EXPECT_EQ(vd::vflat(1), 0.0);
    vd::density = true;
    // The excess density (1100 - 1000) / 1000 = 0.1 acts like a head gradient along the vertical
    // side, giving -0.1 * 0.8 = -0.08.
    vd::rhof = {1100.0, 1100.0, 1100.0, 1100.0};
    for (bool horizontal : {false, true}) {
        // The flag decides which component carries the buoyant term: vflong when it is 0, vflat
        // when it is 1.
        vd::long_is_horizontal(1) = horizontal;
        tnw::compute_fluxf();
        expect_rel(horizontal ? vd::vflat(1) : vd::vflong(1), -0.1 * kK, "buoyant axis");
        EXPECT_EQ(horizontal ? vd::vflong(1) : vd::vflat(1), 0.0);
    }
}

TEST_F(Fracture, FrozenNeighboursSetTheConductivity) {
    // k is the wanted conductivity. When all the neighbours present are frozen it is the smallest
    // of their kxx, kyy and kzz: 0.25 for both elements, 0.5 for element 1 alone. One thawed
    // neighbour, or no neighbour, leaves the parallel-plate value.
    struct Case {
        int e1, e2;
        bool f1, f2;
        double k;
    };
    // Element conductivities: element 1 (2, 3, 0.5), element 2 (4, 0.25, 6).
    for (const Case& c :
         {Case{1, 2, true, true, 0.25}, Case{1, 2, true, false, kK}, Case{0, 1, true, false, 0.5},
          Case{2, 0, true, false, 0.25}, Case{0, 0, false, false, kK}}) {
        SCOPED_TRACE(c.e1 * 10 + c.e2);
        quad();
        linear(5.0, false);
        vd::num_perm_elems = 1;
        vd::k_variable = true;
        vd::kxx = {2.0, 4.0};
        vd::kyy = {3.0, 0.25};
        vd::kzz = {0.5, 6.0};
        vd::ifrac_3d_elem_map.allocate(1, 2);
        vd::ifrac_3d_elem_map(1, 1) = c.e1;
        vd::ifrac_3d_elem_map(1, 2) = c.e2;
        // f1 and f2 say whether the first and second neighbour given is frozen.
        vd::permafrost_3d_element = {0, 0};
        // A single neighbour may sit in either slot: for {0, 1} the first one given is element 1,
        // from the second slot.
        const int first = c.e1 > 0 ? c.e1 : c.e2;
        if (first > 0 && c.f1) vd::permafrost_3d_element(first) = 1;
        if (c.e1 > 0 && c.e2 > 0 && c.f2) vd::permafrost_3d_element(c.e2) = 1;
        tnw::compute_fluxf();
        expect_minus_k_grad(c.k);
    }
}

TEST_F(Fracture, StairwayRulesTestTheDipOfEveryTriangle) {
    for (bool density : {false, true}) {
        SCOPED_TRACE(density);
        tri();
        vd::density = density;
        // Equal to rho, so switching density on adds no buoyancy and the wanted fluxes stay the
        // same in both passes.
        vd::rhof = {1000.0, 1000.0, 1000.0};
        vd::x1_ = {0.0};
        vd::x2_ = {0.0};
        vd::x3_ = {0.0};
        linear(5.0, false);
        vd::stairway_fractures = true;
        vd::global_nplane = 1;
        vd::stair_factor_x = 1.0;
        vd::stair_factor_y = 3.0;
        vd::stair_factor_z = 2.0;
        tnw::compute_fluxf();
        const auto [u1, u2] = axes();
        expect_rel(vd::vflong(1), -kK * dot(g, u1), "vflong");
        expect_rel(vd::vflat(1), -2.0 * kK * dot(g, u2), "vflat times the z factor");
    }
    // A horizontal triangle with its first edge along x takes the y factor on its second axis.
    element({{0, 0, 0}, {3, 0, 0}, {1, 2, 0}});
    linear(5.0, false);
    // element() has cleared both correction flags, so they are set again for the new shape.
    vd::stairway_fractures = true;
    vd::global_nplane = 1;
    vd::stair_factor_y = 3.0;
    vd::stair_factor_z = 2.0;
    // With both flags on, the x factor scales both axes: vflong is -0.5 * 0.8 * 0.3 = -0.12 and
    // vflat is -0.5 * 3 * 0.8 * -0.2 = 0.24.
    vd::user_corr_frac_vel = true;
    vd::stair_factor_x = 0.5;
    tnw::compute_fluxf();
    expect_rel(vd::vflong(1), -0.5 * kK * g[0], "x factor only");
    expect_rel(vd::vflat(1), -1.5 * kK * g[1], "x and y factors");
}

TEST_F(Fracture, VelocityFileHoldsGlobalComponentsOverPorosityAndSaturation) {
    vd::prefix = "m";
    vd::ipfvel = 2;
    vd::steady_state = true;
    vd::fpor_perm = false;
    vd::fzpor = {0.4};
    vd::dprop2 = tnw::rt::Array2<float>();
    tnw::outputvariablecontrolmod::vars = tnw::rt::Array<tnw::outputvariablecontrolmod::OutputVariable>();
    tnw::outputvariablecontrolmod::nvars = 0;
    for (int shape : {4, 3}) {
        SCOPED_TRACE(shape);
        shape == 4 ? quad() : tri();
        vd::satfrac = {0.8};
        linear(5.0, false);
        tnw::compute_fluxf();
        tnw::output_fluxf();
        tnw::rt::Array2<float> v(1, 3);
        std::string header;
        // output_fluxf has already advanced ipfvel, so the current value names the file just
        // written: 3 for the quad, 4 for the triangle.
        bf::read_r4_2d("mo.v_frac." + vd::outputtimeindex(vd::ipfvel), 1, bf::Span2<float>(v), &header);
        EXPECT_EQ(header.substr(0, 6), "1.e20 ");
        EXPECT_EQ(header.substr(65, 15), "R04030000000001");
        // -K times the part of the gradient in the element's plane.
        const auto [u1, u2] = axes();
        for (int c = 0; c < 3; ++c) {
            // With porosity 0.4 and saturation 0.8 the factor on the in-plane gradient is -0.8 /
            // 0.32 = -2.5.
            const double want = -kK * (dot(g, u1) * u1[c] + dot(g, u2) * u2[c]) / 0.4 / 0.8;
            // The file holds single precision, hence the wider relative tolerance; the small
            // absolute term covers components near zero.
            EXPECT_NEAR(v(1, c + 1), want, 1e-6 * std::abs(want) + 1e-12) << c;
        }
    }
    EXPECT_EQ(vd::ipfvel, 4);
    // With the variable switched off, the call must not advance the file counter.
    tnw::outputvariablecontrolmod::setpublicoutputvar("v_frac", false);
    tnw::output_fluxf();
    EXPECT_EQ(vd::ipfvel, 4);
}

}  // namespace
