// Normalisation of the age species' input mass at the start of transport, with its listing
// summary, and the third-type age boundary terms of fracture and overland element edges.
#include "velmora/traveltime/age_mass.h"

#include <cmath>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/solver/precondmod.h"
#include "velmora/traveltime/control_plane.h"
#include "velmora/traveltime/element_lib/element_lib.h"
#include "velmora/traveltime/element_matrices.h"
#include "velmora/traveltime/travel_time_driver.h"
#include "velmora/traveltime/tt_common.h"

namespace tnw {

using namespace traveltime;

namespace {

// Water volume per unit area, source volume and the flags of the overland pass, per unknown.
struct OverlandPass {
    // Indexed directly by the 1-based unknown number, hence one entry more than nunk.
    std::vector<double> depth_volume, source_volume;
    // Set once a node has been counted, so that neighbouring elements sharing it do not add its
    // volume again.
    std::vector<char> source, observed;
};

// Input concentration of unknown u: from the first-type zones, or the initial age without them.
double input_concentration(int u, int s) {
    const std::int64_t pos = age_pos(s, u);
    // Without first-type zones the initial age itself marks the sources.
    if (vd::nbc1tot < 1) return vd::cold(pos);
    // node_bc1 holds the zones end to end, and start is the last entry before the current one:
    // with zones of 3 and 2 nodes, the second covers entries 4 and 5.
    int start = 0;
    for (int k = 1; k <= vd::nbc1_zones; ++k) {
        for (int i = start + 1; i <= start + vd::nbc1(k); ++i) {
            if (vd::node_bc1(i) != u) continue;
            const double c = vd::conc_bc1(k, vd::max_nbc1_conc, s);
            // A zero does not end the search, so a later zone may still supply a value for the
            // same node; a NaN is taken as an input.
            if (c != 0.0 || std::isnan(c)) {
                // The value is also stored as the old concentration, because summary finds the
                // source nodes by their nonzero cold.
                vd::cold(pos) = c;
                return c;
            }
        }
        start += vd::nbc1(k);
    }
    // No zone gave a value; cold is left as it was.
    return 0.0;
}

// Area of the overland element with porous-medium nodes p (n of them).
double overland_area(const int* p, int n) {
    // Mean length times mean width, which is exact for a rectangle: sides 4 and 3 give (4 + 4) *
    // 0.25 * (3 + 3) = 12. The nodes must run around the element.
    if (n == 4) return (dlac(p[0], p[1]) + dlac(p[2], p[3])) * 0.25 * (dlac(p[0], p[3]) + dlac(p[1], p[2]));
    double a = 0.0;
    area_triangle(vd::x(p[0]), vd::y(p[0]), vd::z(p[0]), vd::x(p[1]), vd::y(p[1]), vd::z(p[1]), vd::x(p[2]),
                  vd::y(p[2]), vd::z(p[2]), a);
    return a;
}

void summary(int code, int s, const OverlandPass& olf) {
    const int u = vd::ilst;
    const std::string hyphens(34, '-');
    rt::write_list(u, std::string());
    rt::write_fmt(u, "(A)", hyphens);
    rt::write_fmt(u, "(A)", "SUMMARY OF INPUT AGE MASS CONTROL");
    rt::write_fmt(u, "(A)", hyphens);
    rt::write_fmt(u, "(\"Number of zero travel time nodes------------ \",1X,I0,1X)", vd::nbzage);
    vd::initmass = 0.0;
    static const rt::Format pm_row("(1X, I0, 1X, 5(1X, E18.11))"), olf_row("(1X, I0, 1X, 7(1X, E18.11))");
    // The volumes exist only after a porous-medium or fracture pass; they are released below once
    // used.
    if (vd::nodes_porous_volume.allocated()) {
        rt::write_fmt(
            u, "(A)",
            "   Node  Concentration      Porous volume      X                  Y                  Z");
        for (int q = 1; q <= vd::nn; ++q) {
            // A reference, so the scaled concentration goes back into cold and becomes the
            // starting state.
            double& c = vd::cold(age_pos(s, q));
            if (c == 0.0) continue;
            const double v = vd::nodes_porous_volume(q);
            // Written as a negated comparison so that a NaN volume is refused too, before the
            // division.
            if (!(v > 0.0))
                input_error("Travel time: age source node " + std::to_string(q) +
                            " has no porous volume to hold its input mass.");
            // Gives each source node a unit mass whatever its input value: v = 0.25 makes c = 4
            // and v * c = 1, so initmass ends as the number of source nodes.
            c = 1.0 / v;
            vd::initmass += v * c;
            rt::write_fmt(u, pm_row, q, c, v, vd::x(q), vd::y(q), vd::z(q));
        }
        rt::write_list(u, std::string());
        vd::nodes_porous_volume.deallocate();
    }
    if (code == code_olf) {
        rt::write_fmt(
            u, "(A)",
            "   Node  Concentration      olf volume           Initial Mass              X                  Y"
            "                  Z");
        for (int p = vd::olf_s; p <= vd::olf_e; ++p) {
            double& c = vd::cold(age_pos(s, p));
            if (c == 0.0) continue;
            if (!(vd::src_node_volume > 0.0))
                input_error("Travel time: overland age source node " + std::to_string(p) +
                            " lies where the overland source nodes hold no water.");
            // Here all source nodes share a single unit mass: volumes 2 and 3 give c = 0.2 and
            // masses 0.4 and 0.6. The mass printed in each row is the running sum.
            c = 1.0 / vd::src_node_volume;
            vd::initmass += olf.source_volume[static_cast<std::size_t>(p)] * c;
            const int q = olf_pm_node(p);
            rt::write_fmt(u, olf_row, p, c, vd::src_node_volume, vd::initmass, vd::x(q), vd::y(q), vd::z(q));
        }
        rt::write_list(u, std::string());
    }
}

}  // namespace

// Gathers the water volume at the nodes of one domain, marks the source nodes and then lets
// summary scale their concentrations.
void age_mass_control(int code, int s) {
    travel_time_check_settings();
    const int dim = code == code_pm ? 3 : 2;
    // Fracture and overland elements have at most four nodes; porous-medium elements take their
    // count from pm_nodes().
    int count = 0, slots = 4;
    if (code == code_pm)
        count = npm(), slots = pm_nodes();
    else if (code == code_frac)
        count = vd::nfe;
    else
        count = vd::nolfe;

    alloc_shape_gauss_weights(dim, slots);
    int status = vd::gram.allocate(slots, 3);
    if (status == 0) status = vd::xyz.allocate(3, slots);
    if (status == 0) status = vd::vinf.allocate(slots);
    check_alloc(status, "gram,xyz,vinf");
    OverlandPass olf;
    if (code == code_olf) {
        const std::size_t n = static_cast<std::size_t>(vd::nunk) + 1;
        olf.depth_volume.assign(n, 0.0);
        olf.source_volume.assign(n, 0.0);
        olf.source.assign(n, 0);
        olf.observed.assign(n, 0);
    } else if (!vd::nodes_porous_volume.allocated()) {
        check_alloc(vd::nodes_porous_volume.allocate(vd::nn), "nodes_porous_volume");
    }
    // Only the overland pass changes these three; the other passes leave volumes of 0 and a
    // neutral ratio.
    vd::src_node_volume = 0.0;
    vd::obs_node_volume = 0.0;
    vd::ratio_ob_src_nd_volume = 1.0;

    int current = slots;
    int nodes[8] = {}, below[8] = {};
    for (int e = 1; e <= count; ++e) {
        int n = 0;
        if (code == code_pm) {
            n = slots;
            // nodes holds the unknowns that collect volume, below the porous-medium nodes that
            // have the coordinates; they differ only in the overland pass.
            for (int k = 1; k <= n; ++k) nodes[k - 1] = below[k - 1] = pm_node(k, e);
        } else if (code == code_frac) {
            n = frac_nodes(e);
            for (int k = 1; k <= n; ++k) nodes[k - 1] = below[k - 1] = vd::inf(k, e);
        } else {
            n = olf_nodes(e);
            for (int k = 1; k <= n; ++k) {
                nodes[k - 1] = olf_unknown(vd::inolf(k, e));
                below[k - 1] = olf_pm_node(nodes[k - 1]);
            }
        }
        double area = 0.0;
        if (code != code_olf) {
            // Triangles and quadrilaterals can be mixed, so the shape arrays are set up again only
            // when the node count changes.
            if (n != current) {
                alloc_shape_gauss_weights(dim, n);
                current = n;
            }
            for (int k = 1; k <= n; ++k) {
                vd::xyz(1, k) = vd::x(below[k - 1]);
                vd::xyz(2, k) = vd::y(below[k - 1]);
                vd::xyz(3, k) = vd::z(below[k - 1]);
            }
            // Splits the element's volume, or its area for a fracture, among its nodes into vinf,
            // from the coordinates just loaded.
            node_influence_volume(3, dim, n, vd::vinf.data());
            double water = 0.0;
            if (code == code_pm) {
                // Porosity and saturation belong to the parent element, which need not have the
                // number e.
                const int p = pm_parent(e);
                water = static_cast<double>(vd::por(vd::por_variable ? p : vd::iprop(p))) * vd::satpm(p);
            } else {
                // Aperture times saturation turns the area share of a fracture node into a water
                // volume.
                water = vd::ap(e) * vd::satfrac(e);
            }
            // Added and not assigned, since a node collects a share from every element around it.
            for (int k = 1; k <= n; ++k) vd::nodes_porous_volume(nodes[k - 1]) += vd::vinf(k) * water;
        } else {
            const double h = vr_data::gettotalobsheight(e);
            // The depth depends on the obstruction height of this element, so it is refreshed for
            // each element before the volumes below use it.
            for (int k = 0; k < n; ++k)
                olf.depth_volume[nodes[k]] = volume_depth(olf_depth(nodes[k], below[k]), h);
            area = overland_area(below, n);
        }
        for (int k = 0; k < n; ++k) {
            const int u = nodes[k];
            const double c = input_concentration(u, s);
            // A source node is counted at the first element that contains it, with the area and
            // depth of that element: area 50 and depth 0.1 add 5 to the source volume.
            if (code == code_olf && c != 0.0 && !olf.source[u]) {
                olf.source[u] = 1;
                olf.source_volume[u] = area * olf.depth_volume[u];
                vd::src_node_volume += olf.source_volume[u];
            }
        }
        if (code != code_olf) continue;
        for (int w = 1; w <= vd::nobsw; ++w)
            for (int k = 1; k <= vd::nn_obsw(w); ++k) {
                // Observation nodes are stored as porous-medium nodes and must be turned into
                // overland unknowns before the comparison with this element.
                const int t = olf_unknown(vd::jobs(w, k));
                bool in_element = false;
                for (int j = 0; j < n; ++j) in_element = in_element || nodes[j] == t;
                // As for the sources, the first element containing the node supplies its volume
                // and later ones are passed over.
                if (!in_element || olf.observed[t]) continue;
                olf.observed[t] = 1;
                vd::obs_node_volume += area * olf.depth_volume[t];
                rt::write_list(rt::stdout_unit, "avg_depth_obs_node = ", t, vd::obs_node_volume, area,
                               olf.depth_volume[t]);
            }
    }
    // Without observation water there is nothing to scale: the ratio stays 1.
    if (code == code_olf && vd::obs_node_volume != 0.0)
        vd::ratio_ob_src_nd_volume = vd::src_node_volume / vd::obs_node_volume;

    // While mass_fract_notdone is set the scaling waits, and nodes_porous_volume keeps its sums
    // for a later pass to add to.
    if (!vd::mass_fract_notdone) summary(code, s, olf);
    // Released so that the next pass can allocate them for its own node count.
    vd::gram.deallocate();
    vd::xyz.deallocate();
    vd::vinf.deallocate();
}

// Pass 1 treats the fracture elements, any other pass the overland ones; species other than the
// age species are left alone.
void fract_hbc3(int pass, int s) {
    if (s != vd::age_isp) return;
    const int count = pass == 1 ? vd::nfe : vd::nolfe;
    // In the control-volume scheme the factor is 0, so the edges add nothing to the matrix or the
    // right-hand side.
    const double f = vd::cvolume ? 0.0 : 0.5;
    for (int e = 1; e <= count; ++e) {
        int nodes[4] = {}, below[4] = {};
        int n = 0;
        double thickness = 0.0, vl = 0.0, vt = 0.0;
        if (pass == 1) {
            n = frac_nodes(e);
            for (int k = 1; k <= n; ++k) nodes[k - 1] = below[k - 1] = vd::inf(k, e);
            thickness = vd::ap(e);
            vl = vd::vflong(e), vt = vd::vflat(e);
        } else {
            n = olf_nodes(e);
            const double h = vr_data::gettotalobsheight(e);
            for (int k = 1; k <= n; ++k) {
                nodes[k - 1] = olf_unknown(vd::inolf(k, e));
                below[k - 1] = olf_pm_node(nodes[k - 1]);
                // The overland thickness is the mean water depth of the element's nodes, after the
                // obstruction height has been taken into account.
                thickness += volume_depth(olf_depth(nodes[k - 1], below[k - 1]), h);
            }
            thickness /= n;
            vl = vd::volong(e), vt = vd::volat(e);
        }
        // Only the size of the velocity enters, not its direction relative to the edge.
        const double speed = std::sqrt(vl * vl + vt * vt);
        // Each element edge whose two nodes carry the third-type condition.
        for (int j = 0; j < n; ++j) {
            // The modulo closes the ring: with n = 4 the last edge joins nodes 3 and 0.
            const int a = j, b = (j + 1) % n;
            if (!vd::type3(nodes[a]) || !vd::type3(nodes[b])) continue;
            // Length 2, thickness 0.1, factor 0.5 and speed 3 give c = 0.3 for each pair of nodes.
            const double c = dlac(below[a], below[b]) * thickness * f * speed;
            const int pair[2] = {nodes[a], nodes[b]};
            for (int i : pair) {
                // The row of a first-type node is left untouched, as its concentration is already
                // fixed.
                if (vd::nodtyp_t(i) == 1) continue;
                for (int jj : pair) {
                    const int k = precondmod::getmatrixindex(i, jj);
                    // Index 0 means that the matrix has no entry for this pair.
                    if (k == 0) continue;
                    // With advection only, the term is explicit and goes to the right-hand side
                    // with the present concentrations; otherwise it enters the matrix and the
                    // row's concentration is reset to 0.
                    if (vd::assemble_advection_only) {
                        vd::gb(i) -= c * vd::cnew(age_pos(s, jj));
                    } else {
                        vd::r(k) += c;
                        vd::cnew(age_pos(s, i)) = 0.0;
                    }
                }
            }
        }
    }
}

// Derivative at x of the polynomial of degree n through n + 1 points, starting at the last
// abscissa not above x. The abscissas must ascend without repeats, X[0] <= x must hold, some
// abscissa must exceed x, and n further points must follow the start. Points (1, 2) and (3, 8)
// with n = 1 and x = 2 give 2 * -0.5 + 8 * 0.5 = 3.
void pderive(int, int n, const double* X, const double* Y, double x, double& result) {
    result = 0.0;
    if (n < 0) return;
    int i = 0;  // 0-based: the first abscissa greater than x
    while (X[i] <= x) ++i;
    const int i0 = i - 1;
    for (int k = 0; k <= n; ++k) {
        const double xk = X[i0 + k];
        double dk = 0.0;
        // Product rule on the Lagrange basis polynomial of point k: each m differentiates one
        // factor and keeps the others, so no division by x - X is needed and x may coincide with a
        // point.
        for (int m = 0; m <= n; ++m) {
            if (m == k) continue;
            double prod = 1.0 / (xk - X[i0 + m]);
            for (int j = 0; j <= n; ++j)
                if (j != k && j != m) prod *= (x - X[i0 + j]) / (xk - X[i0 + j]);
            dk += prod;
        }
        result += Y[i0 + k] * dk;
    }
}

}  // namespace tnw
