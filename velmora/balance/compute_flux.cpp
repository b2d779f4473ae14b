// Darcy flux of every 3-D element after a flow solution: one specific-discharge vector per block
// or prism from its nodal heads, anisotropic conductivity, upwind relative permeabilities and
// fluid factors, or per tetrahedron of the split with element means.
#include "velmora/balance/compute_flux.h"

#include <algorithm>
#include <span>

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/flow/prism_tet_coefficients.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Derives Darcy flux vectors from the heads of a flow solution, as conductivity times the head
// drop per length. compute_flux gathers the unknowns, conductivities, fluid factors and relative
// permeabilities of an element, then picks a formula by node count, saturation and zone type. With
// the tetrahedral option it hands over to comfltet, which works per tetrahedron and averages the
// porous-medium results back to elements. processing_3d must be set beforehand: 1 selects the
// porous medium, 3 the dual continuum, and other values return without computing a flux.
constexpr int kXfrom[4] = {1, 4, 5, 8}, kXto[4] = {2, 3, 6, 7};
// Entries at the same index are the two ends of one block edge, here 1-4, 2-3, 5-8 and 6-7. The
// drop from minus to makes flux towards the second list positive.
constexpr int kYfrom[4] = {1, 2, 5, 6}, kYto[4] = {4, 3, 8, 7};
constexpr int kZfrom[4] = {1, 2, 3, 4}, kZto[4] = {5, 6, 7, 8};

// Viscosity ratio, element viscosity and density, density ratio and mean first-species
// concentration over the unknowns u(1..m).
struct Fluid {
    // Both ratios stay 1 without density dependence, so the formulas can multiply by them in each
    // case.
    double fv = 1.0, fr = 1.0, rho_e = 0.0, mu_e = 0.0, cbar = 0.0;
};

Fluid fluid_factors(const int* u, int m) {
    Fluid f;
    f.rho_e = vd::rho;
    f.mu_e = vd::visc;
    double c = 0.0;
    // Without a concentration array the sum stays 0, and so does cbar.
    if (vd::cnew.size() > 0)
        for (int i = 0; i < m; ++i) c += vd::cnew(u[i]);
    f.cbar = c / m;
    if (!vd::density) return f;
    if (!vd::const_visc) {
        double s = 0.0;
        for (int i = 0; i < m; ++i) s += vd::viscf(u[i]);
        f.mu_e = s / m;
        // The reference viscosity is on top: an element viscosity twice the reference gives 0.5
        // and halves the flux.
        f.fv = vd::visc / f.mu_e;
    }
    if (vd::irelconc == 0) {
        double s = 0.0;
        for (int i = 0; i < m; ++i) s += vd::rhof(u[i]);
        f.rho_e = s / m;
    } else {
        // Density grows linearly with the mean concentration: gamdens 0.025 at half of cmax gives
        // 1.0125 times rho.
        f.rho_e = (vd::gamdens * f.cbar / vd::cmax + 1.0) * vd::rho;
    }
    f.fr = f.rho_e / vd::rho;
    return f;
}

// Relative permeability of a node at pressure head p in a tabulated or functional zone.
double node_kr(int type, int z, double p) {
    // The tables are chained: pressure head gives the saturation, which is then the argument of
    // the permeability table.
    if (type == unsat::tables) {
        double s = 0.0, kr = 0.0;
        utilsmod::interptabler8(vd::npstab_size(z),
                                std::span<const double>(vd::pstab_pw.column(z), vd::pstab_pw.size(1)),
                                std::span<const double>(vd::pstab_sw.column(z), vd::pstab_sw.size(1)), p, s);
        utilsmod::interptabler8(
            vd::nsktab_size(z), std::span<const double>(vd::sktab_sw.column(z), vd::sktab_sw.size(1)),
            std::span<const double>(vd::sktab_krw.column(z), vd::sktab_krw.size(1)), s, kr);
        return kr;
    }
    double s = 0.0, kr = 0.0;
    unsat_function(p, s, kr, vd::aentry(z), vd::swr(z), vd::swrmin(z), vd::alpha(z), vd::beta(z),
                   vd::gamma(z), vd::expn(z), vd::pore_connect(z), vd::unsat_functype(z), vd::krwmin(z));
    return kr;
}

