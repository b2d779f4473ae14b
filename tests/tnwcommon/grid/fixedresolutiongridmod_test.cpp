/*
 * Checks a grid of equal rectangular cells laid over a mesh footprint to find which element holds
 * a point. squares and jittered_triangles make the meshes, build passes them to
 * FixedResGrid::init, and findelement then answers with an element number, or 0 when no element
 * contains the point. The cell lists narrow the search and a point-in-triangle test decides. Node,
 * element and cell numbers start at 1, and where elements touch, the lowest number wins, which the
 * tests compare with a plain scan over the elements.
 */
#include "tnwcommon/grid/fixedresolutiongridmod.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rt/array.h"

namespace frm = tnw::fixedresolutiongridmod;
using frm::FixedResGrid;
using tnw::rt::Array;
using tnw::rt::Array2;

namespace {

// A flat footprint mesh: node coordinates and the incidence of elements with nln nodes, of which
// only the first nln/2 (the footprint) matter to the grid.
struct Footprints {
    Array<double> x, y;
    // Indexed (local node, element), so the second extent is the element count; the upper half of
    // each column repeats the footprint.
    Array2<int> in;
    int nln = 8;
    int ne() const { return static_cast<int>(in.size(2)); }
};

// nx x ny unit squares as blocks; clockwise reverses the footprint's node order.
Footprints squares(int nx, int ny, bool clockwise) {
    Footprints m;
    const int nn = (nx + 1) * (ny + 1);
    m.x.allocate(nn);
    m.y.allocate(nn);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            // Nodes run along x first: for nx = 2, the node at (1, 1) is 1 * 3 + 1 + 1 = 5.
            m.x(j * (nx + 1) + i + 1) = i;
            m.y(j * (nx + 1) + i + 1) = j;
        }
    m.in.allocate(8, nx * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int e = j * nx + i + 1;
            const int a = j * (nx + 1) + i + 1;
            // Lower left, lower right, upper right, upper left: element 4 of a 2 x 2 mesh has a =
            // 5 and gets 5, 6, 9, 8.
            int q[4] = {a, a + 1, a + nx + 2, a + nx + 1};
            // Turns 5, 6, 9, 8 into 5, 8, 9, 6. The first and third corners stay, so the diagonal
            // between them is the same in both orientations.
            if (clockwise) std::swap(q[1], q[3]);
            for (int k = 0; k < 4; ++k) m.in(k + 1, e) = m.in(k + 5, e) = q[k];
        }
    return m;
}

// A jittered grid of nodes split into triangles along alternating diagonals, as prisms.
Footprints jittered_triangles(int n, bool clockwise, unsigned seed) {
    Footprints m;
    m.nln = 6;
    std::mt19937 rng(seed);
    // At most 0.3 of a spacing either way leaves neighbouring columns and rows at least 1 - 0.6 =
    // 0.4 apart, so they never change places.
    std::uniform_real_distribution<double> jit(-0.3, 0.3);
    const int nn = (n + 1) * (n + 1);
    m.x.allocate(nn);
    m.y.allocate(nn);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Border nodes stay put, so the outline is exactly the rectangle 100n by 50n; n = 8
            // gives 800 by 400.
            const bool inner = i > 0 && i < n && j > 0 && j < n;
            m.x(j * (n + 1) + i + 1) = 100.0 * (i + (inner ? jit(rng) : 0.0));
            m.y(j * (n + 1) + i + 1) = 50.0 * (j + (inner ? jit(rng) : 0.0));
        }
    m.in.allocate(6, 2 * n * n);
    int e = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Corners counterclockwise from the lower left; for n = 6 the first cell has a = 1, b
            // = 2, c = 9, d = 8.
            const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            int t[2][3];
            // Even cells are cut from a to c, odd ones from b to d.
            if ((i + j) % 2 == 0) {
                t[0][0] = a, t[0][1] = b, t[0][2] = c, t[1][0] = a, t[1][1] = c, t[1][2] = d;
            } else {
                t[0][0] = a, t[0][1] = b, t[0][2] = d, t[1][0] = b, t[1][1] = c, t[1][2] = d;
            }
            for (auto& tri : t) {
                ++e;
                if (clockwise) std::swap(tri[1], tri[2]);
                for (int k = 0; k < 3; ++k) m.in(k + 1, e) = m.in(k + 4, e) = tri[k];
            }
        }
    return m;
}

FixedResGrid build(const Footprints& m, int nx, int ny) {
    FixedResGrid g;
    g.init(nx, ny, m.ne(), m.nln, m.in, m.x, m.y);
    return g;
}

}  // namespace

