// Velocities of the discrete fractures: along the local axes of every fracture element after a
// flow solution, and as global components in the fracture velocity file at output times.
#include <algorithm>
#include <cmath>
#include <vector>

#include "rt/array.h"
#include "rt/format.h"
#include "rt/units.h"
#include "velmora/balance/field_files.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/flow/fracture_properties.h"
#include "velmora/flow/fracture_relations.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Smallest principal conductivity of 3-D element m, at the element or at its zone.
double smallest_k(int m) {
    // The conductivity arrays are indexed by element when k_variable is set and by the element's
    // zone otherwise, so the index must be chosen before any of the three is read.
    const int i = vd::k_variable ? m : vd::iprop(m);
    return std::min({vd::kxx(i), vd::kyy(i), vd::kzz(i)});
}

// Conductivity of fracture element e (zone z): the zone's value or its aperture law, the depth
// tables at the mean depth of its first `depth_nodes` nodes, and the frozen neighbours.
double fracture_k(int e, int z, int depth_nodes) {
    // The sources of k come in rising order of precedence. A depth table replaces the zone or
    // aperture value instead of scaling it, the zone-dependent table replaces the plain one when
    // both are on, and frozen neighbours override everything before them, so these blocks cannot
    // be reordered freely.
    double k = vd::frack(z);
    // With the aperture law, frack holds a factor that becomes a conductivity only after
    // multiplication by the squared aperture: 1.0e6 with an aperture of 1.0e-3 gives 1.
    if (vd::fracyes(z)) k *= vd::ap(e) * vd::ap(e);
    if (vd::frack_depth_table || vd::frack_depth_table_perc) {
        double d = 0.0;
        for (int j = 1; j <= depth_nodes; ++j) d += vd::nodal_depth(vd::inf(j, e));
        d /= depth_nodes;
        if (vd::frack_depth_table) k = frack_depth_from_table(d);
        if (vd::frack_depth_table_perc) k = frack_depth_from_table_perc(vd::fzone_perc(z), d);
    }
    if (vd::num_perm_elems > 0) {
        // A neighbour index of 0 or less means no 3-D element on that side. With two neighbours
        // both must be frozen before k changes; one frozen side alone leaves the fracture's own
        // value.
        const int e1 = vd::ifrac_3d_elem_map(e, 1), e2 = vd::ifrac_3d_elem_map(e, 2);
        if (e1 > 0 && e2 > 0) {
            if (vd::permafrost_3d_element(e1) && vd::permafrost_3d_element(e2))
                k = std::min(smallest_k(e1), smallest_k(e2));
        } else if (e1 > 0 || e2 > 0) {
            // At the edge of the mesh the single neighbour decides alone.
            const int one = e1 > 0 ? e1 : e2;
            if (vd::permafrost_3d_element(one)) k = smallest_k(one);
        }
    }
    return k;
}

int node_count(int e) {
    // A zero fourth node marks a triangle. With tetramesh each element counts as a triangle,
    // whatever the fourth entry holds.
    return vd::inf(4, e) != 0 && !vd::tetramesh ? 4 : 3;
}

// The unknown of fracture node n: the fracture's own with coupling scheme 1.
int frac_unknown(int n) {
    // In the other schemes the fracture shares the unknown of the porous-medium node, so the node
    // number is already the index into hnew, cnew, rhof and viscf.
    return vd::frac_scheme == 1 ? vd::link_pm2frac(n) : n;
}

// Mean fluid properties of one element: fv is reference over mean viscosity, ratio is mean over
// reference density, cbar the mean concentration. The defaults are neutral factors; mu and rho_e
// have none and are set first thing in fluid().
struct Fluid {
    double fv = 1.0, mu, rho_e, ratio = 1.0, cbar = 0.0;
};

// Averages over the m unknowns in u, which is indexed from 0. Without density the reference values
// return at once, so fv and ratio stay 1 and leave the velocities unscaled.
Fluid fluid(const int* u, int m) {
    Fluid f;
    f.mu = vd::visc;
    f.rho_e = vd::rho;
    if (!vd::density) return f;
    double sv = 0.0, sr = 0.0, sc = 0.0;
    for (int j = 0; j < m; ++j) {
        if (!vd::const_visc) sv += vd::viscf(u[j]);
        if (vd::irelconc == 0)
            sr += vd::rhof(u[j]);
        else
            sc += vd::cnew(u[j]);
    }
    if (!vd::const_visc) {
        f.mu = sv / m;
        f.fv = vd::visc / f.mu;
    }
    // cbar is filled only when density follows from relative concentration, and callers must use
    // it under the same irelconc test. With gamdens 0.025 and cbar at half of cmax, rho_e is
    // 1.0125 times rho.
    if (vd::irelconc == 0) {
        f.rho_e = sr / m;
    } else {
        f.cbar = sc / m;
        f.rho_e = (vd::gamdens * f.cbar / vd::cmax + 1.0) * vd::rho;
    }
    f.ratio = f.rho_e / vd::rho;
    return f;
}