// Pseudo-soil factor: the element head against the element's height, not floored.
double pseudo_soil_factor(const Vec8& h, const Vec8& z, int m) {
    double zmax = z(1), zmin = z(1), sum = 0.0;
    for (int i = 1; i <= m; ++i) {
        zmax = std::max(zmax, z(i));
        zmin = std::min(zmin, z(i));
        sum += h(i);
    }
    // h holds pressure heads, so adding the mid-height gives the mean total head. For an element
    // from 0 to 2 with mean pressure head -0.5, hb is 0.5 and the factor 0.25.
    const double hb = sum / m + (zmax + zmin) / 2.0;
    if (hb >= zmax) return 1.0;
    if (hb <= zmin) return vd::pseudo_soil_min_sat;
    return (hb - zmin) / (zmax - zmin);
}

// The tensor is symmetric, so three off-diagonal terms serve six places. They stay zero unless
// kxterms is set.
struct Cond {
    double xx, yy, zz, xy = 0.0, yz = 0.0, zx = 0.0;
};

}  // namespace

// Takes the mean head drop over four parallel edges, divided by their length d. With k = 2, drops
// of 0.5 and d = 10 the result is 2 * 2 / 40 = 0.1.
double blockvelocitycomponent(double k, const int (&from)[4], const int (&to)[4], double d, const Vec8& h) {
    double s = 0.0;
    for (int m = 0; m < 4; ++m) s += h(from[m]) - h(to[m]);
    return k * s / (4.0 * d);
}

// The same mean, but each edge's drop is weighted by the relative permeability of its upstream
// node, so a dry downstream node does not block flow into it.
double blockupwindvelocitycomponent(const Vec8& kr, const IMat8& up, double k, const int (&from)[4],
                                    const int (&to)[4], double d, const Vec8& h) {
    double s = 0.0;
    for (int m = 0; m < 4; ++m) s += (h(from[m]) - h(to[m])) * kr(up(from[m], to[m]));
    return k * s / (4.0 * d);
}

// Writes the horizontal gradient as differences between node pairs so that each pair can take its
// upstream permeability. This needs g1 + g2 + g3 = 0: the three products of one layer then add up
// to 3 times its gradient, and two layers to 6 times the mean. Dividing by -6 restores the mean
// and turns it down the gradient.
double prismvelocitycomponentxy(const Vec8& kr, const IMat8& up, double k, double g1, double g2, double g3,
                                const Vec8& h) {
    return k *
           ((g2 - g1) * ((h(2) - h(1)) * kr(up(1, 2)) + (h(5) - h(4)) * kr(up(4, 5))) +
            (g2 - g3) * ((h(2) - h(3)) * kr(up(2, 3)) + (h(5) - h(6)) * kr(up(5, 6))) +
            (g1 - g3) * ((h(1) - h(3)) * kr(up(1, 3)) + (h(4) - h(6)) * kr(up(4, 6)))) /
           -6.0;
}

// Averages the three vertical edges over the thickness t; the flux is positive upward when the
// lower nodes have the higher head.
double prismvelocitycomponentz(const Vec8& kr, const IMat8& up, double k, double t, const Vec8& h) {
    return -k * ((h(4) - h(1)) * kr(up(1, 4)) + (h(5) - h(2)) * kr(up(2, 5)) + (h(6) - h(3)) * kr(up(3, 6))) /
           (3.0 * t);
}