TEST(PointInTri, BoundaryCountsInsideInBothOrientations) {
    struct Case {
        double px, py;
        bool inside;
        const char* what;
    };
    // Triangle (0,0), (2,0), (0,2), also shifted far from the origin as in projected coordinates.
    const Case cases[] = {
        {0.5, 0.5, true, "interior"},
        {1.0, 0.0, true, "on edge 1-2"},
        {1.0, 1.0, true, "on hypotenuse"},
        {0.0, 0.0, true, "on corner"},
        {2.0, 0.0, true, "on corner 2"},
        {1.0, -1e-6, false, "just below edge 1-2"},
        {1.0 + 1e-6, 1.0, false, "just beyond hypotenuse"},
        {3.0, 3.0, false, "far outside"},
    };
    // Near 4.5e6 adjacent doubles are about 1e-9 apart, so a distance of 1e-6 still separates
    // inside from outside there.
    for (const double off : {0.0, 4.5e6}) {
        for (const Case& c : cases) {
            const double ccw_x[] = {off, off + 2, off}, ccw_y[] = {off, off, off + 2};
            const double cw_x[] = {off, off, off + 2}, cw_y[] = {off, off + 2, off};
            EXPECT_EQ(frm::pointintri(off + c.px, off + c.py, ccw_x, ccw_y), c.inside)
                << c.what << " ccw " << off;
            EXPECT_EQ(frm::pointintri(off + c.px, off + c.py, cw_x, cw_y), c.inside)
                << c.what << " cw " << off;
        }
    }
    // A midpoint computed in large coordinates lies on the shared edge of both neighbours.
    const double ax = 612345.123, ay = 5123456.789, bx = 612355.987, by = 5123466.321;
    // Rounding can push the midpoint slightly off the edge. Both neighbours must accept it all the
    // same, or a point on a shared edge could belong to neither.
    const double mx = 0.5 * (ax + bx), my = 0.5 * (ay + by);
    const double l_x[] = {ax, bx, ax - 7.0}, l_y[] = {ay, by, ay + 9.0};
    const double r_x[] = {ax, bx, bx + 5.0}, r_y[] = {ay, by, by - 8.0};
    EXPECT_TRUE(frm::pointintri(mx, my, l_x, l_y));
    EXPECT_TRUE(frm::pointintri(mx, my, r_x, r_y));
}

TEST(PointInTri, CollinearCornersContainTheirLineOnly) {
    const double xs[] = {0.0, 1.0, 3.0}, ys[] = {0.0, 1.0, 3.0};
    EXPECT_TRUE(frm::pointintri(2.0, 2.0, xs, ys));
    // With zero area the whole line through the corners counts, even (-5, -5), which lies beyond
    // the segment from (0, 0) to (3, 3).
    EXPECT_TRUE(frm::pointintri(-5.0, -5.0, xs, ys));
    EXPECT_FALSE(frm::pointintri(2.0, 2.1, xs, ys));
}

TEST(BoundingBox, StartsFromTheFirstEntry) {
    // The box is filled as xmin, xmax, ymin, ymax. 3.0 is both the first x and the largest, so a
    // maximum that skipped the first entry would come out as 2.0.
    const double xs[] = {3.0, -1.0, 2.0}, ys[] = {5.0, 7.0, -2.0};
    double box[4];
    frm::getboundingbox(xs, ys, box);
    EXPECT_EQ(box[0], -1.0);
    EXPECT_EQ(box[1], 3.0);
    EXPECT_EQ(box[2], -2.0);
    EXPECT_EQ(box[3], 7.0);
}

TEST(FixedResGrid, LocatesPointsInSquaresOfEitherOrientation) {
    struct Case {
        double px, py;
        int elem;
        const char* what;
    };
    // 2 x 2 unit squares numbered 1 2 / 3 4 from the lower left, with diagonals from node 1 to 3.
    const Case cases[] = {
        {0.5, 0.5, 1, "interior of 1"},
        {1.5, 1.5, 4, "interior of 4"},
        {1.0, 0.5, 1, "shared edge 1|2: lower number"},
        {0.5, 1.0, 1, "shared edge 1|3"},
        {1.0, 1.0, 1, "node shared by all four"},
        {1.5, 1.0, 2, "shared edge 2|4"},
        {0.3, 0.3, 1, "on the diagonal of 1"},
        {2.0, 2.0, 4, "corner at xmax, ymax"},
        {2.0, 0.5, 2, "on xmax"},
        {0.5, 2.0, 3, "on ymax"},
        {0.0, 0.0, 1, "corner at xmin, ymin"},
        {2.0 + 1e-9, 1.0, 0, "beyond xmax"},
        {-0.1, 1.0, 0, "left of the box"},
    };
    for (const bool cw : {false, true}) {
        const Footprints m = squares(2, 2, cw);
        // Resolution 1 puts the four squares in one cell; with 3 and 7 the line x = 1 falls at 1.5
        // and 3.5 cell widths, so shared edges run through the inside of cells.
        for (const int res : {1, 3, 7}) {
            const FixedResGrid g = build(m, res, res);
            for (const Case& c : cases)
                EXPECT_EQ(g.findelement(c.px, c.py), c.elem)
                    << c.what << (cw ? " (clockwise)" : "") << " res " << res;
        }
    }
}