// Unit vectors of the local axes of fracture element e: along edge 1-2, and along edge 1-4 of a
// quadrilateral or the part of edge 1-3 normal to edge 1-2 of a triangle.
void local_axes(int e, double (&u1)[3], double (&u2)[3]) {
    // Both edges start at node 1, so the axes have the same orientation as the velocities vflong
    // and vflat they are later multiplied with. Each edge must have a length above zero, as both
    // lengths are divisors.
    const int n1 = vd::inf(1, e), n2 = vd::inf(2, e);
    const double p12[3] = {vd::x(n2) - vd::x(n1), vd::y(n2) - vd::y(n1), vd::z(n2) - vd::z(n1)};
    const int nb = node_count(e) == 4 ? vd::inf(4, e) : vd::inf(3, e);
    double w[3] = {vd::x(nb) - vd::x(n1), vd::y(nb) - vd::y(n1), vd::z(nb) - vd::z(n1)};
    const double l12sq = p12[0] * p12[0] + p12[1] * p12[1] + p12[2] * p12[2];
    if (node_count(e) == 3) {
        // Removes from edge 1-3 its projection on edge 1-2. For p12 = (2,0,0) and w = (1,3,0), s
        // is 2/4 = 0.5 and w becomes (0,3,0). Edge 1-4 of a quadrilateral is used as it is, so its
        // axes are perpendicular only where the corner at node 1 is square.
        const double s = (p12[0] * w[0] + p12[1] * w[1] + p12[2] * w[2]) / l12sq;
        for (int c = 0; c < 3; ++c) w[c] -= s * p12[c];
    }
    const double l1 = std::sqrt(l12sq), l2 = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (int c = 0; c < 3; ++c) {
        u1[c] = p12[c] / l1;
        u2[c] = w[c] / l2;
    }
}

}  // namespace