void compute_flux() {
    if (vd::tetra) {
        comfltet();
        return;
    }
    const bool dual = vd::processing_3d == 3;
    if (vd::processing_3d != 1 && !dual) return;
    // The porous-medium pass clears these arrays too, so it has to run before the dual pass or it
    // would wipe the dual fluxes. Elements without a dual zone keep the zeros.
    if (vd::dual_continuum) {
        vd::vxd.fill(0.0);
        vd::vyd.fill(0.0);
        vd::vzd.fill(0.0);
    }
    const int m = vd::nln;
    int u[8];
    Vec8 h, z, H, kr;
    IMat8 up;
    for (int e = 1; e <= vd::ne; ++e) {
        if (vd::inactive(e)) continue;
        const int iz = dual ? vd::iprop_dual(e) : vd::iprop(e);
        if (dual && iz == 0) continue;
        for (int i = 1; i <= m; ++i) {
            const int n = vd::in(i, e);
            u[i - 1] = dual ? vd::link_pm2d(n) : vd::getpmunknown(n, e);
            h(i) = vd::hnew(u[i - 1]);
            z(i) = vd::elev(n);
        }
        // Element-wise dual conductivities are stored behind the ne porous-medium ones: with 100
        // elements, dual element 5 reads entry 105.
        const int ik = vd::k_variable ? (dual ? e + vd::ne : e) : iz;
        Cond k{vd::kxx(ik), vd::kyy(ik), vd::kzz(ik)};
        // Has to precede the kxterms block, because assigning a new Cond resets the off-diagonal
        // terms to zero.
        if (vd::isilica >= 1) k = Cond{vd::el_kxx(e), vd::el_kyy(e), vd::el_kzz(e)};
        if (vd::kxterms) {
            k.xy = vd::kxy(ik);
            k.yz = vd::kyz(ik);
            k.zx = vd::kzx(ik);
        }
        const Fluid fl = fluid_factors(u, m);
        const int type = vd::saturated ? 0 : vd::mprops_unsat_type(iz);
        double S = 1.0;
        if (vd::saturated) {
            for (int i = 1; i <= m; ++i) {
                H(i) = h(i);
                kr(i) = 1.0;
            }
        } else {
            for (int i = 1; i <= m; ++i) {
                // The density ratio weights the elevation: h = 1, z = 10 and a ratio of 1.025 give
                // 11.25. In a saturated run hnew is already the head and nothing is added.
                H(i) = h(i) + fl.fr * z(i);
                kr(i) = 0.0;
            }
            // up(i, j) names the node with the higher head. A tie gives i, which has no effect
            // because the drop is then zero. The table stays unset in a saturated run, where no
            // formula reads it.
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= m; ++j) up(i, j) = H(i) < H(j) ? j : i;
            if (type == unsat::tables || type == unsat::functions)
                for (int i = 1; i <= m; ++i) kr(i) = node_kr(type, iz, h(i));
            else if (type == unsat::pseudo_soil)
                S = pseudo_soil_factor(h, z, m);
        }
        double vx = 0.0, vy = 0.0, vz = 0.0;
        // Zone types outside this set skip both formulas, and the zero vector is what gets stored.
        const bool known =
            vd::saturated || type == unsat::pseudo_soil || type == unsat::tables || type == unsat::functions;
        if (m == 8 && known) {
            double dx = 0.0, dy = 0.0, dz = 0.0;
            elemdim_kept(e, dx, dy, dz);
            const bool upwind = !vd::saturated && type != unsat::pseudo_soil;
            double f = fl.fv;
            // In pressure form the conductivity entries are divided by the viscosity, and the
            // gravity part is subtracted from vz further down.
            if (vd::saturated && vd::fluid_pressure) f = 1.0 / fl.mu_e;
            if (!vd::saturated && type == unsat::pseudo_soil) f = S;
            auto C = [&](double kk, const int(&from)[4], const int(&to)[4], double d) {
                return upwind ? blockupwindvelocitycomponent(kr, up, f * kk, from, to, d, H)
                              : blockvelocitycomponent(f * kk, from, to, d, H);
            };
            vx = C(k.xx, kXfrom, kXto, dx);
            vy = C(k.yy, kYfrom, kYto, dy);
            vz = C(k.zz, kZfrom, kZto, dz);
            // Each component also takes the gradients of the other two axes: vx uses k.xy with the
            // y edges and k.zx with the z edges.
            if (vd::kxterms) {
                vx += C(k.xy, kYfrom, kYto, dy) + C(k.zx, kZfrom, kZto, dz);
                vy += C(k.xy, kXfrom, kXto, dx) + C(k.yz, kZfrom, kZto, dz);
                vz += C(k.zx, kXfrom, kXto, dx) + C(k.yz, kYfrom, kYto, dy);
            }
            if (vd::saturated && vd::fluid_pressure) {
                vz -= fl.rho_e * vd::grav * k.zz / fl.mu_e;
            } else if (vd::saturated && vd::density && vd::irelconc == 0) {
                // With heads of the reference fluid only the excess density drives extra flow: a
                // ratio of 1.025 with k.zz = 4 and fv = 1 adds 0.1 downward.
                vz -= fl.fv * k.zz * (fl.rho_e / vd::rho - 1.0);
            } else if (vd::saturated && vd::density) {
                // The head corrected by the concentration's buoyancy, on the diagonal only.
                const double r = fl.cbar * vd::gamdens / vd::cmax;
                double gx = 0.0, gy = 0.0, gz = 0.0;
                for (int i = 1; i <= 8; ++i) {
                    // The choice of z(1) as reference does not matter, since the signs in each
                    // gradient sum to zero and a constant cancels.
                    const double hp = h(i) + r * (z(i) - z(1));
                    gx += (i == 2 || i == 3 || i == 6 || i == 7 ? 1.0 : -1.0) * hp / (4.0 * dx);
                    gy += (i == 3 || i == 4 || i == 7 || i == 8 ? 1.0 : -1.0) * hp / (4.0 * dy);
                    gz += (i >= 5 ? 1.0 : -1.0) * hp / (4.0 * dz);
                }
                vx = -fl.fv * k.xx * gx;
                vy = -fl.fv * k.yy * gy;
                vz = -fl.fv * k.zz * gz;
            }
        } else if (m == 6 && known) {
            const int n1 = vd::in(1, e), n2 = vd::in(2, e), n3 = vd::in(3, e);
            const double x1 = vd::x(n1), x2 = vd::x(n2), x3 = vd::x(n3);
            const double y1 = vd::y(n1), y2 = vd::y(n2), y3 = vd::y(n3);
            // D is twice the signed area of the base triangle and must not be zero. For (0,0),
            // (2,0), (0,2) it is 4 and b is -0.5, 0.5, 0. The entries of b, and those of c, sum to
            // zero, as prismvelocitycomponentxy requires.
            const double D = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
            const double b[3] = {(y2 - y3) / D, (y3 - y1) / D, (y1 - y2) / D};
            const double c[3] = {(x3 - x2) / D, (x1 - x3) / D, (x2 - x1) / D};
            const double t = ((vd::z(vd::in(4, e)) - vd::z(n1)) + (vd::z(vd::in(5, e)) - vd::z(n2)) +
                              (vd::z(vd::in(6, e)) - vd::z(n3))) /
                             3.0;
            auto gradient = [&](const Vec8& hh, double& gx, double& gy, double& gz) {
                gx = gy = 0.0;
                for (int i = 0; i < 3; ++i) {
                    // Halving the sum of a lower node and the one above it gives the gradient at
                    // mid-height.
                    gx += b[i] * (hh(i + 1) + hh(i + 4)) / 2.0;
                    gy += c[i] * (hh(i + 1) + hh(i + 4)) / 2.0;
                }
                gz = ((hh(4) - hh(1)) + (hh(5) - hh(2)) + (hh(6) - hh(3))) / (3.0 * t);
            };
            double gx, gy, gz;
            if (vd::saturated && vd::density) {
                const double r = vd::gamdens * fl.cbar / vd::cmax;
                Vec8 hr;
                for (int i = 1; i <= 6; ++i) hr(i) = h(i) + r * z(i);
                gradient(hr, gx, gy, gz);
                vx = -fl.fv * k.xx * gx;
                vy = -fl.fv * k.yy * gy;
                vz = -fl.fv * k.zz * gz;
            } else if (vd::saturated || type == unsat::pseudo_soil) {
                gradient(H, gx, gy, gz);
                // S is 1 in a saturated run, so one branch serves that case and the pseudo-soil.
                vx = -S * (k.xx * gx + k.xy * gy + k.zx * gz);
                vy = -S * (k.xy * gx + k.yy * gy + k.yz * gz);
                vz = -S * (k.zx * gx + k.yz * gy + k.zz * gz);
            } else {
                vx = prismvelocitycomponentxy(kr, up, k.xx, b[0], b[1], b[2], H);
                vy = prismvelocitycomponentxy(kr, up, k.yy, c[0], c[1], c[2], H);
                vz = prismvelocitycomponentz(kr, up, k.zz, t, H);
                if (vd::kxterms) {
                    // The same helper gives the cross flux when handed the other axis's
                    // coefficients: k.xy goes with c here and with b for vy.
                    vx += prismvelocitycomponentxy(kr, up, k.xy, c[0], c[1], c[2], H) +
                          prismvelocitycomponentz(kr, up, k.zx, t, H);
                    vy += prismvelocitycomponentxy(kr, up, k.xy, b[0], b[1], b[2], H) +
                          prismvelocitycomponentz(kr, up, k.yz, t, H);
                    vz += prismvelocitycomponentxy(kr, up, k.zx, b[0], b[1], b[2], H) +
                          prismvelocitycomponentxy(kr, up, k.yz, c[0], c[1], c[2], H);
                }
            }
        }
        if (dual) {
            vd::vxd(e) = vx;
            vd::vyd(e) = vy;
            vd::vzd(e) = vz;
        } else {
            vd::vx(e) = vx;
            vd::vy(e) = vy;
            vd::vz(e) = vz;
        }
    }
}

