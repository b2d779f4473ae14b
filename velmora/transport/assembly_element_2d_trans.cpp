// Transport matrices and balance items of one fracture or overland element.
#include "velmora/transport/assembly_element_2d_trans.h"

#include <algorithm>
#include <cmath>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/chemistry/quartz_dissolution.h"
#include "velmora/chemistry/quartz_material.h"
#include "velmora/flow/balance_accumulations.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/flow/fracture_properties.h"
#include "velmora/flow/overland_friction.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/flow/two_point_pairs.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_advection_2d_trans.h"
#include "velmora/transport/kd_scaling.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Smallest principal conductivity of 3-D element m (by element or by zone as they are held).
inline double smallest_k(int m) {
    const int i = vd::k_variable ? m : vd::iprop(m);
    return std::min({vd::kxx(i), vd::kyy(i), vd::kzz(i)});
}

// Fracture conductivity of element e of zone iz: the zone's value (times ap^2 for parallel-plate
// zones) or the depth tables, replaced by the frozen matrix on permafrost sides.
double fracture_conductivity(int e, int iz, int n, const IVec8& node, double ap) {
    double k = vd::frack(iz);
    if (vd::fracyes(iz)) k *= ap * ap;
    if (vd::frack_depth_table || vd::frack_depth_table_perc) {
        double d = 0.0;
        for (int i = 1; i <= n; ++i) d += vd::nodal_depth(node(i));
        d /= n;
        if (vd::frack_depth_table) k = frack_depth_from_table(d);
        if (vd::frack_depth_table_perc) k = frack_depth_from_table_perc(vd::fzone_perc(iz), d);
    }
    if (vd::num_perm_elems > 0) {
        const int e1 = vd::ifrac_3d_elem_map(e, 1), e2 = vd::ifrac_3d_elem_map(e, 2);
        const bool f1 = e1 > 0 && vd::permafrost_3d_element(e1), f2 = e2 > 0 && vd::permafrost_3d_element(e2);
        if (e1 > 0 && e2 > 0) {
            if (f1 && f2) k = std::min(smallest_k(e1), smallest_k(e2));
        } else if (f1) {
            k = smallest_k(e1);
        } else if (f2) {
            k = smallest_k(e2);
        }
    }
    return k;
}

inline double cmean(const rt::Array<double>& c, int off, int n, const IVec8& u) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += c(off + u(i));
    return s / n;
}

inline bool in_volume(const rt::Array2<std::int32_t>& bits, int k, int node) {
    return bitarraymod::bitarraytest(bitarraymod::ConstBitWords(bits.column(k), bits.size(1)), node);
}

// The working state of one element call: the call's arguments and what each numbered step of
// assembly_element_2d_trans forms for the later ones. It lives on the caller's stack; the steps
// read and write it in the order of the steps, so that every value is formed by the same
// operations in the same order as in one straight function.
struct Trans2dElementWork {
    Trans2dElementWork(int isp_, int iel_, int n_, const IVec8& node_, const IVec8& u_, Mat8& a_, Vec8& b_,
                       Vec8& v_)
        : isp(isp_), iel(iel_), n(n_), node(node_), u(u_), a(a_), b(b_), v(v_) {}

    // The call: species, element, its nodes and unknowns, and the outputs.
    const int isp, iel, n;
    const IVec8& node;
    const IVec8& u;
    Mat8& a;
    Vec8& b;
    Vec8& v;
    // The balance items, gathered here until they are packed into the caller's record.
    vd::transportelemparams m;

    // 1. Switches of the pass and the species' offset, set with the reset.
    const bool overland = vd::processing_2d == 4;
    const bool balance = vd::do_mass_balance;
    const double th = vd::twc, th1 = 1.0 - vd::twc;
    const int off = (isp - 1) * vd::nunk;

