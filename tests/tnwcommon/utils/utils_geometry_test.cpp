#include "tnwcommon/utils/utils_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "rt/array.h"

namespace tnw::utilsmod {
namespace {

using rt::Array;
using rt::Array2;
using V = std::vector<double>;
using I = std::vector<int>;

constexpr double big = std::numeric_limits<double>::max();

V vec(const Array<double>& a) {
    return V(a.begin(), a.end());
}
I vec(const Array<int>& a) {
    return I(a.begin(), a.end());
}

Array2<int> incidence(int rows, const std::vector<I>& elems) {
    Array2<int> in(rows, static_cast<int>(elems.size()));
    for (std::size_t e = 0; e < elems.size(); ++e)
        for (int k = 0; k < rows; ++k)
            in(k + 1, static_cast<int>(e) + 1) = elems[e][static_cast<std::size_t>(k)];
    return in;
}

// ---- bounding boxes ----

TEST(BoundingBox, ExtentsVolumesAndIntersections) {
    const V x{3, -1, 2}, y{5, 7, -2}, z{0, 4, 1};
    double b2[4], b3[6];
    getboundingbox2d(x, y, b2);
    EXPECT_EQ(V(b2, b2 + 4), (V{-1, 3, -2, 7}));
    getboundingbox3d(x, y, z, b3);
    EXPECT_EQ(V(b3, b3 + 6), (V{-1, 3, -2, 7, 0, 4}));
    EXPECT_EQ(boundingboxvolume2d(b2), 36.0);
    EXPECT_EQ(boundingboxvolume3d(b3), 144.0);

    getboundingbox3d(V{1}, V{2}, V{3}, b3);  // one point: zero extent
    EXPECT_EQ(V(b3, b3 + 6), (V{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(boundingboxvolume3d(b3), 0.0);
    getboundingbox3d(V{}, V{}, V{}, b3);
    EXPECT_EQ(V(b3, b3 + 6), (V{big, -big, big, -big, big, -big}));
    EXPECT_EQ(boundingboxvolume3d(b3), 0.0);
    getboundingbox2d(V{}, V{}, b2);
    EXPECT_EQ(boundingboxvolume2d(b2), 0.0);

    struct Case {
        V a, b;
        bool meets;
        V common;
    };
    const Case cases[] = {
        {{0, 2, 0, 2, 0, 2}, {1, 3, 1, 3, 1, 3}, true, {1, 2, 1, 2, 1, 2}},
        {{0, 1, 0, 1, 0, 1}, {1, 2, 0, 1, 0, 1}, false, {1, 1, 0, 1, 0, 1}},  // a shared face
        {{0, 1, 0, 1, 0, 1}, {2, 3, 0, 1, 0, 1}, false, {2, 1, 0, 1, 0, 1}},  // disjoint: min above max
        {{0, 4, 0, 4, 0, 4}, {1, 2, 1, 2, 1, 2}, true, {1, 2, 1, 2, 1, 2}},   // one inside the other
        {{0, 1, 0, 1, 0, 1}, {2, 3, 2, 3, 0, 1}, false, {2, 1, 2, 1, 0, 1}},  // apart on two axes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boundingboxhasintersection3d(c.a, c.b), c.meets);
        EXPECT_EQ(boundingboxhasintersection3d(c.b, c.a), c.meets);
        EXPECT_EQ(boundingboxhasintersection2d(c.a, c.b), c.meets);
        boundingboxintersection3d(c.a, c.b, b3);
        EXPECT_EQ(V(b3, b3 + 6), c.common);
        // The common part has a volume exactly when the boxes intersect, however many axes are
        // inverted.
        EXPECT_EQ(boundingboxvolume3d(b3) > 0.0, c.meets);
        boundingboxintersection2d(c.a, c.b, b2);
        EXPECT_EQ(V(b2, b2 + 4), V(c.common.begin(), c.common.begin() + 4));
        EXPECT_EQ(boundingboxvolume2d(b2) > 0.0, c.meets);
    }
}

// ---- elements, triangles and segments ----

TEST(PointInElement, PrismsAndBlocksWithSlopingFaces) {
    // Prism over (0,0), (2,0), (0,2); bottom z = x / 4, top z = 2 + y / 4.
    const V px{0, 2, 0, 0, 2, 0}, py{0, 0, 2, 0, 0, 2}, pz{0, 0.5, 0, 2, 2, 2.5};
    // Block over the unit square with its first triangle (1, 2, 3) and second (1, 3, 4);
    // bottom flat at 0, top at 1 except node 7 (over corner 3) at 3, so both top triangles slope.
    const V bx{0, 1, 1, 0, 0, 1, 1, 0}, by{0, 0, 1, 1, 0, 0, 1, 1}, bz{0, 0, 0, 0, 1, 1, 3, 1};
    struct Case {
        int n;
        double x, y, z;
        bool inside;
        const char* what;
    };
    const Case cases[] = {
        {6, 0.5, 0.5, 1.0, true, "interior"},
        {6, 1.0, 0.0, 0.25, true, "on the bottom face and an edge"},
        {6, 0.5, 1.0, 2.25, true, "on the top face"},
        {6, 0.5, 1.0, 2.2500001, false, "just above the top face"},
        {6, 0.5, 0.5, 0.1, false, "below the sloping bottom"},
        {6, 1.0, 1.0, 1.0, true, "on the hypotenuse"},
        {6, 1.5, 1.5, 1.0, false, "beside the triangle"},
        {8, 0.75, 0.25, 1.2, true, "first triangle, under the raised corner"},
        {8, 0.25, 0.75, 1.6, false, "second triangle, above its top"},
        {8, 0.25, 0.75, 1.4, true, "second triangle"},
        {8, 0.5, 0.5, 1.9, true, "on the diagonal: the first triangle decides"},
        {8, 0.5, 0.5, 2.1, false, "on the diagonal above the first triangle's top"},
        {8, 1.2, 0.5, 0.5, false, "beside the block"},
    };
    for (const Case& c : cases) {
        const bool got = c.n == 6 ? pointinelement3d(6, px, py, pz, c.x, c.y, c.z)
                                  : pointinelement3d(8, bx, by, bz, c.x, c.y, c.z);
        EXPECT_EQ(got, c.inside) << c.what;
    }
    EXPECT_FALSE(pointinelement3d(4, bx, by, bz, 0.5, 0.5, 0.5));
}

TEST(Triangles, AreasCrossProductAndSegmentDistance) {
    EXPECT_DOUBLE_EQ(trianglearea(0, 0, 0, 3, 0, 0, 0, 4, 0), 6.0);
    EXPECT_DOUBLE_EQ(trianglearea(0, 0, 0, 1, 0, 1, 0, 1, 0), 0.5 * std::sqrt(2.0));
    EXPECT_EQ(trianglearea(0, 0, 0, 1, 1, 1, 2, 2, 2), 0.0);
    EXPECT_EQ(triangleareasigned(V{0, 0}, V{1, 0}, V{0, 1}), 0.5);
    EXPECT_EQ(triangleareasigned(V{0, 0}, V{0, 1}, V{1, 0}), -0.5);
    EXPECT_EQ(cross(V{1, 0, 0}, V{0, 1, 0}), (std::array<double, 3>{0, 0, 1}));
    EXPECT_EQ(cross(V{2, 3, 4}, V{5, 6, 7}), (std::array<double, 3>{-3, 6, -3}));

    struct Case {
        V a, b, p;
        double d2;
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, {2, 1}, 2.0},           // beyond b
        {{0, 0}, {0, 0}, {2, 1}, 5.0},           // a point segment
        {{0, 0}, {4, 0}, {1, 3}, 9.0},           // foot inside the segment
        {{0, 0}, {4, 0}, {-3, 4}, 25.0},         // before a
        {{0, 0, 0}, {0, 0, 2}, {1, 1, 1}, 2.0},  // three dimensions
        {{1}, {3}, {2}, 0.0},                    // one dimension
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(pointtosegmentdistsq(c.a, c.b, c.p), c.d2);
}

// ---- nodal measures and the node-to-element map ----

TEST(NodalMeasures, AreasOfMixedFaceMeshesAndLengthsOfSegments) {
    // Unit square (nodes 1-4) as a quadrilateral, and a triangle (2, 5, 3) marked by a 0 in row 4.
    const Array<double> x{0, 1, 1, 0, 2}, y{0, 0, 1, 1, 0}, z{0, 0, 0, 0, 0};
    Array<double> area(5);
    area.fill(-1.0);
    computenodalareas(2, 4, incidence(4, {{1, 2, 3, 4}, {2, 5, 3, 0}}), x, y, z, area);
    const double t = 0.5 / 3.0;
    EXPECT_EQ(vec(area)[0], 0.25);
    EXPECT_DOUBLE_EQ(area(2), 0.25 + t);
    EXPECT_DOUBLE_EQ(area(3), 0.25 + t);
    EXPECT_EQ(area(4), 0.25);
    EXPECT_DOUBLE_EQ(area(5), t);
    // Three rows: every element a triangle.
    computenodalareas(1, 3, incidence(3, {{1, 2, 3}}), x, y, z, area);
    EXPECT_EQ(vec(area), (V{t, t, t, 0, 0}));

    // A tilted square in 3-D keeps its true area.
    const Array<double> tx{0, 1, 1, 0}, ty{0, 0, 1, 1}, tz{0, 0, 1, 1};
    Array<double> ta(4);
    computenodalareas(1, 4, incidence(4, {{1, 2, 3, 4}}), tx, ty, tz, ta);
    for (int n = 1; n <= 4; ++n) EXPECT_DOUBLE_EQ(ta(n), std::sqrt(2.0) / 4.0);

    // A well of two segments: 3 and 4 long.
    const Array<double> wx{0, 0, 0, 0}, wy{0, 0, 0, 0}, wz{0, 3, 7, 9};
    Array<double> len(4);
    len.fill(5.0);
    computenodallengths(2, incidence(2, {{1, 2}, {2, 3}}), wx, wy, wz, len);
    EXPECT_EQ(vec(len), (V{1.5, 3.5, 2.0, 0.0}));
}

TEST(NodeToElementMap, CompressedRowsInElementOrder) {
    Array<int> start, list;
    start.allocate(2);  // replaced
    nodetoelementmap(4, 2, 3, incidence(3, {{1, 2, 3}, {2, 3, 4}}), start, list);
    EXPECT_EQ(vec(start), (I{1, 2, 4, 6, 7}));
    EXPECT_EQ(vec(list), (I{1, 1, 2, 1, 2, 2}));

    // A node named twice by one element, and a node of no element.
    nodetoelementmap(3, 2, 2, incidence(2, {{1, 1}, {3, 1}}), start, list);
    EXPECT_EQ(vec(start), (I{1, 4, 4, 5}));
    EXPECT_EQ(vec(list), (I{1, 1, 2, 2}));

    // Against a direct search on a random mesh.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> node(1, 40);
    std::vector<I> elems(200, I(4));
    for (auto& e : elems)
        for (auto& n : e) n = node(rng);
    nodetoelementmap(40, 200, 4, incidence(4, elems), start, list);
    for (int n = 1; n <= 40; ++n) {
        I want;
        for (int e = 1; e <= 200; ++e)
            for (int k : elems[static_cast<std::size_t>(e - 1)])
                if (k == n) want.push_back(e);
        EXPECT_EQ(I(list.begin() + (start(n) - 1), list.begin() + (start(n + 1) - 1)), want) << "node " << n;
    }
    EXPECT_EQ(start(41), list.size() + 1);
}

// ---- depth to the water table ----

struct Layered {
    int nn, nlayers;
    Array<double> z, ph;
};

// One column of three nodes at z = 0, 1, 2 with the pressure heads given.
Layered column(const V& ph) {
    Layered m{3, 3, Array<double>{0, 1, 2}, Array<double>(3)};
    for (int i = 0; i < 3; ++i) m.ph(i + 1) = ph[static_cast<std::size_t>(i)];
    return m;
}

TEST(WaterTable, DepthBelowANodeAndBelowTheColumnTop) {
    struct Case {
        V ph;
        int node;
        bool interpolate;
        double wt, depth;        // depth2gwtnode
        double wt_up, depth_up;  // depth2gwtnodebottomup
        const char* what;
    };
    const Case cases[] = {
        {{1.5, 0.5, -0.5}, 1, true, 1.5, -1.5, 1.5, 0.5, "table between nodes 2 and 3"},
        {{1.5, 0.5, -0.5}, 1, false, 1.5, -1.5, 1.5, 0.5, "the same without interpolation"},
        {{1.5, 0.2, -0.6}, 1, true, 1.25, -1.25, 1.25, 0.75, "interpolated where ph reaches zero"},
        {{1.5, 0.2, -0.6}, 1, false, 1.2, -1.2, 1.2, 0.8, "head of the saturated node"},
        {{1.5, 0.2, -0.6}, 3, true, 1.25, 0.75, 1.25, 0.75, "down from the unsaturated top"},
        {{3.0, 2.0, 1.0}, 1, true, 3.0, -3.0, 2.0, 0.0, "saturated column: the top node's head"},
        {{3.0, 2.0, 1.0}, 3, true, 3.0, -1.0, 2.0, 0.0, "saturated top node"},
        {{-0.5, -1.5, -2.5}, 3, true, -0.5, 2.5, -0.5, 2.5, "unsaturated column: the bottom node's head"},
        {{-0.5, -1.5, -2.5}, 1, true, -0.5, 0.5, -0.5, 2.5, "unsaturated bottom node"},
        // Perched water on node 3 above a dry node 2: the node's own search finds the nearest
        // table, the bottom-up one the lowest.
        {{0.5, -0.5, 0.25}, 3, true, 2.25, -0.25, 0.5, 1.5, "perched water seen from the top"},
        {{0.5, -0.5, 0.25}, 2, true, 0.5, 0.5, 0.5, 1.5, "perched water seen from the dry node"},
    };
    for (const Case& c : cases) {
        const Layered m = column(c.ph);
        double depth = 0, wt = 0;
        depth2gwtnode(c.node, m.nn, m.nlayers, c.interpolate, m.z, m.ph, depth, wt);
        EXPECT_DOUBLE_EQ(wt, c.wt) << c.what;
        EXPECT_DOUBLE_EQ(depth, c.depth) << c.what;
        depth2gwtnodebottomup(c.node, m.nn, m.nlayers, c.interpolate, m.z, m.ph, depth, wt);
        EXPECT_DOUBLE_EQ(wt, c.wt_up) << c.what;
        EXPECT_DOUBLE_EQ(depth, c.depth_up) << c.what;
    }
    // A single layer: the node is its column's top and bottom.
    const Layered one{2, 1, Array<double>{5, 6}, Array<double>{-1.0, 0.5}};
    double depth = 0, wt = 0;
    depth2gwtnode(1, 2, 1, true, one.z, one.ph, depth, wt);
    EXPECT_DOUBLE_EQ(wt, 4.0);
    depth2gwtnodebottomup(2, 2, 1, true, one.z, one.ph, depth, wt);
    EXPECT_DOUBLE_EQ(depth, 0.0);
}

TEST(WaterTable, WholeDomainsFromHeads) {
    // Two columns of three layers (nodes 1-2 bottom, 3-4 middle, 5-6 top), z = 0, 1, 2.
    const Array<double> z{0, 0, 1, 1, 2, 2};
    // Column 1: table at 1.5; column 2 fully saturated (head 4).
    const Array<double> head{1.5, 4.0, 1.5, 4.0, 1.5, 4.0};
    Array<double> depth(6);
    depth2gwtdomain(6, 3, false, z, head, depth);
    EXPECT_EQ(vec(depth), (V{-1.5, -4.0, -0.5, -3.0, 0.5, -2.0}));
    depth2gwt2ddomain(6, 3, false, z, head, depth);
    EXPECT_EQ(vec(depth), (V{0.5, 0.0, 0.5, 0.0, 0.5, 0.0}));
}

}  // namespace
}  // namespace tnw::utilsmod
