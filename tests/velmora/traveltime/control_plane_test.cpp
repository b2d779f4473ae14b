// Sections of elements by their control planes and the intersection primitives.
#include "velmora/traveltime/control_plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tnw {
namespace {

const double kCube[24] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};

TEST(ControlPlane, UnitCubeSectionsThroughItsCentre) {
    struct Case {
        Point3 normal;
        double area;
    };
    const Case cases[] = {{{1, 0, 0}, 1.0},
                          {{0, 0, 1}, 1.0},
                          {{1, 1, 0}, std::sqrt(2.0)},
                          {{1, -1, 0}, std::sqrt(2.0)},
                          {{1, 1, 1}, 3.0 * std::sqrt(3.0) / 4.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(section_area(kCube, bedges, 12, {0.5, 0.5, 0.5}, c.normal), c.area, 1e-14)
            << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    }
    // A still element has no section.
    EXPECT_EQ(section_area(kCube, bedges, 12, {0.5, 0.5, 0.5}, {0, 0, 0}), 0.0);
}

TEST(ControlPlane, PrismAndTetrahedronSections) {
    // Right prism over the unit right triangle, height 1, cut at mid-height: the triangle, 1/2.
    const double prism[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
    EXPECT_NEAR(section_area(prism, wedges, 9, {0.3, 0.3, 0.5}, {0, 0, 1}), 0.5, 1e-14);
    // Unit corner tetrahedron cut by z = 1/2: a right triangle of legs 1/2.
    const double tet[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_NEAR(section_area(tet, tedges, 6, {0.1, 0.1, 0.5}, {0, 0, 1}), 0.125, 1e-14);
}

TEST(ControlPlane, UnitSquareWidths) {
    const double square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const double tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    struct Case {
        Point3 v;
        double width;
    };
    const Case cases[] = {
        {{1, 0, 0}, 1.0}, {{1, 1, 0}, std::sqrt(2.0)}, {{1, -1, 0}, std::sqrt(2.0)}, {{0, 0, 0}, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(section_width(square, 4, {0.5, 0.5, 0}, c.v), c.width, 1e-14) << c.v.x << " " << c.v.y;
    // The triangle's hypotenuse-parallel cut through its centroid: 2/3 of sqrt 2.
    EXPECT_NEAR(section_width(tri, 3, {1.0 / 3, 1.0 / 3, 0}, {1, 1, 0}), 2.0 / 3.0 * std::sqrt(2.0), 1e-14);
}

TEST(ControlPlane, SegmentAndTrianglePrimitives) {
    double dist = -1.0;
    Point3 x;
    const Plane px{1, 0, 0, -0.5};
    intersect_plane_line({0, 0, 0}, {1, 2, 0}, px, dist, x);
    EXPECT_EQ(dist, 0.0);
    EXPECT_DOUBLE_EQ(x.x, 0.5);
    EXPECT_DOUBLE_EQ(x.y, 1.0);
    // Both ends on one side: the nearer end and its distance.
    intersect_plane_line({2, 0, 0}, {1, 0, 0}, {2, 0, 0, -1}, dist, x);
    EXPECT_DOUBLE_EQ(dist, 0.5);
    EXPECT_EQ(x.x, 1.0);
    // A segment lying in the plane: its first end with distance 0.
    intersect_plane_line({0.5, 0, 0}, {0.5, 1, 0}, px, dist, x);
    EXPECT_EQ(dist, 0.0);
    EXPECT_EQ(x.y, 0.0);

    const Point3 t[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Point3 pts[3];
    int n = -1;
    intersect_plane_tria(t, {0.25, 0, 0}, {1, 0, 0, 0}, pts, n);
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(pts[0].x, 0.25);
    EXPECT_DOUBLE_EQ(pts[1].y, 0.75);
    intersect_plane_tria(t, {0, 0, 0}, {1, -1, 0, 0}, pts, n);  // through vertex 1 and edge 2-3
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(pts[1].x, 0.5);
    intersect_plane_tria(t, {5, 0, 0}, {1, 0, 0, 0}, pts, n);
    EXPECT_EQ(n, 0);

    double area = 0.0;
    area_triangle(0, 0, 0, 3, 0, 1, 0, 2, 0.5, area);
    EXPECT_NEAR(area, 3.25, 1e-15);
    const double xs[2] = {0, 1}, ys[2] = {0, 0}, zs[2] = {0, 0};
    EXPECT_EQ(polygon_area(xs, ys, zs, 2, {0, 0, 1}), 0.0);
    EXPECT_EQ(polygon_area(xs, ys, zs, 0, {0, 0, 1}), 0.0);
    // Points of a square given out of order and with a repeat.
    const double sx[5] = {0, 1, 0, 1, 0}, sy[5] = {0, 1, 1, 0, 0}, sz[5] = {0, 0, 0, 0, 0};
    EXPECT_NEAR(polygon_area(sx, sy, sz, 5, {0, 0, 1}), 1.0, 1e-15);
}

TEST(ControlPlaneDeath, ZeroNormalStops) {
    double dist;
    Point3 x;
    EXPECT_EXIT(intersect_plane_line({0, 0, 0}, {1, 0, 0}, {0, 0, 0, 1}, dist, x),
                ::testing::ExitedWithCode(1),
                "Intersection of plane with line failed. Plane normal vector is zero.");
}

}  // namespace
}  // namespace tnw
