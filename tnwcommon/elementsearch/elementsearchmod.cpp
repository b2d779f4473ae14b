// Locating a point in the layered porous-medium mesh and interpolating nodal values there.

#include "tnwcommon/elementsearch/elementsearchmod.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::elementsearchmod {

namespace {

// Start value of the minimum searches: a candidate must be strictly smaller to replace it, so an
// overflowed or NaN distance never wins.
constexpr double big = std::numeric_limits<double>::max();

// Which of the two texts of an event to hand to which hook; the detail (point or layer text) is
// built only when a hook is called.
template <class Detail>
void event(const char* error_text, const char* warning_text, Detail&& detail) {
    // With usenearest set the event is only a warning and is silent unless verbosewarn is on.
    // Without it the error hook gets the text whatever verbosewarn says. If the hook returns, the
    // caller carries on to its own fallback value.
    if (usenearest) {
        if (verbosewarn && wfunc) wfunc(std::string(warning_text) + "\n" + detail());
    } else if (efunc) {
        efunc(std::string(error_text) + "\n" + detail());
    }
}

// The coordinates are captured by copy, so the returned callable stays valid after this function
// has ended.
auto point2d(double px, double py) {
    return [=] { return "point: " + pointtostring2d(px, py); };
}
auto point3d(double px, double py, double pz) {
    return [=] { return "point: " + pointtostring3d(px, py, pz); };
}

// The value of the first corner with the smallest squared distance to (px, py).
double nearestcorner(std::span<const double> xv, std::span<const double> yv, std::span<const double> vv,
                     int n, double px, double py) {
    // If no distance compares smaller, as with NaN coordinates, the first corner's value is
    // returned. Ties also keep the earlier corner.
    int best = 0;
    double bestd = big;
    for (int k = 0; k < n; ++k) {
        const double d = (xv[k] - px) * (xv[k] - px) + (yv[k] - py) * (yv[k] - py);
        if (d < bestd) {
            bestd = d;
            best = k;
        }
    }
    return vv[best];
}

// The tolerance applies to the weights, not to lengths, so the accepted margin grows with the
// triangle. A triangle of zero area gives infinite or NaN weights, and these fail the test.
bool insidebarycentric(double s, double t) {
    const double tol = barycentric_tolerance;
    return s >= -tol && t >= -tol && s + t <= 1.0 + tol;
}

// Corner arrays of the face of element e made of local nodes first..first+nv-1.
struct Face {
    std::array<double, 4> xv{}, yv{}, vv{};
    int nv = 0;
};

// Local nodes count from 1 and the corner arrays from 0. There is room for four corners, so
// callers admit only nln 6 (three corners) or 8 (four) before coming here.
Face faceof(int e, int first, const rt::Array<double>& v) {
    Face f;
    f.nv = nln / 2;
    for (int k = 0; k < f.nv; ++k) {
        const int n = (*in)(first + k, e);
        f.xv[k] = (*x)(n);
        f.yv[k] = (*y)(n);
        f.vv[k] = v(n);
    }
    return f;
}

double interpface(const Face& f, double px, double py) {
    const std::span<const double> xv(f.xv.data(), f.nv), yv(f.yv.data(), f.nv), vv(f.vv.data(), f.nv);
    return f.nv == 3 ? interptriangle(xv, yv, vv, px, py) : interpquad(xv, yv, vv, px, py);
}

}  // namespace

namespace {

// Cells of the grid along each direction, and whether the grid of the current mesh is still to
// be built.
#ifdef TNW_FUZZ
// The fuzz targets read small models many times a second: a coarse grid finds the same
// elements, only more slowly per point, and keeps the set-up from dominating each input.
constexpr int grid_cells = 16;
#else
constexpr int grid_cells = 1000;
#endif
// Set by initelementsearch and cleared by the first search_grid call after it, so setting up a
// mesh that is never searched builds no grid.
bool grid_pending = false;

}  // namespace

