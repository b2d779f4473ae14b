// Small geometric functions on the porous-medium mesh: node distances, block lengths, prism base
// area and height, and horizontally projected face areas. They read the node coordinates and
// incidences of the model state and keep no state.
#include "velmora/flow/element_geometry.h"

#include <cmath>

#include "rt/array.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

double distance(const rt::Array<double>& zc, int i, int j) {
    const double dx = vd::x(j) - vd::x(i), dy = vd::y(j) - vd::y(i), dz = zc(j) - zc(i);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void block_lengths(const rt::Array<double>& zc, int e, double& dx, double& dy, double& dz) {
    auto n = [e](int k) { return vd::in(k, e); };
    if (vd::kgrid == 1) {
        dx = vd::x(n(2)) - vd::x(n(1));
        dy = vd::y(n(4)) - vd::y(n(1));
        dz = zc(n(8)) - zc(n(4));
    } else if (vd::kgrid == 0) {
        auto d = [&zc](int a, int b) { return distance(zc, a, b); };
        dx = 0.25 * (d(n(1), n(2)) + d(n(4), n(3)) + d(n(5), n(6)) + d(n(8), n(7)));
        dy = 0.25 * (d(n(1), n(4)) + d(n(2), n(3)) + d(n(5), n(8)) + d(n(6), n(7)));
        dz = 0.25 * (d(n(1), n(5)) + d(n(2), n(6)) + d(n(3), n(7)) + d(n(4), n(8)));
    }
}

// First-face area over three or four incidences: triangle 1-2-3, and on quadrilaterals also the
// triangle 1-3-4 (the face split along its 1-3 diagonal).
template <class Incidence>
double projected_face_area(const Incidence& node, bool quadrilateral) {
    auto tri = [&node](int a, int b, int c) {
        return areatriangle2d(vd::x(node(a)), vd::y(node(a)), vd::x(node(b)), vd::y(node(b)), vd::x(node(c)),
                              vd::y(node(c)));
    };
    double a = tri(1, 2, 3);
    if (quadrilateral) a += tri(1, 3, 4);
    return a;
}

}  // namespace

double dlac(int i, int j) {
    return distance(vd::z, i, j);
}

double dlac_zold(int i, int j) {
    return distance(vd::z_old, i, j);
}

double dlac_xy(int i, int j) {
    const double dx = vd::x(j) - vd::x(i), dy = vd::y(j) - vd::y(i);
    return std::sqrt(dx * dx + dy * dy);
}

void elemdim(int e, double& dx, double& dy, double& dz) {
    block_lengths(vd::z, e, dx, dy, dz);
}

void elemdim_zold(int e, double& dx, double& dy, double& dz) {
    block_lengths(vd::z_old, e, dx, dy, dz);
}

void elemdimpr(int e, double& area, double& height) {
    auto n = [e](int k) { return vd::in(k, e); };
    area = std::abs((vd::x(n(2)) - vd::x(n(1))) * (vd::y(n(3)) - vd::y(n(1))) -
                    (vd::x(n(3)) - vd::x(n(1))) * (vd::y(n(2)) - vd::y(n(1)))) /
           2.0;
    height =
        std::abs(vd::z(n(4)) + vd::z(n(5)) + vd::z(n(6)) - vd::z(n(1)) - vd::z(n(2)) - vd::z(n(3))) / 3.0;
}

double areatriangle2d(double x1, double y1, double x2, double y2, double x3, double y3) {
    return std::abs((y1 - y2) * x3 + (y2 - y3) * x1 + (y3 - y1) * x2) / 2.0;
}

double pmtopfaceareaprojected(int e) {
    return projected_face_area([e](int k) { return vd::in(k, e); }, vd::nln == 8);
}

double olfelemareaprojected(int e) {
    return projected_face_area([e](int k) { return vd::inolf(k, e); }, vd::nln == 8);
}

}  // namespace tnw