// Each element passes through the same stages: conductivity, nodal heads and mean fluid, geometry
// from freldim, one gradient formula chosen by saturation, shape and pressure form, then the
// correction factors. Only vflong and vflat are kept; output_fluxf turns them into global
// components later.
void compute_fluxf() {
    if (vd::nfe < 1) return;
    // The tolerance of the stairway rules, a single-precision constant.
    const double tol = static_cast<double>(1.0e-7f);
    // The vector types are indexed from 1 and only their first m entries are filled; u is indexed
    // from 0, as fluid() expects.
    IVec8 nodes;
    Vec8 bx, by, h, H;
    int u[4];
    for (int e = 1; e <= vd::nfe; ++e) {
        const int z = vd::ifrac_id_elem(e);
        const int m = node_count(e);
        const double K = fracture_k(e, z, m);
        for (int j = 1; j <= m; ++j) {
            nodes(j) = vd::inf(j, e);
            u[j - 1] = frac_unknown(nodes(j));
            h(j) = vd::hnew(u[j - 1]);
        }
        const Fluid fl = fluid(u, m);
        double a = 0.0, b = 0.0, area = 0.0, theta = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0, f = 0.0, g = 0.0;
        freldim(m, nodes, a, b, area, bx, by, theta, d1, d2, d3, e, f, g, false);
        const int n1 = nodes(1), n2 = nodes(2);
        if (m == 3 && !vd::density) {
            // The dip of a triangle, which the stairway rules test in every run.
            const double dx2 = vd::x(n2) - vd::x(n1), dy2 = vd::y(n2) - vd::y(n1);
            const double dx3 = vd::x(nodes(3)) - vd::x(n1), dy3 = vd::y(nodes(3)) - vd::y(n1);
            // Half the cross product of the x-y edges is the area of the triangle's horizontal
            // projection, and its share of the true area is the cosine of the dip: 0.5 over 1.0
            // gives 60 degrees. The clamp keeps rounding just above 1 from making acos return NaN.
            theta = std::acos(std::clamp(0.5 * std::abs(dx2 * dy3 - dy2 * dx3) / area, 0.0, 1.0));
        }
        // Gradient of a nodal field on a triangle: the sum of the nodal values times the shape
        // function derivatives. It reads three nodes only and must not be used for quadrilaterals.
        auto D = [&](const Vec8& v, const Vec8& grad) {
            double s = 0.0;
            for (int j = 1; j <= 3; ++j) s += grad(j) * v(j);
            return s;
        };
        double vlong = 0.0, vlat = 0.0;
        const double ap2 = vd::ap(e) * vd::ap(e);
        if (!vd::saturated) {
            // One relative permeability, taken at the mean pressure head, serves the whole element
            // and both axes.
            double mean = 0.0;
            for (int j = 1; j <= m; ++j) mean += h(j);
            mean = m == 4 ? mean * 0.25 : mean / 3.0;
            double sw = 0.0, kr = 0.0;
            compfunc_frac(e, z, mean, sw, kr);
            // The unknown is a pressure head here, so the elevation is added to get the driving
            // head, weighted by the density ratio because heavier fluid gains more from height.
            for (int j = 1; j <= m; ++j) H(j) = h(j) + fl.ratio * vd::elev(nodes(j));
            if (m == 3) {
                vlong = -K * kr * D(H, bx);
                vlat = -K * kr * D(H, by);
            } else {
                // Mean head of edge 1-4 less that of edge 2-3, over the length a. Heads of 10, 9,
                // 9, 10 with a = 2 give a gradient of 2/4 = 0.5, positive from node 1 towards node
                // 2. The lateral formula does the same with edges 1-2 and 3-4 over b.
                vlong = K * kr * (H(1) - H(2) - H(3) + H(4)) / (2.0 * a);
                vlat = K * kr * (H(1) + H(2) - H(3) - H(4)) / (2.0 * b);
            }
        } else if (m == 4 && !vd::fluid_pressure) {
            vlong = K * fl.fv * (h(1) - h(2) - h(3) + h(4)) / (2.0 * a);
            vlat = K * fl.fv * (h(1) + h(2) - h(3) - h(4)) / (2.0 * b);
            if (vd::density) {
                // Gravity acts on the density excess alone, since the heads already carry the
                // reference fluid. Both forms give the same excess: a mean density 2.5 percent
                // above rho in a vertical element yields 0.025 K fv, subtracted from the axis that
                // dips.
                const double c = vd::irelconc == 0
                                     ? K * fl.fv * (fl.rho_e / vd::rho - 1.0) * std::sin(theta)
                                     : K * vd::gamdens * fl.fv * (fl.cbar / vd::cmax) * std::sin(theta);
                (vd::long_is_horizontal(e) ? vlat : vlong) -= c;
            }
        } else if (m == 4) {
            // With pressures as unknowns the parallel-plate law, aperture squared over 12 mu,
            // takes the place of K, so the conductivity found above does not enter this branch.
            const double kp = ap2 / (12.0 * fl.mu);
            vlong = (h(1) - h(2) - h(3) + h(4)) * kp / (2.0 * a);
            vlat = (h(1) + h(2) - h(3) - h(4)) * kp / (2.0 * b);
            // Pressures do not include elevation, so the full weight of the fluid acts along the
            // dip, not just its excess over the reference density.
            const double t = fl.rho_e * vd::grav * ap2 / (12.0 * fl.mu) * std::sin(theta);
            (vd::long_is_horizontal(e) ? vlat : vlong) -= t;
        } else {
            // Gradient of the nodes' z coordinates along the two axes, needed with density only.
            Vec8 zc;
            double z1 = 0.0, z2 = 0.0;
            if (vd::density) {
                for (int j = 1; j <= 3; ++j) zc(j) = vd::z(nodes(j));
                z1 = D(zc, bx);
                z2 = D(zc, by);
            }
            if (!vd::fluid_pressure) {
                vlong = -K * fl.fv * D(h, bx);
                vlat = -K * fl.fv * D(h, by);
                if (vd::density) {
                    // The density excess is multiplied by the slope of each axis, z1 or z2, so a
                    // level triangle gets no correction.
                    const double c = vd::irelconc == 0 ? K * fl.fv * (fl.rho_e / vd::rho - 1.0)
                                                       : (fl.cbar / vd::cmax) * K * vd::gamdens * fl.fv;
                    vlong -= c * z1;
                    vlat -= c * z2;
                }
            } else {
                const double kp = ap2 / (12.0 * fl.mu);
                vlat = -kp * D(h, by);
                vlong = -kp * D(h, bx) - fl.rho_e * vd::grav * ap2 / (12.0 * fl.mu) * z1;
            }
        }
        // This factor applies to both axes alike and comes on top of the stairway factors below
        // when both switches are on.
        if (vd::user_corr_frac_vel) {
            vlong *= vd::stair_factor_x;
            vlat *= vd::stair_factor_x;
        }
        if (vd::stairway_fractures) {
            // A dipping element scales its second axis by the z factor; a level one its second
            // axis when edge 1-2 runs across the plane's own direction, else its first.
            auto level = [&](double across, double factor) {
                if (theta >= tol)
                    vlat *= vd::stair_factor_z;
                else
                    (across <= tol ? vlat : vlong) *= factor;
            };
            // Planes 1 to 4 let the lambda choose the axis: for plane 1, a level element whose
            // edge 1-2 runs along x has a y difference of 0, so vlat gets the y factor. Planes 5
            // and 6 scale both axes whatever the dip, and any other value leaves the velocities
            // alone.
            switch (vd::global_nplane) {
                case 1:
                case 2:
                    level(std::abs(vd::y(n2) - vd::y(n1)), vd::stair_factor_y);
                    break;
                case 3:
                case 4:
                    level(std::abs(vd::x(n2) - vd::x(n1)), vd::stair_factor_x);
                    break;
                case 5:
                case 6:
                    vlat *= vd::stair_factor_z;
                    vlong *= vd::stair_factor_x;
                    break;
                default:
                    break;
            }
        }
        vd::vflong(e) = vlong;
        vd::vflat(e) = vlat;
    }
}