TEST(FixedResGrid, CellListsHoldExactlyTheOverlappingFootprints) {
    const Footprints m = jittered_triangles(6, false, 7);
    const FixedResGrid g = build(m, 9, 5);
    // One more entry than cells: cell c owns elemindex from rowindex(c) to rowindex(c + 1) - 1,
    // and the extra entry closes the last cell.
    ASSERT_EQ(g.rowindex.size(), 9 * 5 + 1);
    EXPECT_EQ(g.rowindex(1), 1);
    EXPECT_EQ(g.rowindex(46) - 1, g.elemindex.size());
    for (int c = 1; c <= 45; ++c) {
        // Cells run along x first: cell 11 is column 1, row 1, counting both from 0.
        const int col = (c - 1) % 9, row = (c - 1) / 9;
        std::vector<int> expect;
        for (int e = 1; e <= m.ne(); ++e) {
            double bx0 = 1e300, bx1 = -1e300, by0 = 1e300, by1 = -1e300;
            for (int k = 1; k <= 3; ++k) {
                bx0 = std::min(bx0, m.x(m.in(k, e)));
                bx1 = std::max(bx1, m.x(m.in(k, e)));
                by0 = std::min(by0, m.y(m.in(k, e)));
                by1 = std::max(by1, m.y(m.in(k, e)));
            }
            const int i0 = static_cast<int>(std::floor((bx0 - g.xmin) / g.dx));
            // A box touching xmax = 600 would give column 9, one past the end, and is pulled back
            // to 8. The lower indices need no such limit, as each triangle has a node left of xmax
            // and one below ymax.
            const int i1 = std::min(8, static_cast<int>(std::floor((bx1 - g.xmin) / g.dx)));
            const int j0 = static_cast<int>(std::floor((by0 - g.ymin) / g.dy));
            const int j1 = std::min(4, static_cast<int>(std::floor((by1 - g.ymin) / g.dy)));
            if (col >= i0 && col <= i1 && row >= j0 && row <= j1) expect.push_back(e);
        }
        std::vector<int> got;
        for (int k = g.rowindex(c); k < g.rowindex(c + 1); ++k) got.push_back(g.elemindex(k));
        // Equal vectors also mean equal order: element numbers ascend within a cell, which fits
        // the rule that the lowest number wins.
        EXPECT_EQ(got, expect) << "cell " << c;
    }
}

TEST(FixedResGrid, AgreesWithABruteForceSearchOnRandomPoints) {
    for (const bool cw : {false, true}) {
        const Footprints m = jittered_triangles(8, cw, 11);
        const FixedResGrid g = build(m, 13, 17);
        std::mt19937 rng(3);
        // Reaches 20 and 10 units past the 800 by 400 mesh, so that some points miss it.
        std::uniform_real_distribution<double> ux(-20.0, 820.0), uy(-10.0, 410.0);
        int found = 0;
        for (int k = 0; k < 3000; ++k) {
            const double px = ux(rng), py = uy(rng);
            // The reference uses the grid's own pointin, so a mismatch points to the cell lookup
            // and not to the geometry test.
            int expect = 0;
            for (int e = 1; e <= m.ne() && expect == 0; ++e)
                if (g.pointin(e, px, py)) expect = e;
            ASSERT_EQ(g.findelement(px, py), expect) << px << ", " << py;
            found += expect != 0;
        }
        // The mesh covers 320000 / 352800 of the sampled area, about 2721 of 3000 points; the
        // bound rules out agreement made mostly of zeros.
        EXPECT_GT(found, 2500);
        // Every node is found, in the lowest-numbered element that has it.
        for (int n = 1; n <= m.x.size(); ++n) {
            int lowest = 0;
            for (int e = 1; e <= m.ne() && lowest == 0; ++e)
                for (int k = 1; k <= 3; ++k)
                    if (m.in(k, e) == n) lowest = e;
            EXPECT_EQ(g.findelement(m.x(n), m.y(n)), lowest) << "node " << n;
        }
    }
}

