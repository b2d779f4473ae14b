/*
 * Checks face geometry and the face-node tables of block, prism and tetrahedron elements against
 * values worked out by hand. A mesh of one element is written into the vr_data globals, and
 * getfaceinfo then returns a chosen face's nodes, centre, areas and weights. The element flags and
 * yvert are globals too and outlive a test, so the geometry tests set the element flags themselves
 * and yvert is put back to false after use.
 */
#include "velmora/faces/faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

// One element with the given local node coordinates; node k of the element is global node k.
void oneelement(int nln, const std::vector<std::array<double, 3>>& xyz) {
    // The vr_data arrays count from 1 and xyz from 0, so xyz must hold at least nln points.
    vr_data::nn = nln;
    vr_data::ne = 1;
    vr_data::nln = nln;
    vr_data::in.allocate(nln, 1);
    vr_data::x.allocate(nln);
    vr_data::y.allocate(nln);
    vr_data::z.allocate(nln);
    for (int k = 1; k <= nln; ++k) {
        vr_data::in(k, 1) = k;
        vr_data::x(k) = xyz[k - 1][0];
        vr_data::y(k) = xyz[k - 1][1];
        vr_data::z(k) = xyz[k - 1][2];
    }
}

void unitcube() {
    vr_data::blockel = true;
    vr_data::tetramesh = false;
    oneelement(8, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
}

struct FaceCase {
    int face;
    bool yvert;
    int count;
    // parea is the area projected along the vertical axis, which is z, or y when yvert is set.
    double area, parea;
    std::array<double, 3> centre;
};

TEST(FacesTest, UnitCubeBlockFaces) {
    unitcube();
    const double r2 = std::sqrt(2.0);
    // Face 7 is tilted by 45 degrees, so its area sqrt(2) projects to 1. Face 3 lies in the plane
    // y = 0 and projects to 0 until yvert makes y the vertical.
    const FaceCase cases[] = {
        {1, false, 4, 1.0, 1.0, {0.5, 0.5, 0.0}},          {2, false, 4, 1.0, 1.0, {0.5, 0.5, 1.0}},
        {3, false, 4, 1.0, 0.0, {0.5, 0.0, 0.5}},          {3, true, 4, 1.0, 1.0, {0.5, 0.0, 0.5}},
        {1, true, 4, 1.0, 0.0, {0.5, 0.5, 0.0}},           {7, false, 4, r2, 1.0, {0.5, 0.5, 0.5}},
        {13, false, 3, 0.5, 0.5, {2.0 / 3, 1.0 / 3, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        vr_data::yvert = c.yvert;
        int count = 0;
        // The -1 marks let the triangle case show that the fourth node is left unwritten.
        std::array<int, 4> nodes = {-1, -1, -1, -1};
        double x, y, z, area, parea;
        std::array<float, 4> w{};
        faces::getfaceinfo(1, c.face, count, nodes, x, y, z, area, parea, w);
        EXPECT_EQ(count, c.count);
        EXPECT_NEAR(area, c.area, 1e-14);
        EXPECT_NEAR(parea, c.parea, 1e-14);
        EXPECT_NEAR(x, c.centre[0], 1e-14);
        EXPECT_NEAR(y, c.centre[1], 1e-14);
        EXPECT_NEAR(z, c.centre[2], 1e-14);
        // All four weights are compared, so a triangle must hold 1/3 in the unused fourth slot
        // too.
        const float wexp = c.count == 4 ? 0.25f : 1.0f / 3.0f;
        for (float wk : w) EXPECT_EQ(wk, wexp);
        if (c.count == 3) {
            EXPECT_EQ(nodes[3], -1);
        }
    }
    // The prism's side face in y = 0 expects parea 0, which holds only while z is vertical.
    vr_data::yvert = false;
}

TEST(FacesTest, PrismAndTetrahedronFaces) {
    vr_data::blockel = false;
    vr_data::tetramesh = false;
    oneelement(6, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {2, 0, 1}, {0, 2, 1}});
    int count = 0;
    std::array<int, 4> nodes{};
    double x, y, z, area, parea;
    std::array<float, 4> w{};
    faces::getfaceinfo(1, 1, count, nodes, x, y, z, area, parea, w);
    EXPECT_EQ(count, 3);
    EXPECT_NEAR(area, 2.0, 1e-14);
    faces::getfaceinfo(1, 3, count, nodes, x, y, z, area, parea, w);
    EXPECT_EQ(count, 4);
    // The nodes run round the perimeter; 1, 2, 4, 5 would cross over itself.
    EXPECT_EQ(nodes, (std::array<int, 4>{1, 2, 5, 4}));
    EXPECT_NEAR(area, 2.0, 1e-14);
    EXPECT_NEAR(parea, 0.0, 1e-14);

    vr_data::tetramesh = true;
    oneelement(4, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    faces::getfaceinfo(1, 4, count, nodes, x, y, z, area, parea, w);
    EXPECT_EQ(count, 3);
    // Only three nodes are compared, since nodes[3] may still carry the prism's value.
    EXPECT_EQ((std::array<int, 3>{nodes[0], nodes[1], nodes[2]}), (std::array<int, 3>{1, 3, 2}));
    EXPECT_NEAR(area, 0.5, 1e-14);
    // Face k lies opposite node k.
    for (int f = 1; f <= 4; ++f)
        for (int p : faces::faceid_tetra[f - 1]) EXPECT_NE(p, f);
    vr_data::tetramesh = false;
}

// The triangles of the tables are distinct three-node choices that are not the element's own faces.
TEST(FacesTest, TriangleTablesCoverEveryOtherNodeTriple) {
    // Inner sets ignore node order, so two rows listing the same triangle differently count once.
    std::set<std::set<int>> block;
    for (int f = 13; f <= 68; ++f) {
        const auto& r = faces::faceid_block[f - 1];
        EXPECT_EQ(r[3], 0) << f;
        block.insert({r[0], r[1], r[2]});
    }
    EXPECT_EQ(block.size(), 56u);  // all C(8,3) triples
    std::set<std::set<int>> prism;
    for (int f = 1; f <= 23; ++f) {
        const auto& r = faces::faceid_prism[f - 1];
        // A zero fourth entry marks a triangle; quadrilaterals are skipped.
        if (r[3] == 0) prism.insert({r[0], r[1], r[2]});
    }
    EXPECT_EQ(prism.size(), 20u);  // all C(6,3) triples: the two own triangles and 18 more
    for (const auto& t : prism) EXPECT_EQ(t.size(), 3u);
}

TEST(FacesTest, TriangleArea) {
    // Legs of 3 and 4 give 3 * 4 / 2 = 6; a NaN from the degenerate triangle would fail the second
    // check.
    EXPECT_NEAR(faces::trianglearea(0, 0, 0, 3, 0, 0, 0, 4, 0), 6.0, 1e-14);
    EXPECT_NEAR(faces::trianglearea(0, 0, 0, 1, 1, 1, 2, 2, 2), 0.0, 1e-14);
}

}  // namespace
}  // namespace tnw
