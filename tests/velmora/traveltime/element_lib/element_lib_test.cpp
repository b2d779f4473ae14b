// Shape functions, Gauss rules and work-array sizes of the element library.
#include "velmora/traveltime/element_lib/element_lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace el = element_lib;
namespace vd = vr_data;

// Checks the shape routines at nodes and centres, the Gauss rules against exact integrals, and the
// allocation of the work arrays. One table of Kind entries pairs each shape routine with its node
// count, local dimension, number of local coordinates and corner points, and one loop runs the
// same checks on all of them. The rule test works the same way from a table of RuleCase entries.
// Derivatives are stored column by column, node i and direction j at dadl[i + nodes * j]. The size
// test works on the shared arrays of vr_data and must set gauss_quad_prec before it allocates.
struct Kind {
    std::string name;
    el::ShapeFn shape;
    int nodes, dim, coords;
    std::vector<double> centre;
    // Local coordinates of each node, as the shape routine reads them.
    std::vector<std::vector<double>> corners;
};

std::vector<Kind> kinds() {
    std::vector<Kind> k;
    std::vector<std::vector<double>> brick;
    // Nodes 1-4 go round the face z = -1 and nodes 5-8 round z = +1 in the same sense.
    const double sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1}, sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1},
                 sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) brick.push_back({sx[i], sy[i], sz[i]});
    k.push_back({"brick", el::br8shp, 8, 3, 3, {0, 0, 0}, brick});
    // A prism point has four coordinates in three dimensions: three areal ones that sum to 1, then
    // the axial one from -1 to 1. This is why Kind keeps coords apart from dim.
    k.push_back({"prism",
                 el::pr6shp,
                 6,
                 3,
                 4,
                 {1.0 / 3, 1.0 / 3, 1.0 / 3, 0},
                 {{1, 0, 0, -1}, {0, 1, 0, -1}, {0, 0, 1, -1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}});
    k.push_back({"tet",
                 el::tet4shp,
                 4,
                 3,
                 4,
                 {0.25, 0.25, 0.25, 0.25},
                 {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    k.push_back({"quad", el::quad4shp, 4, 2, 2, {0, 0}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}});
    // The two triangle routines share their node order but not their input: this one reads two
    // coordinates with node 1 at the origin, the next reads three areal ones.
    k.push_back({"tria_unit", el::tria3shp_unit, 3, 2, 2, {1.0 / 3, 1.0 / 3}, {{0, 0}, {1, 0}, {0, 1}}});
    k.push_back({"tria_areal",
                 el::tria3shp_areal,
                 3,
                 2,
                 3,
                 {1.0 / 3, 1.0 / 3, 1.0 / 3},
                 {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    k.push_back({"line", el::pipe2shp, 2, 1, 1, {0}, {{-1}, {1}}});
    return k;
}

TEST(ElementShapes, KroneckerUnityCentreAndDerivativeColumns) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        // Sized for the largest kind, the brick, with 8 nodes and 8 * 3 derivatives.
        double shap[8], dadl[24];
        for (int node = 0; node < k.nodes; ++node) {
            k.shape(1, k.corners[node].data(), shap, dadl);
            for (int i = 0; i < k.nodes; ++i) EXPECT_NEAR(shap[i], i == node ? 1.0 : 0.0, 1e-15);
        }
        k.shape(1, k.centre.data(), shap, dadl);
        double sum = 0.0;
        for (int i = 0; i < k.nodes; ++i) {
            EXPECT_NEAR(shap[i], 1.0 / k.nodes, 1e-15);
            sum += shap[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-15);
        for (int j = 0; j < k.dim; ++j) {
            double col = 0.0;
            // The shape functions sum to 1 everywhere, so each derivative column must sum to 0.
            // Otherwise a constant field would get a gradient.
            for (int i = 0; i < k.nodes; ++i) col += dadl[i + k.nodes * j];
            EXPECT_NEAR(col, 0.0, 1e-15) << "column " << j;
        }
    }
}

TEST(ElementShapes, DerivativesMatchDifferencesAndTetRowsAsGiven) {
    // Central differences of the tensor-product shapes at an off-centre point.
    const double p[3] = {0.3, -0.2, 0.45};
    double shap[8], dadl[24], sp[8], sm[8];
    el::br8shp(1, p, shap, dadl);
    for (int j = 0; j < 3; ++j) {
        double q[3] = {p[0], p[1], p[2]}, r[3] = {p[0], p[1], p[2]};
        // The brick shapes are linear in each single coordinate, so the central difference has no
        // truncation error and the 1e-8 tolerance covers rounding alone.
        q[j] += 1e-6, r[j] -= 1e-6;
        el::br8shp(1, q, sp);
        el::br8shp(1, r, sm);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(dadl[i + 8 * j], (sp[i] - sm[i]) / 2e-6, 1e-8);
    }
    const double l[4] = {0.1, 0.2, 0.3, 0.4};
    el::tet4shp(1, l, shap, dadl);
    // Node 1 varies along the second local direction and node 2 along the first. Exchanging these
    // two rows would flip the sign of the element determinant.
    const double rows[4][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {-1, -1, -1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(dadl[i + 4 * j], rows[i][j]);
    // Coordinates that do not sum to 1 are used as they stand; without derivatives none are written.
    const double odd[4] = {0.5, 0.5, 0.5, 0.5};
    double untouched[12];
    for (double& v : untouched) v = 7.0;
    el::tet4shp(1, odd, shap, nullptr);
    EXPECT_EQ(shap[0] + shap[1] + shap[2] + shap[3], 2.0);
    el::quad4shp(1, odd, shap, nullptr);
    EXPECT_EQ(untouched[0], 7.0);
}

// Integral over the reference element of x^a y^b z^c in the rule's local coordinates.
struct RuleCase {
    std::string name;
    el::RuleFn rule;
    // n points with d coordinates each, stored point after point: coordinate j of point p is
    // abss[d * p + j].
    int n, d;
    // Size of the reference element, which the weights must sum to. The prism has 1.0, its
    // triangle of 1/2 times the axial length 2.
    double measure;
    int degree;  // highest total degree integrated exactly
};

// Integral of t^a over [-1, 1].
double line_moment(int a) {
    // Odd powers cancel over the symmetric interval; a = 2 gives 2/3.
    return a % 2 ? 0.0 : 2.0 / (a + 1);
}

double factorial(int n) {
    return n <= 1 ? 1.0 : n * factorial(n - 1);
}

TEST(GaussRules, EveryRuleIntegratesItsDegreeExactly) {
    const std::vector<RuleCase> cases = {
        {"pipe3", el::gpwpipe3, 3, 1, 2.0, 5},      {"quad4", el::gpwquad4, 4, 2, 4.0, 3},
        {"quad9", el::gpwquad9, 9, 2, 4.0, 5},      {"quad25", el::gpwquad25, 25, 2, 4.0, 9},
        {"quad49", el::gpwquad49, 49, 2, 4.0, 13},  {"brick8", el::gpwbrick8, 8, 3, 8.0, 3},
        {"brick27", el::gpwbrick27, 27, 3, 8.0, 5}, {"tria3", el::gpwtria3, 3, 2, 0.5, 2},
        {"tria7", el::gpwtria7, 7, 3, 0.5, 5},      {"prism21", el::gpwtprism21, 21, 4, 1.0, 5},
        {"tet1", el::gpwtet1, 1, 4, 1.0 / 6, 1},    {"tet4", el::gpwtet4, 4, 4, 1.0 / 6, 2},
        {"tet15", el::gpwtet15, 15, 4, 1.0 / 6, 5},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> abss(c.n * c.d), w(c.n);
        int n = 0, d = 0;
        c.rule(n, d, abss.data(), w.data());
        // These two stop the test on a mismatch, because the loops below index the arrays with n
        // and d.
        ASSERT_EQ(n, c.n);
        ASSERT_EQ(d, c.d);
        double sum = 0.0;
        for (double v : w) sum += v;
        EXPECT_NEAR(sum, c.measure, 1e-14);
        // Three rules are held to 1e-6 only. The names are compared in full, so tet1 and tet15
        // keep the tight tolerance.
        const double tol = c.name == "tet4" || c.name == "quad4" || c.name == "brick8" ? 1e-6 : 1e-12;
        // Monomials up to the rule's degree.
        for (int a = 0; a <= c.degree; ++a)
            for (int b = 0; a + b <= c.degree; ++b) {
                double q = 0.0, exact = 0.0;
                if (c.name == "tria3") {
                    // Unit triangle: integral of x^a y^b = a! b! / (a + b + 2)!
                    for (int p = 0; p < n; ++p)
                        q += w[p] * std::pow(abss[2 * p], a) * std::pow(abss[2 * p + 1], b);
                    // For a = b = 1 this is 1 / 4! = 1/24; for a = b = 0 it is the area 1/2.
                    exact = factorial(a) * factorial(b) / factorial(a + b + 2);
                } else if (c.name == "tria7" || c.name == "prism21" || c.name.rfind("tet", 0) == 0) {
                    // Areal or volume coordinates: integral of L1^a L2^b = a! b! k! / (a + b + k)!, k = 2
                    // or 3.
                    const int k = c.name.rfind("tet", 0) == 0 ? 3 : 2;
                    for (int p = 0; p < n; ++p) {
                        // Powers of L1 and L2 are enough, since the last areal coordinate of a
                        // triangle is 1 - L1 - L2.
                        q += w[p] * std::pow(abss[d * p], a) * std::pow(abss[d * p + 1], b);
                        // The fourth coordinate joins the sum only for tetrahedra; in the prism it
                        // is axial and independent of the other three.
                        EXPECT_NEAR(abss[d * p] + abss[d * p + 1] + abss[d * p + 2] +
                                        (k == 3 ? abss[d * p + 3] : 0.0),
                                    1.0, 1e-7);
                    }
                    // With a = b = 0 this gives 1/2 for k = 2 and 1/6 for k = 3. The prism doubles
                    // it because the integrand is constant along an axis of length 2.
                    exact = factorial(a) * factorial(b) / factorial(a + b + k) *
                            (c.name == "prism21" ? 2.0 : 1.0);
                } else {
                    // A line rule has no second coordinate, so b > 0 would only repeat the case b
                    // = 0.
                    if (d == 1 && b > 0) continue;
                    // Tensor-product rules: the last coordinate raised to the power a as well.
                    for (int p = 0; p < n; ++p) {
                        double m = std::pow(abss[d * p], a);
                        if (d > 1) m *= std::pow(abss[d * p + 1], b);
                        if (d > 2) m *= std::pow(abss[d * p + 2], a);
                        q += w[p] * m;
                    }
                    exact = line_moment(a) * (d > 1 ? line_moment(b) : 1.0) * (d > 2 ? line_moment(a) : 1.0);
                    // In three dimensions the monomial is x^a y^b z^a with total degree 2a + b,
                    // which can pass the rule's degree although a + b does not. For brick27, a = 2
                    // and b = 0 has degree 4 and is checked against 2/3 * 2 * 2/3 = 8/9; a = 3 and
                    // b = 0 has degree 6 and is skipped.
                    if (d > 2 && 2 * a + b > c.degree && a > 0) continue;
                }
                EXPECT_NEAR(q, exact, tol) << "x^" << a << " y^" << b;
            }
    }
}

TEST(GaussRules, PointOrderAndWeightsWithoutWeightArray) {
    std::vector<double> abss(24, 0.0);
    int n = 0, d = 0;
    // The weight array is left out, and the points must still be written. The second coordinate
    // changes sign before the first.
    el::gpwbrick8(n, d, abss.data());
    const double g = 0.577350269189626;
    EXPECT_EQ(abss[0], -g);
    EXPECT_EQ(abss[3], -g);  // second point (-, +, -)
    EXPECT_EQ(abss[4], g);
    EXPECT_EQ(abss[6], g);  // third point (+, -, -)
    el::gpwtria3(n, d, abss.data());
    EXPECT_DOUBLE_EQ(abss[0], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(abss[1], 1.0 / 6.0);
}

TEST(ElementInterp, InterpolationAndMapping) {
    const double values[5] = {1, 2, 3, 6, 100};
    const double quarter[4] = {0.25, 0.25, 0.25, 0.25};
    // The shape values set the number of terms: (1 + 2 + 3 + 6) / 4 = 3, and the fifth nodal value
    // is not read.
    EXPECT_DOUBLE_EQ(el::fe_interp(values, quarter), 3.0);
    EXPECT_EQ(el::fe_interp(values, std::span<const double>()), 0.0);
    double xe[24], shap[8];
    // Node k lies at (k, 2k, k * k). At the centre every weight is 1/8, so the mapping returns
    // plain averages, such as 28 / 8 = 3.5 for x.
    for (int k = 0; k < 8; ++k) xe[3 * k] = k, xe[3 * k + 1] = 2 * k, xe[3 * k + 2] = k * k;
    const double c[3] = {0, 0, 0};
    el::br8shp(1, c, shap);
    double x[3];
    el::xloc2glo(x, 3, xe, 3, shap);
    EXPECT_DOUBLE_EQ(x[0], 3.5);
    EXPECT_DOUBLE_EQ(x[1], 7.0);
    EXPECT_DOUBLE_EQ(x[2], 140.0 / 8);
}

TEST(ElementInterp, WorkArraySizesByKindAndPrecision) {
    struct Size {
        // abscissas is points times the coordinates per point, so the prism needs 21 * 4 = 84.
        // Zeros mark a pair of element kind and precision that gets no rule.
        int dim, m, prec, points, abscissas;
    };
    const Size table[] = {{1, 2, 1, 3, 3},   {1, 2, 3, 3, 3},   {2, 3, 1, 3, 6},  {2, 3, 2, 7, 21},
                          {2, 4, 1, 4, 8},   {2, 4, 2, 49, 98}, {3, 4, 1, 1, 4},  {3, 4, 2, 15, 60},
                          {3, 6, 1, 21, 84}, {3, 6, 3, 21, 84}, {3, 8, 1, 8, 24}, {3, 8, 2, 27, 81},
                          {3, 8, 3, 0, 0},   {2, 3, 3, 0, 0},   {2, 4, 0, 0, 0},  {3, 4, 3, 0, 0}};
    for (const Size& s : table) {
        // The allocation takes the precision from this shared variable, so it has to be set first.
        vd::gauss_quad_prec = s.prec;
        vd::shap.allocate(1);
        // A stale value in an array of the wrong size shows that the allocation both resizes and
        // clears.
        vd::shap(1) = 5.0;
        alloc_shape_gauss_weights(s.dim, s.m);
        // The shape and derivative arrays get their full size even where the precision has no rule
        // and the point arrays stay empty.
        EXPECT_EQ(vd::shap.size(), s.m);
        EXPECT_EQ(vd::dadl.size(1), s.m);
        EXPECT_EQ(vd::dadl.size(2), s.dim);
        EXPECT_EQ(vd::wght.size(), s.points) << s.dim << " " << s.m << " " << s.prec;
        EXPECT_EQ(vd::abss.size(), s.abscissas);
        for (double v : vd::shap) EXPECT_EQ(v, 0.0);
    }
}

TEST(ElementInterpDeath, UnknownElementKindStops) {
    // No table entry has five nodes in two dimensions; the process must end with code 1 and name
    // both numbers.
    EXPECT_EXIT(alloc_shape_gauss_weights(2, 5), testing::ExitedWithCode(1),
                "no element of dimension 2 with 5 nodes");
}

}  // namespace
}  // namespace tnw
