// The checks of the mesh geometry after the mesh files are read: the porous-medium node
// coordinates, and the shape of every element of every domain.
#include "velmora/reader/coordinate_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/prism_tet_coefficients.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
using modelarchive::model_file_name;

void check_node_coordinates() {
    // Far beyond any catchment on Earth (1e7 m), and far enough below the largest double that
    // lengths, areas and volumes formed from the coordinates stay finite.
    constexpr double extent = 1e12;
    const std::string file = model_file_name("o.coordinates_pm");
    const rt::Array<double>* axes[] = {&vd::x, &vd::y, &vd::z};
    const char* names[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        const rt::Array<double>& c = *axes[a];
        if (!c.allocated()) continue;
        const std::int64_t n = std::min<std::int64_t>(vd::nn, c.ubound());
        for (std::int64_t i = c.lbound(); i <= n; ++i) {
            const double v = c(i);
            if (std::isfinite(v) && std::fabs(v) <= extent) continue;
            input_error("Porous-medium node " + std::to_string(i) + " " + names[a] + " coordinate is " +
                        stringhelpersmod::tostring_r8(v) + ", outside -1e12..1e12 m, in file " + file);
        }
    }
}

namespace {

// The smallest area the 2-D element routine takes; below it the run could only stop inside the
// threaded assembly.
constexpr double min_area_2d = 1e-10;

// One element of an incidence table: its first n nodes.
struct Element {
    const char* kind;
    const rt::Array2<int>& in;
    int e, n;
    const std::string& file;

    int node(int k) const { return in(k, e); }

    [[noreturn]] void refuse(const std::string& why) const {
        std::string nodes;
        for (int k = 1; k <= n; ++k) nodes += (k > 1 ? " " : "") + std::to_string(node(k));
        input_error(std::string(kind) + " element " + std::to_string(e) + " (nodes " + nodes + ") " + why +
                    ", in file " + file);
    }

    void distinct_nodes() const {
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b)
                if (node(a) == node(b))
                    refuse("repeats node " + std::to_string(node(a)) + ": its nodes must be distinct");
    }
};

std::string real(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

bool finite_all(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Volume and conductance factors of a 3-D element as its assembly forms them: the block's lengths
// over each other, the prism's plan area over its height and the gradients of its base triangle,
// the tetrahedron's shape-function gradients.
void solid(const Element& el) {
    double volume = 0.0;
    bool finite = true;
    if (el.n == 8) {
        double dx = 0.0, dy = 0.0, dz = 0.0;
        elemdim(el.e, dx, dy, dz);
        volume = dx * dy * dz;
        finite = finite_all({dy * dz / dx, dx * dz / dy, dx * dy / dz});
    } else if (el.n == 6) {
        double area = 0.0, height = 0.0;
        elemdimpr(el.e, area, height);
        volume = area * height;
        finite = finite_all({1.0 / (2.0 * area), area / height});
    } else if (el.n == 4) {
        const int nd[4] = {el.node(1), el.node(2), el.node(3), el.node(4)};
        double bx[4] = {}, by[4] = {}, bz[4] = {}, vol[3] = {};
        coeftet(bx, by, bz, vol, nd);
        volume = std::fabs(vol[0]);
        for (int k = 0; k < 4; ++k) finite = finite && finite_all({bx[k], by[k], bz[k]});
    }
    if (!(volume > 0.0) || !std::isfinite(volume))
        el.refuse("has volume " + real(volume) + ": its nodes must span a positive volume");
    if (!finite)
        el.refuse("has volume " + real(volume) + " too thin in one direction for finite conductances");
}

double dist(double ax, double ay, double az, double bx, double by, double bz) {
    return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay) + (bz - az) * (bz - az));
}