void comfltet() {
    const bool dual = vd::processing_3d == 3;
    if (vd::processing_3d != 1 && !dual) return;
    const int ntet = vd::tetramesh ? 1 : (vd::nln == 8 ? 6 : 3);
    double sx = 0.0, sy = 0.0, sz = 0.0;
    int n[4], u[4];
    double H[4], kr[4];
    for (int t = 1; t <= vd::netet; ++t) {
        // The tetrahedra of an element are numbered consecutively. With six per block, 7 to 12
        // belong to element 2.
        const int p = (t - 1) / ntet + 1;
        for (int i = 0; i < 4; ++i) {
            n[i] = vd::intet(i + 1, t);
            u[i] = dual && !vd::tetramesh ? vd::link_pm2d(n[i]) : n[i];
        }
        int zone, ik;
        if (vd::tetramesh) {
            zone = vd::iprop(t);
            ik = vd::k_variable ? t : zone;
        } else if (!dual) {
            zone = vd::iprop(p);
            ik = vd::k_variable ? p : zone;
        } else {
            zone = vd::iprop_dual(p);
            ik = vd::k_variable ? p + vd::ne : zone;
        }
        double vx = 0.0, vy = 0.0, vz = 0.0;
        // Without a zone the flux stays zero but is still stored below, so no tetrahedron is left
        // with an old value.
        if (zone != 0) {
            double bx[4], by[4], bz[4], vol[3];
            coeftet(bx, by, bz, vol, n);
            const Fluid fl = fluid_factors(u, 4);
            const double kk[3] = {vd::kxx(ik), vd::kyy(ik), vd::kzz(ik)};
            for (int i = 0; i < 4; ++i) {
                H[i] = vd::hnew(u[i]) + (vd::saturated ? 0.0 : vd::elev(n[i]));
                // A node's relative permeability once; every pair takes it from here.
                kr[i] = vd::saturated ? 1.0 : kr_from_sw(zone, sw_from_pw(zone, vd::hnew(u[i])));
            }
            double v[3] = {0.0, 0.0, 0.0};
            const double* g[3] = {bx, by, bz};
            // The gradient coefficients of a linear tetrahedron sum to zero, so for a fixed i the
            // terms over j already add up to the whole flux. The four choices of i repeat it four
            // times, hence the division by 4.
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    if (j == i) continue;
                    for (int c = 0; c < 3; ++c) {
                        const double tc = -kk[c] * fl.fv * g[c][j] * (H[j] - H[i]);
                        v[c] += vd::saturated ? tc / 4.0 : (tc > 0.0 ? kr[j] : kr[i]) * tc / 4.0;
                    }
                }
            // Added once, after the pair sum. For a linear density relation rho_e / rho - 1 equals
            // gamdens * cbar / cmax, so both forms express the same excess density.
            if (vd::density) {
                if (vd::irelconc == 0)
                    v[2] -= fl.fv * kk[2] * (fl.rho_e / vd::rho - 1.0);
                else
                    v[2] -= vd::gamdens * kk[2] * fl.fv * fl.cbar / vd::cmax;
            }
            vx = v[0];
            vy = v[1];
            vz = v[2];
        }
        if (dual) {
            // Dual fluxes are narrowed to single precision, and no element mean is formed from
            // them.
            vd::vxtetd(t) = static_cast<float>(vx);
            vd::vytetd(t) = static_cast<float>(vy);
            vd::vztetd(t) = static_cast<float>(vz);
        } else {
            vd::vxtet(t) = vx;
            vd::vytet(t) = vy;
            vd::vztet(t) = vz;
            sx += vx;
            sy += vy;
            sz += vz;
            // The element flux is the plain mean of its tetrahedra, not weighted by volume. The
            // sums rely on visiting them in order and must restart at zero for the next element.
            // In a tetrahedral mesh ntet is 1 and the mean is the value itself.
            if (t % ntet == 0) {
                vd::vx(p) = sx / ntet;
                vd::vy(p) = sy / ntet;
                vd::vz(p) = sz / ntet;
                sx = sy = sz = 0.0;
            }
        }
    }
}

}  // namespace tnw
