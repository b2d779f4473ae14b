// Overland flow of every active surface element from its water depths: the unit discharges after
// each flow solution and the mean velocities of the overland velocity file.
#include <algorithm>
#include <cmath>

#include "rt/array.h"
#include "rt/units.h"
#include "velmora/balance/field_files.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/flow/overland_friction.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Unknown of local node j of overland element e.
int olf_unknown(int e, int node) {
    // With olf_scheme 0 the surface shares the node's own unknown. Otherwise it has a separate
    // one, and at a wall node the element's wall id picks the duplicate on its side, so that
    // depths are not read across the wall.
    if (vd::olf_scheme == 0) return node;
    int u = vd::link_pm2olf(node);
    if (vd::olf_wall && vd::is_wallnode(u)) u = vd::link_olf2wall(u, vd::wallelemid(e));
    return u;
}

}  // namespace

// Works element by element: water levels give a slope, the slope gives a friction factor, and edge
// flows weighted by the upstream depth add up to two components. The exponent sets the meaning of
// the result; output_fluxo passes 2/3 for mean velocities. Entries of inactive elements are not
// written.
void compute_fluxo(double& exponent, rt::Array<double>& first, rt::Array<double>& second) {
    const bool fdm = vd::ifdm_olf && vd::processing_2d == 4;
    IVec8 nodes;
    Vec8 bx, by, de, w;
    int u[4];
    for (int e = 1; e <= vd::nolfe; ++e) {
        if (vd::inactive_olfe(e)) continue;
        // A zero fourth node marks a triangle.
        const int n = vd::inolf(4, e) != 0 ? 4 : 3;
        for (int j = 1; j <= n; ++j) {
            nodes(j) = vd::inolf(j, e);
            u[j - 1] = olf_unknown(e, nodes(j));
        }
        double a = 0.0, b = 0.0, area = 0.0, angle = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0, f = 0.0, g = 0.0;
        freldim(n, nodes, a, b, area, bx, by, angle, d1, d2, d3, e, f, g, true);
        const double r = vd::getrillstorage(e);
        for (int j = 1; j <= n; ++j) {
            const double d = std::max(vd::hnew(u[j - 1]), vd::min_depth);
            // Only the depth above rill storage conducts, while the level in w keeps the whole
            // depth. With d = 0.05 and r = 0.02, de is 0.03 but w is the elevation plus 0.05.
            de(j) = std::max(0.0, d - r);
            w(j) = d + vd::elev(nodes(j));
        }
        double gx = 0.0, gy = 0.0;
        if (n == 4) {
            // The drops along two opposite edges are averaged: drops of 0.1 and 0.3 with a = 10
            // give 0.4 / 20 = 0.02. Only the magnitude of the gradient is used below, so its sign
            // does not matter here.
            gx = ((w(1) - w(2)) + (w(4) - w(3))) / (2.0 * a);
            gy = ((w(1) - w(4)) + (w(2) - w(3))) / (2.0 * b);
        } else {
            for (int j = 1; j <= 3; ++j) {
                gx += bx(j) * w(j);
                gy += by(j) * w(j);
            }
        }
        // A flat surface with no smallest slope has no flow (not 0 times an infinite factor).
        const double slope = std::max(std::sqrt(gx * gx + gy * gy), vd::min_elem_eslope);
        // Multiplying by F turns a gradient into its square root: a slope of 0.01 gives F = 10,
        // and 10 * 0.01 = 0.1.
        const double F = slope > 0.0 ? 1.0 / std::sqrt(slope) : 0.0;
        double nx = 0.0, ny = 0.0;
        get_friction(e, nx, ny);
        const double H = vd::obstsh(vd::iolf_id_elem(e));
        // Conductance of the edge i-j from the depth of its upstream node (j on equal levels).
        auto K = [&](int i, int j) {
            const double d = de(w(i) > w(j) ? i : j);
            // An upstream node with no depth above rill storage gives pow(0, 2/3) = 0, so a dry
            // node sends no water even when its level is the higher one.
            return relative_k_olf(d, H) * std::pow(d, exponent);
        };
        double c1 = 0.0, c2 = 0.0;
        if (n == 4) {
            // Each component sums its two parallel edges, each with its own upstream depth. The 2a
            // in the divisor again makes this an average.
            c1 = K(1, 2) * F * (w(1) - w(2)) / (2.0 * a) / nx + K(4, 3) * F * (w(4) - w(3)) / (2.0 * a) / nx;
            c2 = K(1, 4) * F * (w(1) - w(4)) / (2.0 * b) / ny + K(2, 3) * F * (w(2) - w(3)) / (2.0 * b) / ny;
        } else {
            constexpr int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
            const double c = fdm ? 2.0 * area /
                                       (dlac_xy(nodes(1), nodes(2)) + dlac_xy(nodes(1), nodes(3)) +
                                        dlac_xy(nodes(2), nodes(3)))
                                 : 0.0;
            for (const auto& [i, j] : pairs) {
                const double kij = K(i, j) * F;
                if (fdm) {
                    const int ni = nodes(i), nj = nodes(j);
                    const double l = dlac_xy(ni, nj);
                    // The direction cosines point from j to i. Since cx * |cx| keeps the sign of
                    // cx, a higher level at j gives a flow towards i.
                    const double cx = (vd::x(ni) - vd::x(nj)) / l, cy = (vd::y(ni) - vd::y(nj)) / l;
                    c1 += c * cx * std::abs(cx) * (w(j) - w(i)) / l * kij / nx;
                    c2 += c * cy * std::abs(cy) * (w(j) - w(i)) / l * kij / ny;
                } else {
                    // When the bx sum to zero, as shape function gradients do, equal conductances
                    // on the three edges reduce this sum to minus the gradient of w. The division
                    // by 3 is needed for that.
                    c1 += kij * (w(i) - w(j)) * (bx(j) - bx(i)) / 3.0 / nx;
                    c2 += kij * (w(i) - w(j)) * (by(j) - by(i)) / 3.0 / ny;
                }
            }
        }
        if (vd::density && !vd::const_visc) {
            double mu = 0.0;
            for (int j = 0; j < n; ++j) mu += vd::viscf(u[j]);
            // Flow varies inversely with viscosity: a nodal mean of twice vd::visc halves both
            // components.
            const double fv = vd::visc / (mu / n);
            c1 *= fv;
            c2 *= fv;
        }
        // For quadrilaterals the components run along the element's sides, for triangles along x
        // and y. Code that reads them must make the same distinction.
        first(e) = c1;
        second(e) = c2;
    }
}