// Only the addresses of the arrays are kept, so they must stay alive and in place for as long as
// searches run. Changed z values take effect at once, but once the grid is built from in, x and y,
// a change to those needs a new call.
void initelementsearch(int ne_, int ne2d_, int nln_, int nz_, const rt::Array2<int>& in_,
                       const rt::Array<double>& x_, const rt::Array<double>& y_,
                       const rt::Array<double>& z_) {
    ne = ne_;
    ne2d = ne2d_;
    nln = nln_;
    nz = nz_;
    in = &in_;
    x = &x_;
    y = &y_;
    z = &z_;
    // A grid of the mesh replaced would answer for the old one.
    frg.destroy();
    grid_pending = true;
    // The element kind is refused here, as the grid's build would refuse it.
    if (nln_ != 6 && nln_ != 8) search_grid();
}

// Searches must reach the grid through here rather than through frg, which is empty between
// initelementsearch and the first search. The grid covers only the ne2d elements of the first
// layer; higher layers are found by adding multiples of ne2d.
const fixedresolutiongridmod::FixedResGrid& search_grid() {
    if (grid_pending) {
        grid_pending = false;
        frg.init(grid_cells, grid_cells, ne2d, nln, *in, *x, *y);
    }
    return frg;
}

// An empty hook is allowed and switches these messages off, since hooks are tested before each
// call.
void setwarncallback(MessageHook f) {
    wfunc = std::move(f);
}
void seterrorcallback(MessageHook f) {
    efunc = std::move(f);
}

// ---- point tests ----

bool pointintriangle2d(std::span<const double> xv, std::span<const double> yv, double px, double py) {
    return fixedresolutiongridmod::pointintri(px, py, xv[0], yv[0], xv[1], yv[1], xv[2], yv[2]);
}

// The quad is cut along the diagonal from corner 1 to corner 3, so the corners must be given in
// order round the outline. interpquad uses the same cut.
bool pointinquad2d(std::span<const double> xv, std::span<const double> yv, double px, double py) {
    return fixedresolutiongridmod::pointintri(px, py, xv[0], yv[0], xv[1], yv[1], xv[2], yv[2]) ||
           fixedresolutiongridmod::pointintri(px, py, xv[0], yv[0], xv[2], yv[2], xv[3], yv[3]);
}

// Tests the outline of the bottom face, so e may lie in any layer. An unsupported nln goes to the
// error hook even when usenearest is set.
bool pointinelement2d(int e, double px, double py) {
    if (nln != 6 && nln != 8) {
        if (efunc) efunc("pointInElement2D: expected triangular prism or block elements");
        return false;
    }
    const rt::Array2<int>& inc = *in;
    const int n1 = inc(1, e), n2 = inc(2, e), n3 = inc(3, e);
    const double x1 = (*x)(n1), y1 = (*y)(n1), x3 = (*x)(n3), y3 = (*y)(n3);
    if (fixedresolutiongridmod::pointintri(px, py, x1, y1, (*x)(n2), (*y)(n2), x3, y3)) return true;
    if (nln == 8) {
        const int n4 = inc(4, e);
        return fixedresolutiongridmod::pointintri(px, py, x1, y1, x3, y3, (*x)(n4), (*y)(n4));
    }
    return false;
}

bool pointinelement3d(int e, double px, double py, double pz) {
    if (!pointinelement2d(e, px, py)) return false;
    // The face interpolation may report a point that passed the outline test but misses its own
    // tolerance. Both switches are needed to silence that: usenearest steers the event away from
    // the error hook and verbosewarn then drops the warning. The caller's settings must be put
    // back afterwards.
    const bool saved_nearest = usenearest, saved_verbose = verbosewarn;
    usenearest = true;
    verbosewarn = false;
    const double zb = interpelementbottomindex(e, px, py, *z);
    const double zt = interpelementtopindex(e, px, py, *z);
    usenearest = saved_nearest;
    verbosewarn = saved_verbose;
    // Both ends are inclusive, so a point on a face shared by two layers is in both elements;
    // findelement3d picks one.
    return zb <= pz && pz <= zt;
}

// ---- searches ----

int findelement2d(double px, double py) {
    const int e = search_grid().findelement(px, py);
    if (e != 0) return e;
    event("findElement2D: point outside mesh", "findElement2D: point outside mesh: using nearest element",
          point2d(px, py));
    return usenearest ? findnearestelement2d(px, py) : 0;
}