TEST(FixedResGrid, QuadrilateralIsTheUnionOfItsTwoTriangles) {
    // A non-convex "dart": nodes 1 (0,0), 2 (4,1), 3 (1,1), 4 (1,4); the diagonal 1-3 lies inside.
    Footprints m;
    m.x = Array<double>{0.0, 4.0, 1.0, 1.0};
    m.y = Array<double>{0.0, 1.0, 1.0, 4.0};
    m.in.allocate(8, 1);
    for (int k = 1; k <= 4; ++k) m.in(k, 1) = m.in(k + 4, 1) = k;
    // Cutting along 2-4 instead would put (2, 2) inside triangle (2, 3, 4), so the notch tells
    // which diagonal is used.
    const FixedResGrid g = build(m, 4, 4);
    EXPECT_EQ(g.findelement(2.0, 0.8), 1);  // in (1, 2, 3)
    EXPECT_EQ(g.findelement(0.8, 2.0), 1);  // in (1, 3, 4)
    EXPECT_EQ(g.findelement(2.0, 2.0), 0);  // in the notch: inside the hull, outside both triangles
    EXPECT_EQ(g.findelement(0.5, 0.5), 1);  // on the diagonal 1-3
}

TEST(FixedResGrid, LifecycleAndDegenerateSizes) {
    Footprints m = squares(2, 1, false);
    FixedResGrid g;
    EXPECT_TRUE(g.empty());
    EXPECT_EQ(g.findelement(0.5, 0.5), 0);
    // Both cell counts are below one and are raised to 1, giving a single cell; nv is half of the
    // 8 nodes.
    g.init(0, -4, m.ne(), 8, m.in, m.x, m.y);
    EXPECT_FALSE(g.empty());
    EXPECT_EQ(g.nx, 1);
    EXPECT_EQ(g.ny, 1);
    EXPECT_EQ(g.nv, 4);
    EXPECT_EQ(g.findelement(1.5, 0.5), 2);

    // Rebuilding over the first element only: the box shrinks and the second square is gone.
    g.init(5, 5, 1, 8, m.in, m.x, m.y);
    EXPECT_EQ(g.xmax, 1.0);
    EXPECT_EQ(g.findelement(1.5, 0.5), 0);
    // One square fills the whole box, so it is listed once in each of the 5 x 5 cells.
    EXPECT_EQ(g.elemindex.size(), 25);

    g.destroy();
    EXPECT_TRUE(g.empty());
    EXPECT_FALSE(g.rowindex.allocated());
    EXPECT_EQ(g.incid, nullptr);
    EXPECT_EQ(g.dx, 0.0);
}

TEST(FixedResGrid, BoxReachesNodeOneEvenOutsideEveryFootprint) {
    Footprints m = squares(1, 1, false);  // nodes 1..4 of the square
    // Move node 1 away and build the square from the other nodes plus a fifth one at (0, 0).
    m.x.resize(5);
    m.y.resize(5);
    m.x(5) = 0.0;
    m.y(5) = 0.0;
    m.x(1) = -3.0;
    m.y(1) = -2.0;
    m.in(1, 1) = m.in(5, 1) = 5;
    const FixedResGrid g = build(m, 10, 10);
    // Node 1 no longer belongs to the element, yet the box still takes it in. The corner (-3, -2)
    // is therefore inside the box but in no footprint, hence the 0.
    EXPECT_EQ(g.xmin, -3.0);
    EXPECT_EQ(g.ymin, -2.0);
    EXPECT_EQ(g.findelement(-3.0, -2.0), 0);
    EXPECT_EQ(g.findelement(0.5, 0.5), 1);
}

TEST(FixedResGrid, AllNodesOnOneLineDoNotBreakTheBuild) {
    Footprints m;
    m.nln = 6;
    m.x = Array<double>{1.0, 1.0, 1.0};
    m.y = Array<double>{0.0, 1.0, 2.0};
    m.in.allocate(6, 1);
    for (int k = 1; k <= 3; ++k) m.in(k, 1) = m.in(k + 3, 1) = k;
    const FixedResGrid g = build(m, 10, 10);
    // The box has no width, so a column cannot come from dividing by dx. (1, 1.5) is still found,
    // since a triangle with collinear corners contains its line.
    EXPECT_EQ(g.dx, 0.0);
    EXPECT_EQ(g.findelement(1.0, 1.5), 1);
    EXPECT_EQ(g.findelement(1.1, 1.5), 0);
}

TEST(FixedResGridDeath, RejectsElementsOtherThanPrismsAndBlocks) {
    Footprints m = squares(1, 1, false);
    FixedResGrid g;
    // The incidence still has 8 rows; the node count of 4 is what gets refused. init ends the
    // process, so the call runs in a child and its error text is matched.
    EXPECT_EXIT(g.init(10, 10, 1, 4, m.in, m.x, m.y), ::testing::ExitedWithCode(1),
                "INPUT ERROR, HALTING EXECUTION.*Fixed resolution grid expects prism or block "
                "elements\\.");
}