    // 2. Nodal concentrations (new, old), overland water levels; element lengths, area and
    // shape-function gradients.
    Vec8 c, co, H;
    double xl = 0.0, yl = 0.0, A = 0.0;
    Vec8 bx, by;
    // 3. Local dispersion and advection tables.
    Mat8 edll, edtt, edlt, evlf, evtf;
    // 4. Zone, fracture conductivity, porosity and aperture; overland conductances, obstruction
    // height and mean depth.
    int zone = 0;
    double K = 0.0, phi = 1.0, ap = 0.0, kl = 0.0, kt = 0.0, hobs = 0.0, dbar = 0.0;
    // 6. Velocities, diffusion and dispersivities, and the dispersion tensor.
    double vl = 0.0, vt = 0.0, D0 = 0.0, aL = 0.0, aT = 0.0;
    double Dll = 0.0, Dtt = 0.0, Dlt = 0.0;
    // 7. Quartz dissolution parameters, element means at the new and old levels.
    bool silica = false;
    double An = 0.0, kn = 0.0, gn = 0.0, sn = 0.0, X = 0.0, Ao = 0.0, ko = 0.0, go = 0.0, so = 0.0;
    // 8. Heat capacity factor of the fluid (1 for a solute).
    double rc = 1.0;
    // 9. Dispersion factors, volume, advective factors and the quartz sources.
    double Fll = 0.0, Ftt = 0.0, Flt = 0.0, V = 0.0, ql = 0.0, qt = 0.0, Qn = 0.0, Qo = 0.0;
    // 10. Sorption scaling, retardation, decay, water volume, storage and decay factors; the
    // water depths of the nodes, new and for the old storage.
    double s = 1.0, R = 1.0, Re = 1.0, lambda = 0.0, Vw = 0.0, S = 0.0, L = 0.0;
    Vec8 dl, dlo;

    // 2. Nodal values and geometry.
    void gather_nodal_values_and_geometry() {
        for (int i = 1; i <= n; ++i) {
            c(i) = vd::cnew(off + u(i));
            co(i) = vd::cold(off + u(i));
            if (overland) H(i) = comp_min_depth(vd::hnew(u(i))) + vd::elev(node(i));
        }
        double angle = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0, fg = 0.0, gg = 0.0;
        freldim(n, node, xl, yl, A, bx, by, angle, d1, d2, d3, iel, fg, gg, overland);
    }

