// Conductance form of the 3-D elements against hand values and Galerkin integrals, and a patch
// test on a small mesh of blocks, prisms and tetrahedra.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "element_fixture.h"
#include "support/tempdir.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/prism_tet_coefficients.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/setup/tetra_split.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
using ts::Grid;

// Zero row sums mean that a uniform head drives no flow, and symmetry means that a pair exchanges
// the same amount in both directions. The tolerances grow with the absolute row sum; inside the
// inner loop that sum is still partial, so the early pairs of a row are held to a tighter limit.
void expect_symmetric_zero_rows(const ts::ElementCall& c, const char* what) {
    for (int i = 1; i <= c.n; ++i) {
        double s = 0, scale = 0;
        for (int j = 1; j <= c.n; ++j) {
            s += c.a(i, j);
            scale += std::fabs(c.a(i, j));
            EXPECT_NEAR(c.a(i, j), c.a(j, i), 1e-14 * (1 + scale)) << what;
        }
        EXPECT_NEAR(s, 0.0, 1e-13 * (1 + scale)) << what << " row " << i;
    }
}

// Galerkin stiffness of a trilinear box element with conductivity tensor k (symmetric).
void box_galerkin(double lx, double ly, double lz, const double k[3][3], double out[8][8]) {
    // Unit-box corners in the element's local node order: round the bottom face, then round the
    // top. The caller compares out[i - 1][j - 1] with a(i, j), so a reordering here breaks the
    // match.
    constexpr int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const double len[3] = {lx, ly, lz};
    // Two-point Gauss positions on 0..1, about 0.211 and 0.789. The integrand is at most quadratic
    // in each coordinate and the rule is exact up to cubics, so the result is the integral to
    // round-off.
    const double gp[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) out[i][j] = 0;
    for (double a : gp)
        for (double b : gp)
            for (double c : gp) {
                const double p[3] = {a, b, c};
                double g[8][3];
                for (int n = 0; n < 8; ++n) {
                    double f[3], d[3];
                    for (int q = 0; q < 3; ++q) {
                        // A shape function is a product of three linear factors. For length 2, a
                        // corner at 1 gives the factor p with slope 0.5, and a corner at 0 gives 1
                        // - p with slope -0.5.
                        f[q] = corner[n][q] ? p[q] : 1 - p[q];
                        d[q] = (corner[n][q] ? 1.0 : -1.0) / len[q];
                    }
                    g[n][0] = d[0] * f[1] * f[2];
                    g[n][1] = f[0] * d[1] * f[2];
                    g[n][2] = f[0] * f[1] * d[2];
                }
                // Each one-dimensional weight is 1/2, so each of the eight points carries an
                // eighth of the volume.
                const double w = 0.125 * lx * ly * lz;
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j)
                        for (int q = 0; q < 3; ++q)
                            for (int r = 0; r < 3; ++r) out[i][j] += w * g[i][q] * k[q][r] * g[j][r];
            }
}

TEST(ElementMatrices3d, UnitCubeInBothModes) {
    for (bool fd : {false, true}) {
        ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
        // The mode must be set before element_model, which reads it to build the coupling table
        // and to choose between coeffd and coeffe.
        vd::finite_diff = fd;
        ts::element_model();
        const ts::ElementCall c = ts::run_element(1);
        expect_symmetric_zero_rows(c, fd ? "fd" : "fe");
        if (!fd) {
            // Each direction gives a slope factor 1 times two mass factors 1/3, so the diagonal is
            // 3 * 1/9. For an edge neighbour the slope part -1/9 is offset by two cross parts of
            // 1/18; a face diagonal gets -1/18 - 1/18 + 1/36 = -1/12.
            EXPECT_NEAR(c.a(1, 1), 1.0 / 3.0, 1e-15);
            EXPECT_NEAR(c.a(1, 2), 0.0, 1e-15);          // edge neighbour
            EXPECT_NEAR(c.a(1, 3), -1.0 / 12.0, 1e-15);  // face diagonal
            EXPECT_NEAR(c.a(1, 6), -1.0 / 12.0, 1e-15);
            EXPECT_NEAR(c.a(1, 7), -1.0 / 12.0, 1e-15);  // body diagonal
        } else {
            // Each edge stands for a quarter of the unit face over unit length, 0.25, and node 1
            // has three edges. The other four nodes are not in its row of the coupling table,
            // hence the exact zeros below.
            EXPECT_NEAR(c.a(1, 1), 0.75, 1e-15);
            for (int j : {2, 4, 5}) EXPECT_NEAR(c.a(1, j), -0.25, 1e-15) << j;
            for (int j : {3, 6, 7, 8}) EXPECT_EQ(c.a(1, j), 0.0) << j;
        }
        // Saturated: no storage without specific storage, right-hand side 0.
        for (int i = 1; i <= 8; ++i) {
            EXPECT_EQ(c.b(i), 0.0);
            EXPECT_EQ(c.diag(i), 0.0);
        }
    }
    // The switches are globals shared by the tests, so the finite-difference mode must not outlast
    // this one.
    vd::finite_diff = false;
}