// The area of a triangle or quadrilateral as the 2-D element routine measures it: in plan (the
// horizontal axes; x and z when y is vertical) for overland elements, in the element's own plane
// for fractures. A quadrilateral's area is the product of the mean lengths of its two pairs of
// opposite edges.
double area_2d(const Element& el, bool plan) {
    double x[5] = {}, y[5] = {}, z[5] = {};
    for (int k = 1; k <= el.n; ++k) {
        x[k] = vd::x(el.node(k));
        y[k] = vd::y(el.node(k));
        z[k] = vd::z(el.node(k));
        if (plan) (vd::yvert ? y[k] : z[k]) = 0.0;
    }
    auto d = [&](int a, int b) { return dist(x[a], y[a], z[a], x[b], y[b], z[b]); };
    if (el.n == 4) return (d(1, 2) + d(3, 4)) / 2.0 * ((d(2, 3) + d(1, 4)) / 2.0);
    if (plan) {
        const double* u = vd::yvert ? z : y;
        return std::abs((x[2] - x[1]) * (u[3] - u[1]) - (x[3] - x[1]) * (u[2] - u[1])) / 2.0;
    }
    const double l23 = d(2, 3), l13 = d(1, 3), l12 = d(1, 2);
    const double cost = std::clamp((l13 * l13 - l23 * l23 + l12 * l12) / (2.0 * l13 * l12), -1.0, 1.0);
    return 0.5 * l12 * l13 * std::sin(std::acos(cost));
}

void planar(const Element& el, bool plan) {
    const double area = area_2d(el, plan);
    if (!(area >= min_area_2d))
        el.refuse(std::string("has area ") + real(area) + (plan ? " in plan" : " in its plane") +
                  ", below 1e-10 m2");
}

void line(const Element& el) {
    const double length = dlac(el.node(1), el.node(2));
    if (!(length > 0.0) || !std::isfinite(1.0 / length))
        el.refuse("has length " + real(length) + ": its two nodes must lie apart");
}

int count(const rt::Array2<int>& in, int n) {
    return in.allocated() ? static_cast<int>(std::min<std::int64_t>(n, in.size(2))) : 0;
}

// Triangles in a table of quadrilaterals leave their fourth incidence 0.
int corners(const rt::Array2<int>& in, int e) {
    return in.size(1) >= 4 && in(4, e) != 0 && !vd::tetramesh ? 4 : 3;
}

void line_elements(const char* kind, bool exists, const rt::Array2<int>& in, int ne, const char* stem) {
    if (!exists || !in.allocated() || in.size(1) < 2) return;
    const std::string file = model_file_name(stem);
    for (int e = 1; e <= count(in, ne); ++e) {
        const Element el{kind, in, e, 2, file};
        el.distinct_nodes();
        line(el);
    }
}

}  // namespace

void check_element_geometry() {
    if (vd::in.allocated() && vd::in.size(1) >= vd::nln) {
        const std::string file = model_file_name("o.elements_pm");
        // Block lengths are measured by the grid kind; any other kind measures nothing.
        if (vd::nln == 8 && !vd::tetramesh)
            modelarchive::check_range(vd::kgrid, 0, 1, "Grid kind (kgrid) of a block mesh",
                                      model_file_name("o.gen"));
        for (int e = 1; e <= count(vd::in, vd::ne); ++e) {
            const Element el{"Porous-medium", vd::in, e, vd::nln, file};
            el.distinct_nodes();
            solid(el);
        }
    }
    if (vd::overland_flow && vd::inolf.allocated() && vd::inolf.size(1) >= 3) {
        const std::string file = model_file_name("o.elements_olf");
        for (int e = 1; e <= count(vd::inolf, vd::nolfe); ++e) {
            const Element el{"Overland", vd::inolf, e, vd::inolf.size(1) >= 4 && vd::inolf(4, e) != 0 ? 4 : 3,
                             file};
            el.distinct_nodes();
            planar(el, true);
        }
    }
    if (vd::fractures && vd::inf.allocated() && vd::inf.size(1) >= 3) {
        const std::string file = model_file_name("o.elements_frac");
        for (int e = 1; e <= count(vd::inf, vd::nfe); ++e) {
            const Element el{"Fracture", vd::inf, e, corners(vd::inf, e), file};
            el.distinct_nodes();
            planar(el, false);
        }
    }
    line_elements("Channel", vd::channelsexist, vd::chanin, vd::channe, "o.elements_chan");
    line_elements("Well", vd::wellsexist, vd::wellin, vd::wellne, "o.elements_well");
    line_elements("Tile", vd::tilesexist, vd::tilein, vd::tilene, "o.elements_tile");
}

}  // namespace tnw