void output_fluxo() {
    const int ne = vd::nolfe;
    rt::Array<double> first, second, third;
    field_files::allocate_components(first, second, third, ne, "vel temp arrays in compute fluxo");
    double exponent = 2.0 / 3.0;
    compute_fluxo(exponent, first, second);
    for (int e = 1; e <= ne; ++e) {
        const int n = vd::inolf(4, e) != 0 ? 4 : 3;
        const double r = vd::getrillstorage(e);
        double sum = 0.0;
        for (int j = 1; j <= n; ++j)
            sum += std::max(0.0, std::max(vd::hnew(olf_unknown(e, vd::inolf(j, e))), vd::min_depth) - r);
        const double m = std::max(0.0, sum / n);
        double v[3] = {0.0, 0.0, 0.0};
        // The test is strict on purpose of the clamp above: without rill storage a dry element has
        // a mean of exactly min_depth and still gets zero velocity.
        if (m > vd::min_depth) {
            const int n1 = vd::inolf(1, e), n2 = vd::inolf(2, e);
            if (n == 4) {
                // Along the sides from node 1 to node 2 and from node 1 to node 4.
                const int n4 = vd::inolf(4, e);
                const double l12 = dlac(n1, n2), l14 = dlac(n1, n4);
                v[0] = first(e) * (vd::x(n2) - vd::x(n1)) / l12 + second(e) * (vd::x(n4) - vd::x(n1)) / l14;
                v[1] = first(e) * (vd::y(n2) - vd::y(n1)) / l12 + second(e) * (vd::y(n4) - vd::y(n1)) / l14;
                v[2] = first(e) * (vd::z(n2) - vd::z(n1)) / l12 + second(e) * (vd::z(n4) - vd::z(n1)) / l14;
            } else {
                // In x and y, with z from the plane through the three nodes.
                const int n3 = vd::inolf(3, e);
                const double dx2 = vd::x(n2) - vd::x(n1), dy2 = vd::y(n2) - vd::y(n1),
                             dz2 = vd::z(n2) - vd::z(n1);
                const double dx3 = vd::x(n3) - vd::x(n1), dy3 = vd::y(n3) - vd::y(n1),
                             dz3 = vd::z(n3) - vd::z(n1);
                // Cramer's rule for the plane's slopes p and q, which needs nodes that are not in
                // line in plan view. Nodes (0,0,0), (1,0,0.1) and (0,1,0.2) give D = 1, p = 0.1
                // and q = 0.2, so a velocity of (2, 1) rises at 0.4.
                const double D = dx2 * dy3 - dy2 * dx3;
                const double p = (dy3 * dz2 - dy2 * dz3) / D, q = (dz3 * dx2 - dz2 * dx3) / D;
                v[0] = first(e);
                v[1] = second(e);
                v[2] = p * v[0] + q * v[1];
            }
        }
        // The side components are overwritten only now, because all three entries of v are
        // computed from them.
        first(e) = v[0];
        second(e) = v[1];
        third(e) = v[2];
    }
    if (ne < 1 || !listedenabled("v_olf")) return;
    rt::write_line(rt::stdout_unit, " Saving overland velocities");
    const std::string name = field_files::next_name("o.v_olf.", outputcounter("v_olf"));
    // dprop2 is shared storage, so it must be sized for ne elements before it is filled.
    field_files::size_dprop2(ne);
    for (int e = 1; e <= ne; ++e) {
        vd::dprop2(e, 1) = static_cast<float>(first(e));
        vd::dprop2(e, 2) = static_cast<float>(second(e));
        vd::dprop2(e, 3) = static_cast<float>(third(e));
    }
    field_files::write_velocity_file(name, ne);
}

}  // namespace tnw