TEST(ElementMatrices3d, AnisotropicBlockWithCrossTermsIsTheGalerkinStiffness) {
    ts::block_grid(Grid{1, 1, 1, 1.0, 2.0, 0.5});
    ts::element_model();
    // Cross terms and conductivities go in after element_model, which clears kxterms and sets the
    // tensor back to the identity.
    vd::kxterms = true;
    vd::kxx(1) = 2.0;
    vd::kyy(1) = 1.5;
    vd::kzz(1) = 0.7;
    vd::kxy(1) = 0.3;
    vd::kyz(1) = -0.2;
    vd::kzx(1) = 0.1;
    const double k[3][3] = {{2.0, 0.3, 0.1}, {0.3, 1.5, -0.2}, {0.1, -0.2, 0.7}};
    double ref[8][8];
    box_galerkin(1.0, 2.0, 0.5, k, ref);
    const ts::ElementCall c = ts::run_element(1);
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j) EXPECT_NEAR(c.a(i, j), ref[i - 1][j - 1], 1e-13) << i << "," << j;
}

// One prism with base (0,0), (2,0), (0,1) and height 3.
void single_prism() {
    ts::reset_switches();
    vd::nln = 6;
    vd::ne = 1;
    vd::nn = 6;
    vd::blockel = false;
    const double px[3] = {0, 2, 0}, py[3] = {0, 0, 1};
    for (auto* a : {&vd::x, &vd::y, &vd::z}) a->allocate(6);
    vd::in.allocate(6, 1);
    for (int k = 1; k <= 6; ++k) {
        // The modulo repeats the base for the top layer: k = 5 gives (2, 0) at z = 3. Base area 1
        // and height 3 make the volume 3, which the hand values in the tests rely on.
        vd::x(k) = px[(k - 1) % 3];
        vd::y(k) = py[(k - 1) % 3];
        vd::z(k) = k <= 3 ? 0.0 : 3.0;
        vd::in(k, 1) = k;
    }
    ts::set_zones_and_porosity({}, 0.25f);
}

