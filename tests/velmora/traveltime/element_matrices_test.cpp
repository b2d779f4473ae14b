// Dense inverse, element Jacobians, nodal influence volumes and mass matrices.
#include "velmora/traveltime/element_matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/traveltime/element_lib/element_lib.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace el = element_lib;

// Checks the small inverse, then the element Jacobians built on it, then the integrals over whole
// elements. The Jacobian tests go through evaluate, which runs a shape routine, passes its
// derivatives to gradient_matrix and compares the determinant with that of element_determinant.
// The integral tests first fill the shared arrays of vr_data through load_element, from which
// node_influence_volume and mass_matrix_gauss take the element; gauss_quad_prec must be set before
// that. Coordinates are flat lists of three values per node.
const double kCubeCorners[24] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};

TEST(MatInv3, ExamplesOfEveryOrder) {
    struct Case {
        int n;
        std::vector<double> a, inv;
        double det;
    };
    // The second determinant is 1 * 4 - 2 * 3 = -2 and the third is 2 * 12 + 1 = 25. A negative
    // determinant is a valid result here.
    const Case cases[] = {
        {1, {4}, {0.25}, 4},
        {2, {1, 2, 3, 4}, {-2, 1, 1.5, -0.5}, -2},
        {3, {2, 1, 0, 0, 3, 1, 1, 0, 4}, {0.48, -0.16, 0.04, 0.04, 0.32, -0.08, -0.12, 0.04, 0.24}, 25},
    };
    for (const Case& c : cases) {
        std::vector<double> inv(c.a.size());
        double det = 0.0;
        mat_inv3(c.n, c.a.data(), inv.data(), det);
        EXPECT_DOUBLE_EQ(det, c.det);
        for (std::size_t k = 0; k < inv.size(); ++k) EXPECT_NEAR(inv[k], c.inv[k], 1e-15) << c.n << " " << k;
    }
}

TEST(MatInv3Death, FatalTexts) {
    double a[9] = {}, inv[9], det;
    EXPECT_EXIT(mat_inv3(4, a, inv, det), ::testing::ExitedWithCode(1),
                "Input matrix size out of range 1,3 in mat_inv3.");
    EXPECT_EXIT(mat_inv3(0, a, inv, det), ::testing::ExitedWithCode(1),
                "Input matrix size out of range 1,3 in mat_inv3.");
    // Order 2 is within range, so the all-zero matrix gets as far as the determinant check.
    EXPECT_EXIT(mat_inv3(2, a, inv, det), ::testing::ExitedWithCode(1),
                "Matrix determinant is zero in mat_inv3.");
}

// Gradients and determinant of an element at one point of the shape routine.
struct Eval {
    double det = 0.0;
    // gram holds the derivative of node i along global axis k at gram[i + n * k]; dadl has the
    // same layout over the local directions.
    std::vector<double> gram, dadl;
};
Eval evaluate(el::ShapeFn shape, const std::vector<double>& point, const std::vector<double>& xyz, int n,
              int ndm) {
    Eval e;
    std::vector<double> shap(n);
    e.dadl.assign(n * ndm, 0.0);
    // There are three global columns even for faces and lines, while dadl has just ndm.
    e.gram.assign(n * 3, 0.0);
    shape(1, point.data(), shap.data(), e.dadl.data());
    gradient_matrix(3, ndm, n, e.dadl.data(), xyz.data(), e.gram.data(), e.det);
    double d2 = 0.0;
    element_determinant(3, ndm, n, e.dadl.data(), xyz.data(), d2);
    EXPECT_DOUBLE_EQ(d2, e.det);
    return e;
}

