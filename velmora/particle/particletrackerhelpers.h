// Geometry of one element of the block or prism mesh as particle tracing sees it: the face
// tables, the element-to-element face map, the pore velocity and the small vector routines.
//
// Faces are numbered as in facesrec and facestri everywhere in particle tracking (paths, face map,
// log). Everything but initfaces only reads the module and the mesh and allocates nothing, so the
// threads of the particle loop call it freely.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "rt/array.h"

namespace tnw::particletrackerhelpers {

using Vec3 = std::array<double, 3>;

// Local nodes of the six faces of a block and of the five faces of a prism (a triangle repeats its
// third node; the prism's sixth column is unused).
inline constexpr int facesrec[6][4] = {{1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7},
                                       {4, 1, 5, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}};
inline constexpr int facestri[6][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}, {3, 1, 4, 6},
                                       {1, 2, 3, 3}, {4, 5, 6, 6}, {0, 0, 0, 0}};

// Number of faces of the mesh's element kind, and the face table in use: facenodes[f - 1][k - 1]
// is local node k of face f.
inline int numfaces = 0;
inline int facenodes[6][4] = {};
// etoefacemap(f, e): the element across face f of element e, 0 on the mesh boundary.
inline rt::Array2<int> etoefacemap;

// Distance within which a point counts as lying in a face.
inline constexpr double face_tolerance = 1e-6;
// Cosine below which a direction counts as parallel to a plane (ten machine epsilons).
inline constexpr double parallel_tolerance = 2.220446049250313e-15;

void initfaces();
void buildetoefacemap();
int numberoffacenodes(int face);
void elementtovertex1(int element, int localnode, int& node);
void elementtovertex2(int element, std::span<const int> localnodes, std::span<int> nodes);
void vertices1(int node, Vec3& p);
// Column k of xyz (3 x n, column-major) gets the coordinates of nodes[k].
void vertices2(std::span<const int> nodes, std::span<double> xyz);
void elementvelocity(Vec3& v, int element);
void elementcentroid(Vec3& c, int element);
int elementfromface(int element, int face);
int facefromelement(int neighbour, int element);

void crossproduct(Vec3& r, const Vec3& a, const Vec3& b);
void unitnormal(Vec3& r, const Vec3& a, const Vec3& b);
void outwardunitnormal(Vec3& r, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& inside);
void outwardfacenormal(Vec3& r, int element, int face);
// Moves p along d to the plane abc; t is the signed time (d a velocity) to get there.
bool lineintersectplane(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, Vec3& p, double& t);
void pointplaneprojection(Vec3& r, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p);
// Signed area coordinates of p in triangle abc, measured in the triangle's own plane.
void barycentriccoords3d(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, double& l1, double& l2,
                         double& l3);
bool inrectangularface(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& p,
                       std::optional<double> tolerance = std::nullopt);
bool pointinface(int element, int face, const Vec3& p);
int facefrompoint(int element, const Vec3& p, std::optional<double> tolerance = std::nullopt);
bool pointinelement(int element, const Vec3& p);
void planereflection(Vec3& r, const Vec3& normal, const Vec3& v);
double pointlinedistance(const Vec3& a, const Vec3& b, const Vec3& p);
void pointlineprojection(Vec3& r, const Vec3& a, const Vec3& b, const Vec3& p);
double traveltime(const Vec3& p1, const Vec3& p2, const Vec3& v);
double averagevelocity(const Vec3& p1, const Vec3& p2, double t1, double t2);

// The four corner points of face f of element e.
void facevertices(int element, int face, Vec3& a, Vec3& b, Vec3& c, Vec3& d);

}  // namespace tnw::particletrackerhelpers