TEST(ElementMatrices3d, PrismInBothModes) {
    // Finite elements: the prism's local matrices (first rows by hand) and the element matrix.
    single_prism();
    vd::finite_diff = false;
    ts::element_model();
    double area = 0;
    tnw::Mat8 axx, ayy, azz, axy, axz, ayz;
    // A marker that shows whether coefpr writes to the cross tables while kxterms is off.
    axy(1, 1) = 42.0;
    tnw::coefpr(1, area, axx, ayy, azz, axy, axz, ayz);
    EXPECT_DOUBLE_EQ(area, 1.0);
    // Node 1 has N = 1 - x/2 - y on the base, so its squared x slope is 1/4. The tables are
    // multiplied by 0.5 V later, which leaves 2 * 1/4 * 1/3 = 1/6 within the layer and half of
    // that across layers.
    const double rxx[6] = {1.0 / 6, -1.0 / 6, 0, 1.0 / 12, -1.0 / 12, 0};
    const double ryy[6] = {2.0 / 3, 0, -2.0 / 3, 1.0 / 3, 0, -1.0 / 3};
    // The full vertical entry is A / (6 H) = 1/18, and the factor 2 A / (3 H) = 2/9 leaves 0.25.
    // Neighbours in the triangle get half, and the other layer the opposite sign.
    const double rzz[6] = {0.25, 0.125, 0.125, -0.25, -0.125, -0.125};
    for (int j = 1; j <= 6; ++j) {
        EXPECT_NEAR(axx(1, j), rxx[j - 1], 1e-15) << j;
        EXPECT_NEAR(ayy(1, j), ryy[j - 1], 1e-15) << j;
        EXPECT_NEAR(azz(1, j), rzz[j - 1], 1e-15) << j;
    }
    EXPECT_EQ(axy(1, 1), 42.0);  // cross tables untouched without kxterms
    ts::ElementCall c = ts::run_element(1);
    expect_symmetric_zero_rows(c, "fe prism");
    // cx = cy = 0.5 V = 1.5, cz = 2 A / (3 H) = 2 / 9.
    EXPECT_NEAR(c.a(1, 2), 1.5 * (-1.0 / 6) + 2.0 / 9 * 0.125, 1e-15);
    EXPECT_NEAR(c.a(1, 4), 1.5 * (1.0 / 12 + 1.0 / 3) - 2.0 / 9 * 0.25, 1e-15);
    // Finite differences: lumped in each layer and vertically.
    vd::finite_diff = true;
    // A second set-up is needed after the mode change, since the coupling table and coefficients
    // of the first belong to finite elements.
    ts::element_model();
    c = ts::run_element(1);
    expect_symmetric_zero_rows(c, "fd prism");
    // Lumping adds the two layers of a row: -1/6 - 1/12 = -0.25 in x and -2/3 - 1/3 = -1 in y.
    // Vertically the three top entries add up to -0.25 - 0.125 - 0.125 = -0.5.
    EXPECT_NEAR(c.a(1, 2), 1.5 * -0.25, 1e-15);
    EXPECT_NEAR(c.a(1, 3), 1.5 * -1.0, 1e-15);
    EXPECT_NEAR(c.a(1, 4), 2.0 / 9 * -0.5, 1e-15);
    EXPECT_EQ(c.a(1, 5), 0.0);
    EXPECT_NEAR(c.a(1, 1), 0.375 + 1.5 + 1.0 / 9, 1e-15);
    vd::finite_diff = false;
}

// The tables are kept in the order xx, yy, zz, xy, xz, yz, and the same prism is tabulated under
// both numberings of its base.
TEST(ElementMatrices3d, PrismCrossTermsFollowTheBaseOrientation) {
    single_prism();
    ts::element_model();
    vd::kxterms = true;
    double area = 0;
    tnw::Mat8 m1[6], m2[6];
    tnw::coefpr(1, area, m1[0], m1[1], m1[2], m1[3], m1[4], m1[5]);
    // Number the base clockwise: swap local nodes 2 and 3 (and 5 and 6).
    std::swap(vd::in(2, 1), vd::in(3, 1));
    std::swap(vd::in(5, 1), vd::in(6, 1));
    tnw::coefpr(1, area, m2[0], m2[1], m2[2], m2[3], m2[4], m2[5]);
    // One-based map from an old local node to its new position; entry 0 is a filler.
    const int perm[7] = {0, 1, 3, 2, 4, 6, 5};
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            for (int t : {0, 1, 2, 3}) EXPECT_NEAR(m2[t](perm[i], perm[j]), m1[t](i, j), 1e-15) << t;
            // The xz and yz tables also change sign when the base runs clockwise, whereas the
            // first four just move with their nodes. Code that uses these two tables has to
            // account for the orientation.
            for (int t : {4, 5}) EXPECT_NEAR(m2[t](perm[i], perm[j]), -m1[t](i, j), 1e-15) << t;
        }
}

void single_tet(const double p[4][3]) {
    ts::reset_switches();
    vd::nln = 4;
    vd::ne = 1;
    vd::nn = 4;
    // With tetramesh set, element_nodes reads the nodes from vd::in; with tetra alone it would
    // read the split table vd::intet, which is not filled here.
    vd::tetra = vd::tetramesh = true;
    vd::blockel = false;
    for (auto* a : {&vd::x, &vd::y, &vd::z}) a->allocate(4);
    vd::in.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) {
        vd::x(k) = p[k - 1][0];
        vd::y(k) = p[k - 1][1];
        vd::z(k) = p[k - 1][2];
        vd::in(k, 1) = k;
    }
    ts::set_zones_and_porosity({}, 0.25f);
}