    // 3. Local tables.
    void form_local_tables() {
        if (n == 4) {
            for (int j = 1; j <= 4; ++j)
                for (int i = 1; i <= 4; ++i) {
                    edll(i, j) = vd::edll(i, j);
                    edtt(i, j) = vd::edtt(i, j);
                    edlt(i, j) = vd::edlt(i, j);
                    evlf(i, j) = vd::evlf(i, j);
                    evtf(i, j) = vd::evtf(i, j);
                }
        } else {
            const bool fd = overland && vd::ifdm_olf;
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) {
                    if (!fd) {
                        edll(i, j) = bx(i) * bx(j);
                        edtt(i, j) = by(i) * by(j);
                        edlt(i, j) = bx(i) * by(j) + by(i) * bx(j);
                    }
                    // Finite-difference triangles take the Galerkin advection tables too.
                    evlf(i, j) = bx(j) / 3.0;
                    evtf(i, j) = by(j) / 3.0;
                }
            if (fd) {
                // Edge couplings by the edge's direction: cos^2 to x along l, sin^2 along t.
                const double d12 = dlac_xy(node(1), node(2)), d13 = dlac_xy(node(1), node(3)),
                             d23 = dlac_xy(node(2), node(3));
                const double f = 2.0 / (d12 + d13 + d23);
                const int pi[3] = {1, 1, 2}, pj[3] = {2, 3, 3};
                const double dd[3] = {d12, d13, d23};
                for (int p = 0; p < 3; ++p) {
                    const int i = pi[p], j = pj[p];
                    const double cx = std::abs(vd::x(node(i)) - vd::x(node(j))) / dd[p];
                    const double g = cx * cx;
                    edll(i, j) = edll(j, i) = -f * g / dd[p];
                    edtt(i, j) = edtt(j, i) = -f * (1.0 - g) / dd[p];
                }
            }
        }
    }

    // 4. Domain properties.
    void form_domain_properties() {
        if (overland) {
            zone = vd::iolf_id_elem(iel);
            double sx = 0.0, sy = 0.0;
            if (n == 3) {
                for (int i = 1; i <= 3; ++i) {
                    sx += bx(i) * H(i);
                    sy += by(i) * H(i);
                }
            } else {
                sx = (H(1) - H(2) - H(3) + H(4)) / (2.0 * xl);
                sy = (H(1) + H(2) - H(3) - H(4)) / (2.0 * yl);
            }
            const double cs = 1.0 / std::sqrt(std::max(std::sqrt(sx * sx + sy * sy), vd::min_elem_eslope));
            double n1 = 0.0, n2 = 0.0;
            get_friction(iel, n1, n2);
            kl = cs / n1;
            kt = cs / n2;
            hobs = vd::gettotalobsheight(iel);
            for (int i = 1; i <= n; ++i) dbar += volume_depth(vd::hnew(u(i)), hobs);
            dbar /= n;
        } else {
            zone = vd::ifrac_id_elem(iel);
            ap = vd::ap(iel);
            K = fracture_conductivity(iel, zone, n, node, ap);
            phi = fracture_porosity(zone, K * ap);
        }
    }

    // 5. Viscosity of a variable-density fluid; the overland conductances carry none, as in the
    // flow equations.
    void apply_viscosity() {
        if (vd::density && !vd::const_visc) {
            double sum = 0.0;
            for (int i = 1; i <= n; ++i) sum += vd::viscf(u(i));
            K *= vd::visc / (sum / n);
        }
    }

    // 6. Dispersion tensor in the element's axes.
    void form_dispersion_tensor() {
        if (overland) {
            vl = vd::volong(iel);
            vt = vd::volat(iel);
            D0 = vd::diffrac(isp);
            aL = vd::alolf(zone);
            aT = vd::atolf(zone);
        } else {
            vl = vd::vflong(iel);
            vt = vd::vflat(iel);
            D0 = phi * vd::diffrac(isp) * vd::satfrac(iel);
            aL = vd::alfrac(zone);
            aT = vd::atfrac(zone);
        }
        Dll = D0;
        Dtt = D0;
        Dlt = 0.0;
        const double vm = std::sqrt(vl * vl + vt * vt);
        if (vm > 1e-25) {
            Dll = (aL * vl * vl + aT * vt * vt) / vm + D0;
            Dtt = (aT * vl * vl + aL * vt * vt) / vm + D0;
            Dlt = (aL - aT) * vl * vt / vm;
        }
    }

    // 7. Quartz: element means of the dissolution parameters.
    void form_quartz_means() {
        silica = vd::is_reactive_silica(isp) != 0;
        if (silica) {
            for (int i = 1; i <= n; ++i) {
                const int p = node(i);
                An += vd::nodal_surfareaf(p);
                kn += k_plus_corrected("new", p);
                gn += activity_coeff_silica("new", p);
                sn += qz_solubility("new", p);
                X += vd::qz_fractionf(p);
                Ao += vd::nodal_surfareaf_old(p);
                ko += k_plus_corrected("old", p);
                go += activity_coeff_silica("old", p);
                so += qz_solubility("old", p);
            }
            An /= n, kn /= n, gn /= n, sn /= n, X /= n, Ao /= n, ko /= n, go /= n, so /= n;
        }
    }

    // 8. Heat: the fluid's heat capacity per volume, conduction and no cross term.
    void form_heat_terms() {
        if (vd::is_temperature(isp)) {
            rc = 0.0;
            for (int i = 1; i <= n; ++i) rc += vd::tempcorrection(isp, u(i));
            rc /= n;
            if (vd::mech_heat_dispersion) {
                Dll = Dll * rc + vd::k_l;
                Dtt = Dtt * rc + vd::k_l;
            } else {
                Dll = Dtt = vd::k_l;
            }
            Dlt = 0.0;
        }
    }

    // 9. Geometry factors.
    void form_geometry_factors() {
        const double w = overland ? 1.0 : ap;
        if (n == 4) {
            Fll = w * Dll * yl / xl;
            Ftt = w * Dtt * xl / yl;
            Flt = w * Dlt;
            V = 0.25 * A * w;
            ql = 0.5 * yl * vl * w;
            qt = 0.5 * xl * vt * w;
            if (vd::cvolume) {
                ql = (overland ? kl : K * ap) * yl / xl;
                qt = (overland ? kt : K * ap) * xl / yl;
            }
        } else {
            Fll = w * Dll * A;
            Ftt = w * Dtt * A;
            Flt = w * Dlt * A;
            V = A * w / 3.0;
            ql = vl * A * w;
            qt = vt * A * w;
            if (vd::cvolume) {
                ql = (overland ? kl : K * ap) * A;
                qt = (overland ? kt : K * ap) * A;
            }
        }
        ql *= rc;
        qt *= rc;
        if ((vd::backward && isp == vd::age_isp) || vd::tracecontsource) {
            ql = -ql;
            qt = -qt;
        }
        if (vd::axisym) {
            double r = 0.0;
            for (int i = 1; i <= n; ++i) r += vd::x(node(i));
            r = 12.566370614359172 * r / n;
            V *= r;
            Fll *= r;
            ql *= r;
            Ftt = 0.0;
            qt = 0.0;
        }
        Qn = silica ? V * An * kn * X : 0.0;
        Qo = silica ? V * Ao * ko * X : 0.0;
    }

    // 10. Retardation, storage and decay.
    void form_storage_and_decay() {
        Vw = V;
        if (overland) {
            R = Re = vd::rolf(isp, zone);
            lambda = vd::clambda_o(isp, zone);
        } else {
            double sold = 1.0;
            kd_scaling_by_c(isp, n, u.v, s, sold);
            R = vd::kd2rf_frac(isp) ? 1.0 + 2.0 * vd::kdfrac(isp, zone) / ap : vd::rfrac(isp, zone);
            Vw = V * phi * vd::satfrac(iel);
            Re = (R - 1.0) * s + 1.0;
            lambda = vd::clambda_f(isp, zone);
        }
        S = rc * Vw * Re / vd::delta;
        L = rc * Vw * lambda * Re;

        // Water volume per area of the nodes of an overland element, new and for the old storage.
        for (int i = 1; i <= n; ++i) {
            dl(i) = overland ? volume_depth(vd::hnew(u(i)), hobs) : 1.0;
            dlo(i) = overland && vd::cvolume ? volume_depth(vd::hold(u(i)), hobs) : dl(i);
        }
    }

    // 11. Initial mass, first step of an assembly pass.
    void form_initial_mass() {
        if (vd::first_timestep && !balance) {
            const double cb = cmean(vd::cold, off, n, u);
            if (overland) {
                m(17) += rc * dbar * cb * A;
                m(18) += rc * (R - 1.0) * dbar * cb * A;
            } else {
                const double wv = A * ap * vd::satfrac(iel);
                m(17) += rc * phi * cb * wv;
                m(18) += rc * s * phi * (R - 1.0) * cb * wv;
            }
        }
    }

    // 12. Ingrowth from parent species, on the water the node holds.
    void form_ingrowth() {
        if (isp > 1 && vd::npa(isp) > 0) {
            for (int i = 1; i <= n; ++i) {
                double g = 0.0;
                for (int k = 1; k <= vd::npa(isp); ++k) {
                    const int p = vd::kparen(isp, k);
                    const int pos = (p - 1) * vd::nunk + u(i);
                    const double cp = th * vd::cnew(pos) + th1 * vd::cold(pos);
                    if (overland) {
                        g +=
                            Vw * vd::aparen(isp, k) * cp * vd::clambda_o(p, zone) * vd::rolf(p, zone) * dl(i);
                    } else {
                        double sp = 1.0, spo = 1.0;
                        kd_scaling_by_c(p, n, u.v, sp, spo);
                        const double Rp =
                            vd::kd2rf_frac(p) ? 1.0 + 2.0 * vd::kdfrac(p, zone) / ap : vd::rfrac(p, zone);
                        g += Vw * vd::aparen(isp, k) * cp * ((Rp - 1.0) * sp + 1.0) * vd::clambda_f(p, zone);
                    }
                }
                b(i) += g;
                m(25) += g;
            }
        }
    }

    // 13. Balance items: stored, sorbed and decayed mass, the nodal sorbed mass and the nodal mass
    // storage reports.
    void form_balance_items() {
        const double cb = cmean(vd::cnew, off, n, u);
        const double ct = th * cb + th1 * cmean(vd::cold, off, n, u);
        const double W = overland ? dbar * A : phi * A * ap * vd::satfrac(iel);
        const double sr = (R - 1.0) * s;
        // As the solve stores and decays it: the fluid heat capacity on the sorbed share too.
        m(20) += rc * W * cb;
        m(22) += rc * W * sr * cb;
        m(21) += rc * W * lambda * ct;
        m(23) += rc * W * sr * lambda * ct;
        for (int i = 1; i <= n; ++i) m(27 + i) = sr * W * c(i) / n;
        for (int k = 1; k <= nodalmassstoragemod::nodalmsobscount; ++k) {
            auto& rep = nodalmassstoragemod::nodalms(k);
            for (int i = 1; i <= n; ++i) {
                if (!rep.chosen(node(i))) continue;
                const double ms = W * c(i) / n;
                const double rd = lambda * W * (th * c(i) + th1 * co(i)) / n;
                rep.accumulate(vd::processing_2d, ms, rd, ms * sr, rd * sr);
            }
        }
    }

    // A balance pass needs the matrix for first-type nodes and for entering volumes only.
    bool balance_needs_matrix() const {
        bool first_type = false;
        for (int i = 1; i <= n; ++i) first_type = first_type || vd::nodtyp_t(u(i)) == 1;
        return vd::flux_volume_calc || first_type;
    }

    // 14. Advection.
    void form_advection() {
        assembly_advection_2d_trans(off, n, node, u, iel, zone, a, b, ql, qt, co, v, edll, edtt, evlf, evtf);
    }

    // 15. Dispersion by node pair, storage and decay, the age and quartz sources.
    // With positive couplings removed, a rectangle whose own dispersion couples a pair positively
    // takes the two-point form of its factors along and across (two_point_pairs.h), as its flow
    // element does, and keeps the cross term; a pair left positive is dropped then.
    void form_dispersion_pairs_and_storage() {
        const bool age = vd::mean_age && isp == vd::age_isp;
        const bool two_point =
            vd::rem_neg_c && n == 4 && !vd::finite_diff && couples_a_pair_positively(n, [&](int i, int j) {
                return Fll * edll(i, j) + Ftt * edtt(i, j) + Flt * edlt(i, j);
            });
        for (int i = 1; i <= n; ++i) {
            for (int j = i + 1; j <= n; ++j) {
                double d = two_point ? two_point_pair_rectangle(i, j, Fll, Ftt) + Flt * edlt(i, j)
                                     : Fll * edll(i, j) + Ftt * edtt(i, j) + Flt * edlt(i, j);
                if (vd::rem_neg_c && d > 1e-20) d = 0.0;
                a(i, j) += th * d;
                a(j, i) += th * d;
                a(i, i) -= th * d;
                a(j, j) -= th * d;
                const double t = th1 * d * (co(j) - co(i));
                b(i) -= t;
                b(j) += t;
            }
            a(i, i) += (th * L + S) * dl(i);
            b(i) += co(i) * (S - th1 * L) * dlo(i);
            if (age) b(i) += Vw * dl(i);
            if (silica) {
                b(i) += Qn - co(i) * (go / so) * th1 * Qo;
                a(i, i) += th * (gn / sn) * Qn;
            }
        }
    }

    // 16. Mass entering the selected volumes from their contributing neighbours, at the new
    // concentrations: the advective pair fluxes from the advection matrix at full weight on the new
    // level (so that the sums hold at any time weight).
    void form_entering_volume_mass() {
        if (vd::do_flux_volume_calc) {
            Mat8 adv;
            advection_2d_flux_matrix(n, node, u, iel, zone, adv, ql, qt, edll, edtt, evlf, evtf);
            const bool upstream = vd::upstrvel || (vd::cvolume && vd::flux_limiter);
            for (int k = 1; k <= vd::n_fvol; ++k) {
                double fa = 0.0, fd = 0.0;
                for (int i = 1; i <= n; ++i) {
                    if (!in_volume(vd::fluid_slice_active, k, node(i))) continue;
                    for (int j = 1; j <= n; ++j) {
                        if (j == i || in_volume(vd::fluid_slice_active, k, node(j)) ||
                            !in_volume(vd::fluid_slice_contributing, k, node(j)))
                            continue;
                        fa += adv(i, j) * (upstream ? c(j) : c(j) + c(i));
                        fd += (Fll * edll(i, j) + Ftt * edtt(i, j) + Flt * edlt(i, j)) * (c(j) - c(i));
                    }
                }
                const int col = vd::processing_2d;
                atomicupdate(-fa, vd::fluid_slice_mat_a(k, col), vd::fluid_slice_mat_a_neg(k, col));
                atomicupdate(-fd, vd::fluid_slice_mat_d(k, col), vd::fluid_slice_mat_d_neg(k, col));
            }
        }
    }

    // 17. Explicit cross-dispersion on block meshes.
    void form_explicit_cross_dispersion() {
        if (vd::xterms && vd::nln == 8) {
            for (int i = 1; i <= n; ++i) {
                double t = 0.0;
                for (int j = 1; j <= n; ++j) t += vd::edlt(i, j) * co(j);
                b(i) -= Flt * t;
            }
        }
    }
};

}  // namespace