// The hint saves the grid search when the point is still over the same first-layer element. A hint
// above ne2d, such as an earlier result from a higher layer, is ignored and costs only the
// shortcut.
int findelement3d(double px, double py, double pz, int hint) {
    int e = 0;
    if (hint >= 1 && hint <= ne2d && pointinelement2d(hint, px, py))
        e = hint;
    else
        e = search_grid().findelement(px, py);
    if (e == 0) {
        event("findElement3D: point outside mesh", "findElement3D: point outside mesh: using nearest element",
              point3d(px, py, pz));
        return usenearest ? findnearestelement3d(px, py, pz) : 0;
    }
    const double zb = interpelementbottomindex(e, px, py, *z);
    if (zb > pz) {
        event("findElement3D: point below mesh", "findElement3D: point below mesh: using nearest element",
              point3d(px, py, pz));
        return usenearest ? e : 0;
    }
    // The lowest layer whose top face is at or above the point wins, so a point on a face shared
    // by two layers belongs to the element below it.
    double zprev = zb;
    // Remembers the topmost element of the column, the fallback for a point above the mesh.
    int last = e;
    for (int i = 1; i <= nz - 1; ++i) {
        // Elements are numbered layer by layer: with ne2d = 100, element 7 of the first layer has
        // 207 above it in layer 3.
        const int ei = e + (i - 1) * ne2d;
        const double zt = interpelementtopindex(ei, px, py, *z);
        // With a bottom at 0 and tops at 10 and 20, pz = 10 stops in layer 1 and pz = 10.5 goes on
        // to layer 2.
        if (pz >= zprev && zt >= pz) return ei;
        zprev = zt;
        last = ei;
    }
    event("findElement3D: point above mesh", "findElement3D: point above mesh: using nearest element",
          point3d(px, py, pz));
    return usenearest ? last : 0;
}

// Layer and position are checked separately, so one call can report two events when usenearest is
// set. Without it the first failure returns 0.
int findelementbylayer(double px, double py, int layer) {
    int l = layer;
    if (layer < 1 || layer > nz - 1) {
        event("findElementByLayer: layer outside range",
              "findElementByLayer: layer outside range: using nearest layer", [=] {
                  return "layer: " + stringhelpersmod::tostring_i4(layer) + ", expected: 1," +
                         stringhelpersmod::tostring_i4(nz - 1);
              });
        if (!usenearest) return 0;
        // With nz = 5 there are four layers, so layer 9 becomes 4 and layer 0 becomes 1.
        l = std::max(1, std::min(layer, nz - 1));
    }
    const int f = search_grid().findelement(px, py);
    if (f == 0) {
        event("findElementByLayer: point outside mesh",
              "findElementByLayer: point outside mesh: using nearest element", point2d(px, py));
        if (!usenearest) return 0;
        const int nearest = findnearestelement2d(px, py);
        return nearest == 0 ? 0 : nearest + (l - 1) * ne2d;
    }
    return f + (l - 1) * ne2d;
}

// Nearest means the closest centroid, not the closest edge, so a large element next to the point
// can lose to a smaller one. The scan visits the whole first layer; ties keep the lower number,
// and 0 comes back when there are no elements.
int findnearestelement2d(double px, double py) {
    int best = 0;
    double bestd = big;
    for (int e = 1; e <= ne2d; ++e) {
        double cx, cy, cz;
        elementcentroid3d(e, cx, cy, cz);
        const double d = (cx - px) * (cx - px) + (cy - py) * (cy - py);
        if (d < bestd) {
            bestd = d;
            best = e;
        }
    }
    return best;
}

// Scans the elements of all layers, with vertical and horizontal distance counting alike.
int findnearestelement3d(double px, double py, double pz) {
    int best = 0;
    double bestd = big;
    for (int e = 1; e <= ne; ++e) {
        double cx, cy, cz;
        elementcentroid3d(e, cx, cy, cz);
        const double d = (cx - px) * (cx - px) + (cy - py) * (cy - py) + (cz - pz) * (cz - pz);
        if (d < bestd) {
            bestd = d;
            best = e;
        }
    }
    return best;
}

// ---- interpolation ----

