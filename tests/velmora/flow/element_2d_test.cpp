#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "element_2d_fixture.h"
#include "flow2d_fixture.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::IVec8;
using tnw::Vec8;
using tnw::testing::Element2d;
using tnw::testing::flow2d_model;
using tnw::testing::Point;

const double pi_2d = 3.141592653589793;

struct Geometry {
    double xl = -1, yl = -1, area = -1, angle = -1, d1 = 0, d2 = 0, d3 = 0, f = 0, g = 0;
    Vec8 bx{}, by{};
    void of(int n, bool projected) {
        IVec8 nodes{};
        for (int k = 1; k <= n; ++k) nodes(k) = k;
        tnw::freldim(n, nodes, xl, yl, area, bx, by, angle, d1, d2, d3, 1, f, g, projected);
    }
};

TEST(Element2dGeometry, TrianglesFlatAndInASlopingPlane) {
    const double c = std::cos(pi_2d / 6), s = std::sin(pi_2d / 6);
    struct Row {
        const char* what;
        std::vector<Point> pts;
        bool projected;
    };
    const Row rows[] = {
        {"flat, projected", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true},
        {"flat, own plane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
        {"tilted 30 degrees about x, own plane", {{0, 0, 0}, {1, 0, 0}, {0, c, s}}, false},
    };
    for (const Row& r : rows) {
        flow2d_model(r.pts);
        Geometry g;
        g.of(3, r.projected);
        EXPECT_NEAR(g.area, 0.5, 1e-14) << r.what;
        const double bx[] = {-1, 1, 0}, by[] = {-1, 0, 1};
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(g.bx(k), bx[k - 1], 1e-14) << r.what << " " << k;
            EXPECT_NEAR(g.by(k), by[k - 1], 1e-14) << r.what << " " << k;
        }
    }
    // The dip and the slopes of a variable-density fracture in the tilted plane.
    flow2d_model({{0, 0, 0}, {1, 0, 0}, {0, c, s}});
    vd::density = true;
    vd::x1_(1) = 0.0, vd::x2_(1) = 1.0, vd::x3_(1) = 0.25;
    Geometry g;
    g.of(3, false);
    EXPECT_NEAR(g.angle, pi_2d / 6, 1e-12);
    EXPECT_NEAR(g.f, 0.0, 1e-14);
    EXPECT_NEAR(g.g, s, 1e-14);
    EXPECT_DOUBLE_EQ(g.d1, -0.75);
    EXPECT_DOUBLE_EQ(g.d2, -0.25);
    EXPECT_DOUBLE_EQ(g.d3, 1.0);
}