// Works from the vflong and vflat of the last compute_fluxf call. The listing shows the fluxes
// themselves, while the file holds them divided by porosity and saturation.
void output_fluxf() {
    const int nfe = vd::nfe;
    rt::Array<double> gx, gy, gz;
    field_files::allocate_components(gx, gy, gz, nfe, "vel temp arrays in compute fluxf");
    for (int e = 1; e <= nfe; ++e) {
        double u1[3], u2[3];
        local_axes(e, u1, u2);
        gx(e) = vd::vflong(e) * u1[0] + vd::vflat(e) * u2[0];
        gy(e) = vd::vflong(e) * u1[1] + vd::vflat(e) * u2[1];
        gz(e) = vd::vflong(e) * u1[2] + vd::vflat(e) * u2[2];
    }
    if (vd::echo_to_output) {
        field_files::listing_title("Computed Velocities", 19, "     Fracture - vx - vy - vz");
        std::vector<rt::FmtArg> args;
        // All values go into one argument list because the format holds two elements per line and
        // is reused until the list ends: three elements fill two lines. Separate writes would put
        // one element on each line.
        args.reserve(static_cast<std::size_t>(4 * std::max(nfe, 0)));
        for (int e = 1; e <= nfe; ++e) {
            rt::detail::push_arg(args, e);
            rt::detail::push_arg(args, gx(e));
            rt::detail::push_arg(args, gy(e));
            rt::detail::push_arg(args, gz(e));
        }
        if (!args.empty()) rt::write_formatted(vd::ilst, rt::Format("(2(i6,3(1x,1pg12.5)))").apply(args));
    }
    // Tested after the listing, which does not depend on this output being enabled.
    if (!listedenabled("v_frac")) return;
    const std::string name = field_files::next_name("o.v_frac.", outputcounter("v_frac"));
    rt::write_line(rt::stdout_unit, vd::steady_state ? " Saving steady-state fracture velocities "
                                                     : " Saving fracture velocities ");
    // dprop2 is a single-precision work array shared with the other velocity files, so it is sized
    // and filled right before the write.
    field_files::size_dprop2(nfe);
    for (int e = 1; e <= nfe; ++e) {
        const int z = vd::ifrac_id_elem(e);
        const double k = fracture_k(e, z, vd::inf(4, e) != 0 ? 4 : 3);
        const double phi = fracture_porosity(z, k * vd::ap(e));
        const double s = vd::satfrac(e);
        // Turns the flux into the velocity in the water-filled openings: 0.2 with porosity 0.5 and
        // saturation 0.8 becomes 0.5. Neither divisor may be zero.
        vd::dprop2(e, 1) = static_cast<float>(gx(e) / phi / s);
        vd::dprop2(e, 2) = static_cast<float>(gy(e) / phi / s);
        vd::dprop2(e, 3) = static_cast<float>(gz(e) / phi / s);
    }
    field_files::write_velocity_file(name, nfe);
}

}  // namespace tnw