void barycentriccoords(std::span<const double> xv, std::span<const double> yv, double px, double py,
                       double& s, double& t) {
    // s is the weight of corner 2, t that of corner 3, and 1 - s - t that of corner 1. For corners
    // (0,0), (4,0), (0,2) and point (1,1), det is 8, s = 0.25 and t = 0.5. The sign of det
    // cancels, so corners may run either way round.
    const double x1 = xv[0], y1 = yv[0];
    const double det = (xv[1] - x1) * (yv[2] - y1) - (yv[1] - y1) * (xv[2] - x1);
    s = ((yv[2] - y1) * (px - x1) - (xv[2] - x1) * (py - y1)) / det;
    t = ((xv[1] - x1) * (py - y1) - (yv[1] - y1) * (px - x1)) / det;
}

double interptriangle(std::span<const double> xv, std::span<const double> yv, std::span<const double> vv,
                      double px, double py) {
    double s, t;
    barycentriccoords(xv, yv, px, py, s, t);
    if (insidebarycentric(s, t)) return vv[0] + s * (vv[1] - vv[0]) + t * (vv[2] - vv[0]);
    event("interpTriangle: point outside of triangle",
          "interpTriangle: point outside triangle: using value of nearest vertex", point2d(px, py));
    // Reached in both modes: if the error hook returns, the caller still gets the nearest corner's
    // value.
    return nearestcorner(xv, yv, vv, 3, px, py);
}

double interpquad(std::span<const double> xv, std::span<const double> yv, std::span<const double> vv,
                  double px, double py) {
    double s, t;
    barycentriccoords(xv, yv, px, py, s, t);
    if (insidebarycentric(s, t)) return vv[0] + s * (vv[1] - vv[0]) + t * (vv[2] - vv[0]);
    // Second half of the quad, corners 1, 3 and 4, so s now weighs vv[2] and t weighs vv[3]. The
    // result is linear in each half, not bilinear: at the centre of a unit square with values 0,
    // 8, 4, 8 it is 2, from corners 1 and 3 alone.
    const std::array<double, 3> x2{xv[0], xv[2], xv[3]}, y2{yv[0], yv[2], yv[3]};
    barycentriccoords(x2, y2, px, py, s, t);
    if (insidebarycentric(s, t)) return vv[0] + s * (vv[2] - vv[0]) + t * (vv[3] - vv[0]);
    event("interpQuad: point outside quad", "interpQuad: point outside quad: using value of nearest vertex",
          point2d(px, py));
    return nearestcorner(xv, yv, vv, 4, px, py);
}

// v may be any array indexed by node number; passing z gives the height of the face at the point.
// An unsupported nln yields 0.0 after the error hook.
double interpelementbottomindex(int e, double px, double py, const rt::Array<double>& v) {
    if (nln != 6 && nln != 8) {
        if (efunc) efunc("interpElementBottom: expected triangular prism or block elements");
        return 0.0;
    }
    return interpface(faceof(e, 1, v), px, py);
}

double interpelementtopindex(int e, double px, double py, const rt::Array<double>& v) {
    if (nln != 6 && nln != 8) {
        if (efunc) efunc("interpElementTop: expected triangular prism or block elements");
        return 0.0;
    }
    // The top face's nodes follow the bottom's: they start at local node 4 in a prism and 5 in a
    // block.
    return interpface(faceof(e, nln / 2 + 1, v), px, py);
}

// Up to four face interpolations run here, so a point outside the outline can raise the same event
// several times. Above or below the element the value is held at the nearer face, not
// extrapolated, even when the error hook was called.
double interpelement3dindex(int e, double px, double py, double pz, const rt::Array<double>& v) {
    const double zb = interpelementbottomindex(e, px, py, *z);
    const double vb = interpelementbottomindex(e, px, py, v);
    if (pz < zb) {
        event("interpElement: point below element",
              "interpElement: point below element: interpolating to bottom", point3d(px, py, pz));
        return vb;
    }
    const double zt = interpelementtopindex(e, px, py, *z);
    const double vt = interpelementtopindex(e, px, py, v);
    if (pz > zt) {
        event("interpElement: point above element",
              "interpElement: point above element: interpolating to top", point3d(px, py, pz));
        return vt;
    }
    // An element of no thickness here has one value at the point: its bottom face's.
    if (!(zt > zb)) return vb;
    // Each face is weighted by the distance to the other one: with zb = 0, zt = 10, pz = 2.5, vb =
    // 100 and vt = 200 the value is 125.
    return ((zt - pz) * vb + (pz - zb) * vt) / (zt - zb);
}

