// Point location and interpolation in the layered 3-D porous-medium mesh.
//
// The mesh has nz node sheets and nz - 1 element layers of ne2d elements, layer 1 at the bottom:
// element e + (L - 1) * ne2d lies in layer L above footprint e. Elements are triangular prisms
// (6 nodes) or blocks (8 nodes); local nodes 1..nln/2 form the bottom face, the rest the top face.
// The module keeps views of the caller's incidence and coordinate arrays (so later changes of the
// node elevations are seen; x and y must keep their values, the grid is built from them) and a
// fixed-resolution grid over the bottom-layer footprints, built by the first search that needs it
// (a run that locates no point never holds it).
//
// Points outside the mesh, an element, a face or the layer range are events: with usenearest the
// nearest element, layer, face or vertex is used and, when verbosewarn is set, the text goes to
// the warning hook; without it the text goes to the error hook, which by default ends the run.
//
// Lookups and interpolations allocate nothing; texts are built only for events. The module state
// has no lock and pointinelement3d changes the switches while it works: one thread at a time.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "rt/array.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/grid/fixedresolutiongridmod.h"

namespace tnw::elementsearchmod {

// A hook that receives the text of an event.
using MessageHook = std::function<void(std::string_view)>;

// Number of 3-D elements; set by initelementsearch.
inline int ne = 0;
// Elements in one layer (footprints); set by initelementsearch.
inline int ne2d = 0;
// Nodes per element, 6 or 8; set by initelementsearch.
inline int nln = 0;
// Number of node sheets; set by initelementsearch.
inline int nz = 0;
// View of the incidence in(k, e); set by initelementsearch.
inline const rt::Array2<int>* in = nullptr;
// Views of the node coordinates by node number; set by initelementsearch.
inline const rt::Array<double>* x = nullptr;
inline const rt::Array<double>* y = nullptr;
inline const rt::Array<double>* z = nullptr;
// Grid of 1000 x 1000 cells over the footprints of elements 1..ne2d; built by the first search
// after initelementsearch (search_grid), empty until then.
inline fixedresolutiongridmod::FixedResGrid frg;
// Outside events use the nearest element, layer, face or vertex; set by the callers.
inline bool usenearest = false;
// With usenearest, report each event as a warning; set by the callers.
inline bool verbosewarn = true;
// Warning hook; replaced only through setwarncallback.
inline MessageHook wfunc = [](std::string_view m) { warningmsg(m); };
// Error hook; replaced only through seterrorcallback.
inline MessageHook efunc = [](std::string_view m) { fatalerror(m); };

// Relative tolerance of the barycentric inside test, so that a point on a shared edge, which the
// footprint test accepts in both neighbours, also interpolates in both.
inline constexpr double barycentric_tolerance = 1e-10;

// ---- set-up ----

// Keeps the counts and views of the mesh (an input error stops the run when nln is not 6 or 8);
// the grid is built by the first search. Calling it again replaces the mesh.
void initelementsearch(int ne, int ne2d, int nln, int nz, const rt::Array2<int>& in,
                       const rt::Array<double>& x, const rt::Array<double>& y, const rt::Array<double>& z);
// The grid of the current mesh, built now when it is not yet.
const fixedresolutiongridmod::FixedResGrid& search_grid();
void setwarncallback(MessageHook f);
void seterrorcallback(MessageHook f);

// ---- point tests ----

// Triangle with corners (xv(k), yv(k)), k = 1..3; edges and corners count as inside.
bool pointintriangle2d(std::span<const double> xv, std::span<const double> yv, double px, double py);
// Quadrilateral as the triangles (1, 2, 3) and (1, 3, 4).
bool pointinquad2d(std::span<const double> xv, std::span<const double> yv, double px, double py);
// Footprint of element e.
bool pointinelement2d(int e, double px, double py);
// Footprint test, then bottom face <= pz <= top face; never reports an event.
bool pointinelement3d(int e, double px, double py, double pz);

// ---- searches (0 for none) ----

// The grid lookup: a bottom-layer element or 0.
inline int findelement2dunchecked(double px, double py) {
    return search_grid().findelement(px, py);
}
// The grid lookup with the outside rule.
int findelement2d(double px, double py);
// The 3-D element; hint is a bottom-layer element tried first (0 for none).
int findelement3d(double px, double py, double pz, int hint = 0);
// The element of element layer `layer` (1 = bottom) in the column of (px, py).
int findelementbylayer(double px, double py, int layer);
// Nearest element by centroid: over the bottom layer in x and y, or over all elements in 3-D.
int findnearestelement2d(double px, double py);
int findnearestelement3d(double px, double py, double pz);

// ---- interpolation ----

// Point = corner 1 + s (corner 2 - corner 1) + t (corner 3 - corner 1).
void barycentriccoords(std::span<const double> xv, std::span<const double> yv, double px, double py,
                       double& s, double& t);
// Linear over the triangle; outside it the nearest corner's value (usenearest) or the error event.
double interptriangle(std::span<const double> xv, std::span<const double> yv, std::span<const double> vv,
                      double px, double py);
// Linear over the triangles (1, 2, 3) and (1, 3, 4), not bilinear.
double interpquad(std::span<const double> xv, std::span<const double> yv, std::span<const double> vv,
                  double px, double py);
// Value of nodal array v on the bottom or top face of element e at (px, py).
double interpelementbottomindex(int e, double px, double py, const rt::Array<double>& v);
double interpelementtopindex(int e, double px, double py, const rt::Array<double>& v);
inline double interpelement2dindex(int e, double px, double py, const rt::Array<double>& v) {
    return interpelementbottomindex(e, px, py, v);
}
// Value inside element e: linear in z between the two faces.
double interpelement3dindex(int e, double px, double py, double pz, const rt::Array<double>& v);
// The same after locating the element (3-D search without a hint, or the 2-D search).
double interpelementbottomnoindex(double px, double py, double pz, const rt::Array<double>& v);
double interpelementtopnoindex(double px, double py, double pz, const rt::Array<double>& v);
double interpelement2dnoindex(double px, double py, const rt::Array<double>& v);
double interpelement3dnoindex(double px, double py, double pz, const rt::Array<double>& v);

// ---- element geometry ----

// Mean of all nodes, of the bottom face, of the top face; mean x and y of the bottom face.
void elementcentroid3d(int e, double& cx, double& cy, double& cz);
void elementcentroidbottom(int e, double& cx, double& cy, double& cz);
void elementcentroidtop(int e, double& cx, double& cy, double& cz);
void elementcentroid2d(int e, double& cx, double& cy);
// Coordinates of local node k of element e.
void elementcoords3d(int e, int k, double& px, double& py, double& pz);
void elementcoords2d(int e, int k, double& px, double& py);
// box = (xmin, ymin, zmin, xmax, ymax, zmax) over the element's nodes.
void elementaabb(int e, std::span<double> box);

// ---- texts ----

// "(px, py)" and "(px, py, pz)" with the numbers in their default text form.
std::string pointtostring2d(double px, double py);
std::string pointtostring3d(double px, double py, double pz);

}  // namespace tnw::elementsearchmod
