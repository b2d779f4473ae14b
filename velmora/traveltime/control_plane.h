// Geometry of the control plane of an element: segment- and triangle-plane intersections, triangle
// and polygon areas, and the section area of a 3-D element and section width of a 2-D element cut
// by the plane through its centre normal to its velocity.
#pragma once

namespace tnw {

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
// a x + b y + c z + d = 0.
struct Plane {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
};

// Edge tables of the 3-D element kinds, local node pairs.
inline constexpr int bedges[24] = {1, 2, 2, 3, 3, 4, 4, 1, 5, 6, 6, 7, 7, 8, 8, 5, 1, 5, 2, 6, 3, 7, 4, 8};
inline constexpr int wedges[18] = {1, 2, 2, 3, 3, 1, 4, 5, 5, 6, 6, 4, 1, 4, 2, 5, 3, 6};
inline constexpr int tedges[12] = {1, 2, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4};

void cross_product(double a1, double a2, double a3, double b1, double b2, double b3, double& c1, double& c2,
                   double& c3);
void area_triangle(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                   double z3, double& area);

// Area of the planar polygon through the n points, taken in any order: repeated points are
// dropped and the rest ordered by angle about their centroid in the plane of normal.
double polygon_area(const double* xs, const double* ys, const double* zs, int n, const Point3& normal);
// Segment P1-P2 against the plane: dist 0 and the crossing X, or the distance and the nearer end.
// A zero normal stops the run.
void intersect_plane_line(const Point3& p1, const Point3& p2, const Plane& plane, double& dist, Point3& x);
// Points where the plane through r of the plane's normal meets triangle t (three points).
void intersect_plane_tria(const Point3* t, const Point3& r, const Plane& plane, Point3* pts, int& npts);

// Section area of the 3-D element with nodes coo (3 x nodes, column-major) cut along its edge
// table (local pairs, nedges of them) by the plane through centre of normal v; 0 for a zero v.
double section_area(const double* coo, const int* edge_table, int nedges, const Point3& centre,
                    const Point3& v);
// Section width of the planar triangle or quadrilateral (nodes = 3 or 4) with nodes coo, cut along
// its own edges by the plane through centre of normal v; 0 for a zero v.
double section_width(const double* coo, int nodes, const Point3& centre, const Point3& v);

}  // namespace tnw