// pz only selects the layer; the value is that of the element's bottom face. When no element is
// found the result is 0.0.
double interpelementbottomnoindex(double px, double py, double pz, const rt::Array<double>& v) {
    const int e = findelement3d(px, py, pz);
    return e == 0 ? 0.0 : interpelementbottomindex(e, px, py, v);
}

double interpelementtopnoindex(double px, double py, double pz, const rt::Array<double>& v) {
    const int e = findelement3d(px, py, pz);
    return e == 0 ? 0.0 : interpelementtopindex(e, px, py, v);
}

double interpelement2dnoindex(double px, double py, const rt::Array<double>& v) {
    const int e = findelement2d(px, py);
    return e == 0 ? 0.0 : interpelement2dindex(e, px, py, v);
}

double interpelement3dnoindex(double px, double py, double pz, const rt::Array<double>& v) {
    const int e = findelement3d(px, py, pz);
    return e == 0 ? 0.0 : interpelement3dindex(e, px, py, pz, v);
}

// ---- element geometry ----

namespace {
// Plain mean of the nodes first..last, which need not be the centre of area or volume. An empty
// range leaves zeros.
void centroid(int e, int first, int last, double& cx, double& cy, double& cz) {
    cx = cy = cz = 0.0;
    for (int k = first; k <= last; ++k) {
        const int n = (*in)(k, e);
        cx += (*x)(n);
        cy += (*y)(n);
        cz += (*z)(n);
    }
    const int cnt = last - first + 1;
    if (cnt > 0) {
        cx /= cnt;
        cy /= cnt;
        cz /= cnt;
    }
}
}  // namespace

void elementcentroid3d(int e, double& cx, double& cy, double& cz) {
    centroid(e, 1, nln, cx, cy, cz);
}
void elementcentroidbottom(int e, double& cx, double& cy, double& cz) {
    centroid(e, 1, nln / 2, cx, cy, cz);
}
void elementcentroidtop(int e, double& cx, double& cy, double& cz) {
    centroid(e, nln / 2 + 1, nln, cx, cy, cz);
}

// Averages the bottom nodes only, so it differs from the x and y of elementcentroid3d when the
// element's sides are not vertical.
void elementcentroid2d(int e, double& cx, double& cy) {
    double cz;
    centroid(e, 1, nln / 2, cx, cy, cz);
}

void elementcoords3d(int e, int k, double& px, double& py, double& pz) {
    const int n = (*in)(k, e);
    px = (*x)(n);
    py = (*y)(n);
    pz = (*z)(n);
}

void elementcoords2d(int e, int k, double& px, double& py) {
    const int n = (*in)(k, e);
    px = (*x)(n);
    py = (*y)(n);
}

// box needs six entries: the minima of x, y, z, then their maxima. The reversed start values make
// the first node set both ends.
void elementaabb(int e, std::span<double> box) {
    box[0] = box[1] = box[2] = big;
    box[3] = box[4] = box[5] = -big;
    for (int k = 1; k <= nln; ++k) {
        const int n = (*in)(k, e);
        const double c[3] = {(*x)(n), (*y)(n), (*z)(n)};
        for (int d = 0; d < 3; ++d) {
            box[d] = std::min(box[d], c[d]);
            box[d + 3] = std::max(box[d + 3], c[d]);
        }
    }
}

// ---- texts ----

std::string pointtostring2d(double px, double py) {
    return "(" + stringhelpersmod::tostring_r8(px) + ", " + stringhelpersmod::tostring_r8(py) + ")";
}

std::string pointtostring3d(double px, double py, double pz) {
    return "(" + stringhelpersmod::tostring_r8(px) + ", " + stringhelpersmod::tostring_r8(py) + ", " +
           stringhelpersmod::tostring_r8(pz) + ")";
}

}  // namespace tnw::elementsearchmod