TEST(Element2dGeometry, Quadrilaterals) {
    flow2d_model({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    Geometry g;
    g.of(4, true);
    EXPECT_DOUBLE_EQ(g.xl, 2.0);
    EXPECT_DOUBLE_EQ(g.yl, 1.0);
    EXPECT_DOUBLE_EQ(g.area, 2.0);
    EXPECT_DOUBLE_EQ(g.angle, 0.0);
    // A vertical rectangle has no horizontal projection, and stands at a right angle.
    flow2d_model({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    g.of(4, true);
    EXPECT_DOUBLE_EQ(g.xl, 1.0);
    EXPECT_DOUBLE_EQ(g.yl, 0.0);
    EXPECT_DOUBLE_EQ(g.area, 0.0);
    g.of(4, false);
    EXPECT_DOUBLE_EQ(g.area, 1.0);
    EXPECT_DOUBLE_EQ(g.angle, pi_2d / 2);
    // Any other node count writes nothing.
    Geometry none;
    none.of(5, false);
    EXPECT_EQ(none.area, -1.0);
}

TEST(Element2dGeometry, BuoyancySignsOfQuadrilateralFractures) {
    struct Row {
        const char* what;
        std::vector<Point> pts;
        double signs[4];
        double zl;
    };
    const Row rows[] = {
        {"node 3 above node 1", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0.5}, {0, 1, 0.5}}, {-1, -1, 1, 1}, 2.0},
        {"node 3 below node 1", {{0, 0, 0.5}, {2, 0, 0.5}, {2, 1, 0}, {0, 1, 0}}, {1, 1, -1, -1}, 2.0},
        {"horizontal", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {0, 0, 0, 0}, 2.0},
        {"vertical, top edge 3-4", {{0, 0, 0}, {3, 0, 0}, {3, 0, 1}, {0, 0, 1}}, {-1, -1, 1, 1}, 3.0},
        {"vertical, top edge 1-2", {{0, 0, 2}, {3, 0, 2}, {3, 0, 1}, {0, 0, 1}}, {1, 1, -1, -1}, 3.0},
    };
    for (const Row& r : rows) {
        flow2d_model(r.pts);
        IVec8 nodes{};
        for (int k = 1; k <= 4; ++k) nodes(k) = k;
        tnw::Vec8 sign;
        sign.fill(7.0);  // a previous element's signs must not survive
        double zl = 0;
        tnw::freldim_df(4, nodes, zl, sign);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(sign(k), r.signs[k - 1]) << r.what << " " << k;
        EXPECT_DOUBLE_EQ(zl, r.zl) << r.what;
    }
}

// Overland sheet flow at uniform depth d over a plane tilted by S along x, L long and w wide.
class SheetFlow : public ::testing::Test {
  protected:
    static constexpr double L = 4.0, w = 2.0, S = 0.01, d = 0.05, manning = 0.03;
    void SetUp() override {
        flow2d_model({{0, 0, 1.0}, {L, 0, 1.0 - S * L}, {L, w, 1.0 - S * L}, {0, w, 1.0}});
        vd::processing_2d = 4;
        vd::xyfrictionsave.fill(manning);
        for (int k = 1; k <= 4; ++k) vd::hnew(k) = vd::hold(k) = d;
        vd::do_mass_balance = true;
    }
    double manning_discharge() const { return std::pow(d, 5.0 / 3.0) * std::sqrt(S) / manning * w; }
};

TEST_F(SheetFlow, RectangleCarriesTheManningDischarge) {
    for (bool upstream : {true, false}) {
        vd::upstream = upstream;
        Element2d el{1, 2, 3, 4};
        el.run();
        EXPECT_NEAR(el.inflow(2) + el.inflow(3), manning_discharge(), 1e-12 * manning_discharge())
            << upstream;
        EXPECT_NEAR(el.inflow(1) + el.inflow(4), -manning_discharge(), 1e-12 * manning_discharge())
            << upstream;
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(el.row_sum(i), 0.0, 1e-12) << upstream;
        // The water volume of each node's share.
        EXPECT_NEAR(el.vol(1), L * w / 4 * d, 1e-15);
    }
}

TEST_F(SheetFlow, TrianglePairCarriesTheManningDischarge) {
    vd::upstream = true;
    Element2d t1{1, 2, 3}, t2{1, 3, 4};
    t1.run();
    t2.run();
    EXPECT_NEAR(t1.inflow(2) + t1.inflow(3) + t2.inflow(2), manning_discharge(), 1e-12 * manning_discharge());
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(t1.row_sum(i), 0.0, 1e-12);
}

TEST(Element2d, FracturePlateCarriesTheParallelPlateDischarge) {
    const double L = 3.0, w = 0.5, ap = 1e-3, mu = 1e-3, rho = 1000.0, g = 9.81;
    flow2d_model({{0, 0, 0}, {L, 0, 0}, {L, w, 0}, {0, w, 0}});
    vd::processing_2d = 2;
    vd::saturated = true;
    vd::steady_state = true;
    vd::ap(1) = ap;
    vd::fracyes(1) = 1;
    vd::frack(1) = rho * g / (12 * mu);
    const double h1 = 2.0, h2 = 1.5;
    vd::hnew(1) = vd::hnew(4) = h1;
    vd::hnew(2) = vd::hnew(3) = h2;
    Element2d el{1, 2, 3, 4};
    el.run();
    const double q = rho * g * ap * ap * ap * w * (h1 - h2) / (12 * mu * L);
    // A saturated run solves A h = b: the inflow is minus row (A h) at the heads themselves.
    double in = 0.0;
    for (int i : {2, 3})
        for (int j = 1; j <= 4; ++j) in -= el.A(i, j) * vd::hnew(j);
    EXPECT_NEAR(in, q, 1e-12 * q);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(el.row_sum(i), 0.0, 1e-18);
    EXPECT_EQ(el.vdt, 0.0);
}

// A plate six times longer than wide couples the nodes of its long sides positively. With positive
// couplings removed it takes the two-point form, with no positive pair, and carries the parallel-
// plate discharge of heads falling along its length and across it, as its own form does;
// dropping the positive pairs alone would conduct some 12 times more along its length.
TEST(Element2d, FracturePlateWithoutPositiveCouplingsKeepsTheParallelPlateDischarge) {
    const double L = 3.0, w = 0.5, ap = 1e-3, mu = 1e-3, rho = 1000.0, g = 9.81, dh = 0.5;
    for (const bool cut : {false, true})
        for (const bool along : {true, false}) {
            SCOPED_TRACE(std::string(cut ? "positive couplings removed, " : "") +
                         (along ? "along" : "across"));
            flow2d_model({{0, 0, 0}, {L, 0, 0}, {L, w, 0}, {0, w, 0}});
            vd::processing_2d = 2;
            vd::saturated = true;
            vd::steady_state = true;
            vd::ap(1) = ap;
            vd::fracyes(1) = 1;
            vd::frack(1) = rho * g / (12 * mu);
            vd::rem_neg_c = cut;
            // Held high on the side x = 0 (along) or y = 0 (across).
            for (int k = 1; k <= 4; ++k) vd::hnew(k) = 1.0;
            const int high[2] = {1, along ? 4 : 2}, low[2] = {3, along ? 2 : 4};
            for (int k : high) vd::hnew(k) += dh;
            Element2d el{1, 2, 3, 4};
            el.run();
            vd::rem_neg_c = false;
            const double q = rho * g * ap * ap * ap * (along ? w / L : L / w) * dh / (12 * mu);
            double in = 0.0;
            for (int i : low)
                for (int j = 1; j <= 4; ++j) in -= el.A(i, j) * vd::hnew(j);
            EXPECT_NEAR(in, q, 1e-12 * q);
            for (int i = 1; i <= 4; ++i) {
                EXPECT_NEAR(el.row_sum(i), 0.0, 1e-18);
                if (cut)
                    for (int j = 1; j <= 4; ++j)
                        if (j != i) {
                            EXPECT_LE(el.A(i, j), 0.0) << i << ", " << j;
                        }
            }
        }
}

TEST(Element2d, SaturatedOverlandIsTheWeightedGeometricConductance) {
    flow2d_model({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    vd::processing_2d = 4;
    vd::saturated = true;
    vd::tw = 0.5;
    vd::min_elem_eslope = 1e-4;  // flat: q = 1 / sqrt(1e-4) = 100
    vd::xyfrictionsave(1, 1) = 2.0;
    vd::xyfrictionsave(1, 2) = 4.0;
    Element2d el{1, 2, 3, 4};
    el.run();
    const double tx = 100.0 / 2.0, ty = 100.0 / 4.0;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(el.b(i), 0.0);
        for (int j = 1; j <= 4; ++j)
            if (i != j) {
                EXPECT_NEAR(el.A(i, j), 0.5 * (tx * vd::edll(i, j) + ty * vd::edtt(i, j)), 1e-12) << i << j;
            }
        EXPECT_NEAR(el.row_sum(i), 0.0, 1e-12);
    }
}

TEST(Element2d, FlatDryElementCarriesNothing) {
    flow2d_model({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    vd::processing_2d = 4;
    vd::upstream = true;
    vd::rillsh(1) = 0.01;
    vd::min_depth = 1e-8;
    for (int k = 1; k <= 4; ++k) vd::hnew(k) = vd::hold(k) = -1.0;
    Element2d el{1, 2, 3, 4};
    for (bool balance : {true, false}) {
        vd::do_mass_balance = balance;
        vd::steady_state = !balance;
        el.run();
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) EXPECT_EQ(el.A(i, j), 0.0) << balance << i << j;
    }
}

TEST(Element2d, AxisymmetricRunsScaleBothStorageFactors) {
    flow2d_model({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});
    vd::processing_2d = 4;
    vd::do_mass_balance = true;
    for (int k = 1; k <= 4; ++k) {
        vd::hnew(k) = 0.2;
        vd::hold(k) = 0.1;
    }
    Element2d plain{1, 2, 3, 4};
    plain.run();
    vd::axisym = true;
    Element2d ring{1, 2, 3, 4};
    ring.run();
    const double f = 2 * 2 * pi_2d * 1.5;
    EXPECT_NEAR(ring.vdt, f * plain.vdt, 1e-12);
    // The depth storage change scales with the conductances.
    EXPECT_NEAR(ring.rate(1), f * plain.rate(1), 1e-12);
    EXPECT_NEAR(ring.b(1), f * plain.b(1), 1e-12);
    // No conductance across the rings: on the flat square (Tx = Ty) the pair 1-2 keeps only its
    // along-ring part, -2/6 Tx instead of -1/6 Tx, and the pair 1-4 only +1/6 Tx instead of -1/6 Tx.
    EXPECT_NEAR(ring.A(1, 2), 2 * f * plain.A(1, 2), 1e-9 * std::abs(ring.A(1, 2)));
    EXPECT_NEAR(ring.A(1, 4), -f * plain.A(1, 4), 1e-9 * std::abs(ring.A(1, 4)));
}

TEST(Element2dDeathTest, ZeroAreaStopsTheRun) {
    for (int domain : {4, 2}) {
        flow2d_model({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
        vd::processing_2d = domain;
        Element2d el{1, 2, 3};
        const char* text =
            domain == 4 ? "Overland element 1 has zero area: 0" : "Fracture element 1 has zero area: 0";
        EXPECT_EXIT(el.run(), ::testing::ExitedWithCode(1), text);
    }
}

TEST(Element2d, ReservoirInflowFromHigherWetNeighboursOutsideTheGroup) {
    flow2d_model({{0, 0, 0.0}, {1, 0, 1.0}, {0, 1, 1.0}});
    vd::processing_2d = 4;
    vd::upstream = true;
    vd::existbc_reservoirspillway = true;
    vd::hydgrf_node_is(1) = 7;  // node 1 drains into group 7, its neighbours belong to none
    vd::hnew(1) = 0.2;
    vd::hnew(2) = 0.1;  // wet and higher
    vd::hnew(3) = 0.0;  // higher but dry
    for (int k = 1; k <= 3; ++k) vd::hold(k) = vd::hnew(k);
    Element2d el{1, 2, 3};
    el.residual();
    const double a12 = el.A(1, 2);
    el.run();
    EXPECT_NEAR(vd::a_olf_flux(1), (0.2 - 1.1) * a12, 1e-12 * std::abs(a12));
    EXPECT_EQ(vd::a_olf_flux(2), 0.0);
    // Two wet higher neighbours add up.
    vd::a_olf_flux.fill(0.0);
    vd::hnew(3) = 0.3;
    el.residual();
    const double b12 = el.A(1, 2), b13 = el.A(1, 3);
    el.run();
    EXPECT_NEAR(vd::a_olf_flux(1), (0.2 - 1.1) * b12 + (0.2 - 1.3) * b13, 1e-12 * std::abs(b13));
}

TEST(Element2d, SurfaceExchangeCoefficientsAndLeakageAreas) {
    flow2d_model({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    vd::processing_2d = 4;
    vd::olf_scheme = 1;
    vd::saturated = true;  // coefficients only, no exchange evaluation
    vd::olf_couple_length(1) = 0.25;
    Element2d el{1, 2, 3, 4};
    el.run();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(el.cx(k), 0.5 / 0.25);
        EXPECT_DOUBLE_EQ(vd::bottom_leakage_area(k), 0.5);
    }
    // Above an inactive 3-D element: no exchange, the area still counts.
    vd::inactive(1) = 1;
    el.run();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(el.cx(k), 0.0);
        EXPECT_DOUBLE_EQ(vd::bottom_leakage_area(k), 1.0);
    }
    // Balance passes add no area.
    vd::do_mass_balance = true;
    el.run();
    EXPECT_DOUBLE_EQ(vd::bottom_leakage_area(1), 1.0);
}

// Buoyancy along the dip of an inclined fracture at uniform (freshwater) head: with a fluid denser
// than the reference the element carries water down the dip, into its lower nodes and out of its
// upper ones, at the rate T (rho / rho0 - 1) sin(dip) times the element's width across the dip
// (quadrilaterals, shared by their two lower and two upper nodes) or the load of the linear shape
// functions (triangles); the pressure form carries the weight of the fluid itself, T g rho.
TEST(Element2d, DenserFluidInAnInclinedFractureFlowsDownTheDip) {
    const double c = std::cos(pi_2d / 6), s = std::sin(pi_2d / 6);
    enum Form { relative_density, concentration, pressure };
    struct Row {
        const char* what;
        std::vector<Point> pts;
        Form form;
        double expected[4];  // inflow into each node per unit driving term
    };
    // Quadrilateral: nodes 1, 2 along the strike at the bottom, 3, 4 up the dip (rise 0.5 over 1
    // across the strike), width 2 across the dip. Triangle: a unit right triangle tilted 30
    // degrees about x, node 3 up the dip.
    const std::vector<Point> quad = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0.5}, {0, 1, 0.5}};
    const std::vector<Point> tri = {{0, 0, 0}, {1, 0, 0}, {0, c, s}};
    const double qsin = 0.5 / std::sqrt(1.25);
    const Row rows[] = {
        {"quadrilateral, relative density", quad, relative_density, {qsin, qsin, -qsin, -qsin}},
        {"quadrilateral, concentration", quad, concentration, {qsin, qsin, -qsin, -qsin}},
        {"quadrilateral, pressure form", quad, pressure, {qsin, qsin, -qsin, -qsin}},
        {"triangle, relative density", tri, relative_density, {0.5 * s, 0.0, -0.5 * s, 0.0}},
        {"triangle, concentration", tri, concentration, {0.5 * s, 0.0, -0.5 * s, 0.0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        flow2d_model(r.pts);
        const int n = static_cast<int>(r.pts.size());
        vd::processing_2d = 2;
        vd::saturated = vd::steady_state = true;
        vd::density = r.form != pressure;
        vd::fluid_pressure = r.form == pressure;
        vd::const_visc = true;
        vd::irelconc = r.form == concentration ? 1 : 0;
        vd::gamdens = 0.025;
        vd::cmax = 2.0;
        for (int k = 1; k <= n; ++k) {
            vd::rhof(k) = 1025.0;
            vd::viscf(k) = vd::visc;
            vd::cnew(k) = vd::cold(k) = 2.0;  // rho / rho0 - 1 = 0.025 as well
            vd::hnew(k) = vd::hold(k) = 1.0;
        }
        // Local x coordinates of the triangle along the strike.
        vd::x1_(1) = 0.0, vd::x2_(1) = 1.0, vd::x3_(1) = 0.0;
        Element2d el = n == 4 ? Element2d{1, 2, 3, 4} : Element2d{1, 2, 3};
        el.run();
        // Transmissivity of the zone: frack ap, or ap^3 rho g / (12 mu) in the pressure form
        // (whose unknowns are pressures, so that the weight enters with g rho).
        const double T = r.form == pressure ? vd::rho / (12.0 * vd::visc) : 1.0;
        const double drive = r.form == pressure ? T * vd::grav * vd::rho : T * 0.025;
        const double width = n == 4 ? 0.5 * 2.0 : 1.0;  // each node's share of the width across the dip
        double sum = 0.0;
        for (int k = 1; k <= n; ++k) {
            // Element inflow at uniform head: b - A h, and A h vanishes with the zero row sums.
            double in = el.b(k);
            for (int j = 1; j <= n; ++j) in -= el.A(k, j) * vd::hnew(j);
            EXPECT_NEAR(in, r.expected[k - 1] * drive * width, 1e-12 * drive) << "node " << k;
            sum += in;
        }
        EXPECT_NEAR(sum, 0.0, 1e-12 * drive);
    }
    vd::density = vd::fluid_pressure = vd::saturated = vd::steady_state = false;
    vd::irelconc = 0;
}

}  // namespace