TEST(ElementMatrices3d, TetrahedronGalerkinAndEdgeForms) {
    const double right[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    single_tet(right);
    ts::element_model();
    vd::gal_mode = true;
    ts::ElementCall c = ts::run_element(1);
    expect_symmetric_zero_rows(c, "galerkin");
    // The volume is 1/6 and the gradients are (-1, -1, -1) for node 1 and the unit axes for the
    // others. That gives 3/6 on the diagonal, -1/6 from node 1 to any other, and 0 between nodes 2
    // and 3.
    EXPECT_NEAR(c.a(1, 1), 0.5, 1e-15);
    EXPECT_NEAR(c.a(1, 2), -1.0 / 6, 1e-15);
    EXPECT_NEAR(c.a(2, 3), 0.0, 1e-15);
    vd::gal_mode = false;
    c = ts::run_element(1);
    expect_symmetric_zero_rows(c, "edge");
    // The edge form differs from the Galerkin one on this shape and even couples nodes 2 and 3
    // positively. The looser tolerance allows for its 4-byte tables.
    EXPECT_NEAR(c.a(1, 2), -0.25, 1e-7);
    EXPECT_NEAR(c.a(2, 3), 1.0 / 24, 1e-7);
    // The edge tables themselves, and the orientation only flips the volume.
    tnw::TetEdgeCoefficients t, t2;
    const int nodes[4] = {1, 2, 3, 4}, flipped[4] = {2, 1, 3, 4};
    EXPECT_NEAR(tnw::coeftet_osc(nodes, t), 1.0 / 6, 1e-15);
    EXPECT_FLOAT_EQ(t.edxx[0][0], 0.25f);
    EXPECT_FLOAT_EQ(t.edxx[0][1], -0.25f);
    EXPECT_FLOAT_EQ(t.edxx[0][2], 0.0f);
    EXPECT_NEAR(tnw::coeftet_osc(flipped, t2), -1.0 / 6, 1e-15);
    EXPECT_FLOAT_EQ(t2.ed[0][1], t.ed[0][1]);
    // In the flipped order position 0 holds node 2, so its pair (0, 2) is the pair (1, 2) of the
    // first order.
    EXPECT_FLOAT_EQ(t2.ed[0][2], t.ed[1][2]);
    // coeftet: negative orientation, exact gradients.
    double bx[4], by[4], bz[4], vol[3];
    tnw::coeftet(bx, by, bz, vol, flipped);
    // vol[0] keeps the sign of the orientation and vol[1] is its magnitude. The gradients checked
    // below do not change sign with it.
    EXPECT_NEAR(vol[0], -1.0 / 6, 1e-15);
    EXPECT_NEAR(vol[1], 1.0 / 6, 1e-15);
    EXPECT_NEAR(bx[0], 1.0, 1e-15);  // N of node 2 at (1,0,0) is x
    EXPECT_NEAR(bx[1], -1.0, 1e-15);
    EXPECT_NEAR(bz[3], 1.0, 1e-15);
    // A regular tetrahedron: both forms agree to 4-byte precision.
    const double s = 1.0 / std::sqrt(2.0);
    // All six edges have length 2.
    const double regular[4][3] = {{1, 0, -s}, {-1, 0, -s}, {0, 1, s}, {0, -1, s}};
    single_tet(regular);
    ts::element_model();
    vd::gal_mode = true;
    const ts::ElementCall g = ts::run_element(1);
    vd::gal_mode = false;
    const ts::ElementCall e = ts::run_element(1);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(e.a(i, j), g.a(i, j), 2e-7 * std::fabs(g.a(1, 1))) << i << j;
}

// Sums the element matrices of every element (or tetrahedron) into a dense matrix.
std::vector<double> global_matrix() {
    const int nn = vd::nn;
    std::vector<double> m(static_cast<size_t>(nn * nn), 0.0);
    // For a split mesh run_element takes a tetrahedron number, so the loop runs over the
    // tetrahedra and not over the parent elements.
    const int ne = vd::tetra ? vd::netet : vd::ne;
    for (int e = 1; e <= ne; ++e) {
        const ts::ElementCall c = ts::run_element(e);
        // The dense matrix is stored by columns, (i - 1) + nn * (j - 1), and the patch test reads
        // it with the same formula.
        for (int i = 1; i <= c.n; ++i)
            for (int j = 1; j <= c.n; ++j) m[(c.nodes(i) - 1) + nn * (c.nodes(j) - 1)] += c.a(i, j);
    }
    return m;
}

TEST(ElementMatrices3d, PatchTestOnBlocksPrismsAndTetrahedra) {
    ts::TempDir dir;
    const Grid g{2, 2, 2, 1.0, 2.0, 0.5};
    const double len[3] = {2.0, 4.0, 1.0};
    // Three different values, so that a mix-up of axes changes the expected flows.
    const double k[3] = {1.3, 0.6, 2.1};
    for (int kind = 0; kind < 4; ++kind) {
        const char* what[4] = {"blocks", "prisms", "blocks split", "prisms split"};
        kind % 2 == 0 ? ts::block_grid(g) : ts::prism_grid(g);
        // The split needs the finished mesh, and element_model comes after it; the conductivities
        // follow last because element_model sets them to 1.
        vd::tetra = kind >= 2;
        if (vd::tetra) tnw::tetrae();
        ts::element_model();
        vd::kxx(1) = k[0];
        vd::kyy(1) = k[1];
        vd::kzz(1) = k[2];
        const std::vector<double> m = global_matrix();
        const int nn = vd::nn;
        for (int d = 0; d < 3; ++d) {
            // Total head linear in direction d; flux K g through the faces normal to d.
            const double grad = 0.7;
            std::vector<double> q(static_cast<size_t>(nn), 0.0);
            auto coord = [d](int n) { return d == 0 ? vd::x(n) : d == 1 ? vd::y(n) : vd::z(n); };
            for (int i = 1; i <= nn; ++i)
                for (int j = 1; j <= nn; ++j) q[i - 1] += m[(i - 1) + nn * (j - 1)] * grad * coord(j);
            // Volume over the length along d: for x, 8 / 2 = 4, so the expected flow is 1.3 * 0.7
            // * 4 = 3.64 at either end.
            const double area = len[0] * len[1] * len[2] / len[d];
            double low = 0, high = 0;
            for (int i = 1; i <= nn; ++i) {
                if (coord(i) == 0.0) low += q[i - 1];
                if (std::fabs(coord(i) - len[d]) < 1e-12) high += q[i - 1];
            }
            // The centre node is the one interior node of the 3 x 3 x 3 nodes, so under a linear
            // head its inflow and outflow must balance.
            EXPECT_NEAR(q[ts::grid_node(g, 1, 1, 1) - 1], 0.0, 1e-12) << what[kind] << " dir " << d;
            EXPECT_NEAR(low, -k[d] * grad * area, 1e-12) << what[kind] << " dir " << d;
            EXPECT_NEAR(high, k[d] * grad * area, 1e-12) << what[kind] << " dir " << d;
        }
    }
    vd::tetra = false;
}

TEST(ElementMatrices3d, SplitTetrahedraTakeTheParentsProperties) {
    ts::TempDir dir;
    ts::block_grid(Grid{2, 1, 1, 1.0, 1.0, 1.0}, {1, 2});
    vd::tetra = true;
    tnw::tetrae();
    // Two zones are sized here, otherwise entry 2 of the conductivities would not exist.
    ts::element_model(2);
    vd::kxx(2) = vd::kyy(2) = vd::kzz(2) = 3.0;
    // Tetrahedra 1-6 come from block 1 (K = 1), 7-12 from block 2 (K = 3): their matrices differ by
    // the factor 3 for congruent tetrahedra.
    const ts::ElementCall t1 = ts::run_element(1), t7 = ts::run_element(7);
    EXPECT_NEAR(t7.a(1, 1), 3.0 * t1.a(1, 1), 1e-14);
    const ts::ElementCall t6 = ts::run_element(6);
    EXPECT_GT(t6.a(1, 1), 0.0);
    // A prism mesh gives three tetrahedra per prism.
    ts::prism_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0}, {1, 2});
    vd::tetra = true;
    tnw::tetrae();
    ts::element_model(2);
    vd::kxx(2) = vd::kyy(2) = vd::kzz(2) = 3.0;
    double s1 = 0, s2 = 0;
    // Just the sign is checked for prisms, by adding two diagonal entries over the three
    // tetrahedra of each parent; no ratio between the two zones is asserted.
    for (int t = 1; t <= 3; ++t) s1 += ts::run_element(t).a(1, 1) + ts::run_element(t).a(2, 2);
    for (int t = 4; t <= 6; ++t) s2 += ts::run_element(t).a(1, 1) + ts::run_element(t).a(2, 2);
    EXPECT_GT(s1, 0.0);
    EXPECT_GT(s2, 0.0);
    vd::tetra = false;
}

}  // namespace