TEST(GradientMatrix, DeterminantsOfEveryKind) {
    const std::vector<double> cube(kCubeCorners, kCubeCorners + 24);
    Eval b = evaluate(el::br8shp, {0.3, -0.4, 0.1}, cube, 8, 3);
    // Each edge of length 1 covers a local length of 2, so the determinant is (1/2)^3, and global
    // derivatives are twice the local ones.
    EXPECT_NEAR(b.det, 0.125, 1e-15);
    for (int k = 0; k < 24; ++k) EXPECT_NEAR(b.gram[k], 2.0 * b.dadl[k], 1e-14);
    std::vector<double> mirrored = cube;
    // Reflecting x reverses the node orientation, so the determinant and the x gradients change
    // sign while their sizes stay the same.
    for (int k = 0; k < 8; ++k) mirrored[3 * k] = 1.0 - mirrored[3 * k];
    Eval m = evaluate(el::br8shp, {0.3, -0.4, 0.1}, mirrored, 8, 3);
    EXPECT_NEAR(m.det, -0.125, 1e-15);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(m.gram[i], -b.gram[i], 1e-14);

    // The prism has legs 2 and 1 and height 3, so its volume is 3 against a reference volume of 1.
    EXPECT_NEAR(evaluate(el::pr6shp, {0.2, 0.3, 0.5, 0.4},
                         {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 2, 0, 3, 0, 1, 3}, 6, 3)
                    .det,
                3.0, 1e-14);
    // The volume is 1 against a reference volume of 1/6, hence 6.
    EXPECT_NEAR(
        evaluate(el::tet4shp, {0.25, 0.25, 0.25, 0.25}, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}, 4, 3).det, 6.0,
        1e-14);
    const std::vector<double> tri = {0, 0, 0, 3, 0, 1, 0, 2, 0.5};
    // The edge vectors (3, 0, 1) and (0, 2, 0.5) have the cross product (-2, -1.5, 6) of length
    // 6.5, twice the area. Both triangle routines must agree on it.
    EXPECT_NEAR(evaluate(el::tria3shp_unit, {0.2, 0.3}, tri, 3, 2).det, 6.5, 1e-14);
    EXPECT_NEAR(evaluate(el::tria3shp_areal, {0.2, 0.3, 0.5}, tri, 3, 2).det, 6.5, 1e-14);
    Eval q = evaluate(el::quad4shp, {0.3, -0.7}, {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0}, 4, 2);
    EXPECT_NEAR(q.det, 0.5, 1e-15);
    // The z column starts at 2 * 4 and is zero because the face lies in the plane z = 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q.gram[8 + i], 0.0);
    Eval l = evaluate(el::pipe2shp, {0.1}, {1, 2, 3, 4, 6, 3}, 2, 1);
    // The line runs along (3, 4, 0) with length 5, so the determinant is half of that. The
    // gradients are the direction over the length squared: 3/25 = 0.12 and 4/25 = 0.16.
    EXPECT_NEAR(l.det, 2.5, 1e-15);
    const double rows[2][3] = {{-0.12, -0.16, 0}, {0.12, 0.16, 0}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(l.gram[i + 2 * k], rows[i][k], 1e-15);
}