void assembly_element_2d_trans(int isp, int iel, int n, const IVec8& node, const IVec8& u, Mat8& a, Vec8& b,
                               Vec8& v, vr_data::transportelemparams& rec) {
    // 1. Reset; the balance items gather in the working state until they are packed into rec.
    Trans2dElementWork e(isp, iel, n, node, u, a, b, v);
    a.fill(0.0);
    b.fill(0.0);
    v.fill(0.0);

    e.gather_nodal_values_and_geometry();  // 2.
    e.form_local_tables();                 // 3.
    e.form_domain_properties();            // 4.
    e.apply_viscosity();                   // 5.
    e.form_dispersion_tensor();            // 6.
    e.form_quartz_means();                 // 7.
    e.form_heat_terms();                   // 8.
    e.form_geometry_factors();             // 9.
    e.form_storage_and_decay();            // 10.
    e.form_initial_mass();                 // 11.
    e.form_ingrowth();                     // 12.

    // 13. Balance items; without first-type nodes or entering volumes the matrix is not needed.
    if (e.balance) {
        e.form_balance_items();
        if (!e.balance_needs_matrix()) {
            rec = e.m;
            return;
        }
    }

    e.form_advection();                     // 14.
    e.form_dispersion_pairs_and_storage();  // 15.
    e.form_entering_volume_mass();          // 16.
    e.form_explicit_cross_dispersion();     // 17.

    // 18. The balance items into the caller's record.
    rec = e.m;
}

}  // namespace tnw