TEST(GradientMatrix, RotatedFaceKeepsItsArea) {
    // The quadrilateral of area 2 turned about the x axis by 30 degrees and about z by 50.
    const double a = M_PI / 6, b = 5 * M_PI / 18;
    std::vector<double> xyz;
    const double plane[4][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    for (const auto& p : plane) {
        const double x = p[0], y = p[1] * std::cos(a), z = p[1] * std::sin(a);
        xyz.insert(xyz.end(), {x * std::cos(b) - y * std::sin(b), x * std::sin(b) + y * std::cos(b), z});
    }
    Eval q = evaluate(el::quad4shp, {0.3, -0.7}, xyz, 4, 2);
    EXPECT_NEAR(q.det, 0.5, 1e-14);
    // The gradients reproduce the local derivatives and lie in the face.
    for (int i = 0; i < 4; ++i) {
        double along = 0.0;
        for (int k = 0; k < 3; ++k) {
            double tangent = 0.0;
            // Tangent of the face along the first local direction. Its product with the global
            // gradient of node i must return the first local derivative of that node.
            for (int j = 0; j < 4; ++j) tangent += xyz[3 * j + k] * q.dadl[j];
            along += q.gram[i + 4 * k] * tangent;
        }
        EXPECT_NEAR(along, q.dadl[i], 1e-14);
    }
}

TEST(GradientMatrixDeath, CollapsedElementsStop) {
    double dadl[6] = {-1, 1, 0, -1, 0, 1}, gram[9], det;
    // The edge vectors (1, 1, 1) and (2, 2, 2) are parallel, so the triangle has no area.
    const double collinear[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_EXIT(gradient_matrix(3, 2, 3, dadl, collinear, gram, det), ::testing::ExitedWithCode(1),
                "Matrix determinant is zero in mat_inv3.");
    // Both ends coincide, which gives a line of zero length.
    const double point[6] = {1, 2, 3, 1, 2, 3}, line[2] = {-0.5, 0.5};
    EXPECT_EXIT(element_determinant(3, 1, 2, line, point, det), ::testing::ExitedWithCode(1),
                "Matrix determinant is zero in mat_inv3.");
}

void load_element(int dim, const std::vector<double>& coords) {
    const int n = static_cast<int>(coords.size() / 3);
    // The node count follows from the coordinates and, with dim, selects the element kind. The
    // work arrays must match it before any integral is taken.
    alloc_shape_gauss_weights(dim, n);
    vd::xyz.allocate(3, n);
    vd::gram.allocate(n, 3);
    vd::stiffm.allocate(n, n);
    // The flat copy keeps the three coordinates of each node together, as xyz is allocated with 3
    // as its first extent.
    for (int k = 0; k < 3 * n; ++k) vd::xyz.data()[k] = coords[k];
}

TEST(InfluenceVolumes, ShareOfTheElementPerNode) {
    for (int prec : {1, 2}) {
        vd::gauss_quad_prec = prec;
        std::vector<double> mirrored(kCubeCorners, kCubeCorners + 24);
        // The mirrored cube has a negative determinant, yet its nodal volumes must come out
        // positive.
        for (int k = 0; k < 8; ++k) mirrored[3 * k] = 1.0 - mirrored[3 * k];
        for (const auto& cube : {std::vector<double>(kCubeCorners, kCubeCorners + 24), mirrored}) {
            load_element(3, cube);
            double v[8];
            node_influence_volume(3, 3, 8, v);
            for (double x : v) EXPECT_NEAR(x, 0.125, 1e-14) << prec;
        }
        load_element(2, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        double t[3];
        node_influence_volume(3, 2, 3, t);
        // The area of 1/2 is shared equally by three nodes.
        for (double x : t) EXPECT_NEAR(x, 1.0 / 6.0, 1e-14) << prec;
        // A tetrahedron of volume 1: a quarter per node.
        load_element(3, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3});
        double q[4];
        node_influence_volume(3, 3, 4, q);
        for (double x : q) EXPECT_NEAR(x, 0.25, 1e-14) << prec;
    }
}

TEST(MassMatrix, BrickSumsToItsVolumeAndLocofPacks) {
    for (int prec : {1, 2}) {
        vd::gauss_quad_prec = prec;
        std::vector<double> box(kCubeCorners, kCubeCorners + 24);
        for (int k = 0; k < 8; ++k) box[3 * k + 2] *= 3.0;  // a 1 x 1 x 3 brick
        load_element(3, box);
        mass_matrix_gauss(3, 3, 8, 1.0);
        double sum = 0.0;
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j) {
                // The shape functions sum to 1 at every point, so the sum over all pairs of nodes
                // is the volume, here 3.
                sum += vd::stiffm(i, j);
                EXPECT_DOUBLE_EQ(vd::stiffm(i, j), vd::stiffm(j, i));
            }
        EXPECT_NEAR(sum, 3.0, 1e-13);
        // The consistent mass matrix of a brick: diagonal 8/216 of the volume (exact at either precision).
        EXPECT_NEAR(vd::stiffm(1, 1), 3.0 * 8.0 / 216.0, 1e-14);
        // Nodes 1 and 7 are opposite corners. Each direction contributes 1/6 instead of the 2/6 on
        // the diagonal, so the product is 1/216 instead of 8/216.
        EXPECT_NEAR(vd::stiffm(1, 7), 3.0 * 1.0 / 216.0, 1e-14);
    }
    // Positions in a packed symmetric triangle, counted from 1: with m the larger index, m(m -
    // 1)/2 plus the smaller one. This gives 3 + 1 = 4 for (3, 1) and 28 + 8 = 36 for (8, 8), and
    // swapping the indices changes nothing.
    EXPECT_EQ(locof(1, 1), 1);
    EXPECT_EQ(locof(2, 1), 2);
    EXPECT_EQ(locof(1, 2), 2);
    EXPECT_EQ(locof(2, 2), 3);
    EXPECT_EQ(locof(3, 1), 4);
    EXPECT_EQ(locof(8, 8), 36);
}

}  // namespace
}  // namespace tnw
