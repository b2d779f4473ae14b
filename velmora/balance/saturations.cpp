// Saturations of the flow domains after a flow solution: the element and nodal saturations of the
// porous medium and of the dual continuum with the largest nodal change, the fracture saturations,
// and the two writers of element-by-element relative permeabilities and saturations.
#include "velmora/balance/saturations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/balance/field_files.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/fracture_relations.h"
#include "velmora/flow/nodal_nonlinear_terms.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

rt::Array2<double> krw_elem_nod;
rt::Array2<double> krw_elem_nod_dual;
rt::Array<double> krw_elem_nod_heads;

namespace {

// For every unknown, the first place that holds it in an element with a saturation law: the
// element node (e - 1) * nln + j (j from 0), or no_holder. That element gives the node its
// saturation. Kept between calls so that a pass allocates only when the number of unknowns grows.
std::vector<long long> first_holder;
constexpr long long no_holder = std::numeric_limits<long long>::max();

void reset_holders(int n) {
    try {
        if (static_cast<int>(first_holder.size()) < n + 1)
            first_holder.resize(static_cast<std::size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        check_alloc(1, "Compute saturation node mask array");
    }
}

// Lowers a holder slot to key; the smallest key wins whichever thread comes first.
void lower_holder(long long& slot, long long key) {
    std::atomic_ref<long long> a(slot);
    long long cur = a.load(std::memory_order_relaxed);
    while (key < cur && !a.compare_exchange_weak(cur, key, std::memory_order_relaxed)) {
    }
}

// Saturations s(1..m) at the pressure heads p(1..m) of nodes at elevations z(1..m), zone zn, and
// the relative permeabilities kr(1..m) of the nodes' own heads, kr_from_sw(sw_from_pw(p)) as the
// transport element takes them, when kr is given. Returns false for an unsaturated type other than
// 1, 2 or 3 (no saturations computed, kr 0).
bool nodal_saturations(int zn, int m, const double* p, const double* z, double* s, double* kr) {
    switch (vd::mprops_unsat_type(zn)) {
        case unsat::pseudo_soil: {
            double zmax = z[0], zmin = z[0], sum = 0.0;
            for (int j = 0; j < m; ++j) {
                zmax = std::max(zmax, z[j]);
                zmin = std::min(zmin, z[j]);
                sum += p[j];
            }
            const double h = sum / m + (zmax + zmin) / 2.0;
            double v;
            if (h >= zmax)
                v = 1.0;
            else if (h <= zmin)
                v = vd::pseudo_soil_min_sat;
            else
                v = (h - zmin) / (zmax - zmin);
            for (int j = 0; j < m; ++j) s[j] = v;
            if (kr)
                for (int j = 0; j < m; ++j) kr[j] = kr_from_sw(zn, sw_from_pw(zn, p[j]));
            return true;
        }
        case unsat::tables: {
            const int n = vd::npstab_size(zn);
            const std::span<const double> pw(&vd::pstab_pw(1, zn), static_cast<std::size_t>(n));
            const std::span<const double> sw(&vd::pstab_sw(1, zn), static_cast<std::size_t>(n));
            for (int j = 0; j < m; ++j) {
                utilsmod::interptabler8(n, pw, sw, p[j], s[j]);
                if (kr) kr[j] = kr_from_sw(zn, s[j]);
            }
            return true;
        }
        case unsat::functions:
            for (int j = 0; j < m; ++j) {
                double k = 0.0;
                unsat_function(p[j], s[j], k, vd::aentry(zn), vd::swr(zn), vd::swrmin(zn), vd::alpha(zn),
                               vd::beta(zn), vd::gamma(zn), vd::expn(zn), vd::pore_connect(zn),
                               vd::unsat_functype(zn), vd::krwmin(zn));
                if (kr) kr[j] = s[j] > 1.0 ? 1.0 : k;
            }
            return true;
        default:
            if (kr)
                for (int j = 0; j < m; ++j) kr[j] = 0.0;
            return false;
    }
}

}  // namespace

void compute_sat() {
    const bool dual = vd::processing_3d == 3;
    if (vd::processing_3d != 1 && !dual) return;
    reset_holders(vd::nunk);
    const int m = vd::nln;
    const int ne = vd::ne;
    const int nunk = vd::nunk;
    // For the control-volume transport element the nodal relative permeabilities are formed in the
    // same pass; they belong to these heads.
    const bool keep_kr = vd::cvolume;
    rt::Array2<double>& kr_nod = dual ? krw_elem_nod_dual : krw_elem_nod;
    bool& kr_current = dual ? krw_elem_nod_dual_current : krw_elem_nod_current;
    kr_current = false;
    if (!keep_kr) {
        kr_nod.deallocate();
    } else if (kr_nod.size(1) != m || kr_nod.size(2) != ne || !kr_nod.allocated()) {
        kr_nod.deallocate();
        if (m > 0 && ne > 0 && kr_nod.allocate(m, ne) != 0)
            check_alloc(1, "Element nodal relative permeabilities");
    }
    // The unknowns of element e and its zone; false for an element the pass leaves out.
    const auto gather = [dual, m](int e, int& zn, int* u) {
        zn = dual ? vd::iprop_dual(e) : vd::iprop(e);
        if (dual && zn == 0) return false;
        for (int j = 0; j < m; ++j) {
            const int n = vd::in(j + 1, e);
            u[j] = dual ? vd::link_pm2d(n) : vd::getpmunknown(n, e);
        }
        return true;
    };
    // The largest change is the one met first in element order among those above the value on
    // entry: each thread keeps its largest with the lowest key, and the threads' picks are merged
    // by the same rule, so the node found does not depend on the number of threads.
    const double start = vd::ds_max;
    double best = start;
    long long best_key = no_holder;
    int best_unknown = 0;
#pragma omp parallel num_threads(std::max(1, vd::numthread))
    {
#pragma omp for schedule(static)
        for (int u = 0; u <= nunk; ++u) first_holder[static_cast<std::size_t>(u)] = no_holder;
        int u[8];
        int zn = 0;
#pragma omp for schedule(static)
        for (int e = 1; e <= ne; ++e) {
            if (!gather(e, zn, u) || !has_nlterms(zn)) continue;
            for (int j = 0; j < m; ++j)
                lower_holder(first_holder[static_cast<std::size_t>(u[j])],
                             static_cast<long long>(e - 1) * m + j);
        }
        double p[8], z[8], s[8];
        double mine = start;
        long long mine_key = no_holder;
        int mine_unknown = 0;
        // The holder's node: the largest change against the value before, then the new value.
        const auto hold_node = [&](int e, int j, bool active, double sj) {
            const long long key = static_cast<long long>(e - 1) * m + j;
            double& node = dual ? vd::satpmd_nod(u[j] - vd::nn) : vd::satpm_nod(u[j]);
            if (active) {
                const double c = std::abs(sj - node);
                if (c > mine || (mine_key != no_holder && c == mine && key < mine_key)) {
                    mine = c;
                    mine_key = key;
                    mine_unknown = u[j];
                }
            }
            node = sj;
        };
        // Under a node-wise law (a table or a function of the node's head) a node's saturation is
        // the same in every element of one zone: it is computed once, by the element that holds
        // the node, and the other elements of that zone read it back. A control-volume transport
        // element also needs every element's nodal relative permeabilities: there every element
        // computes its own.
        const auto nodewise = [keep_kr](int zone) {
            const int t = vd::mprops_unsat_type(zone);
            return !keep_kr && (t == unsat::tables || t == unsat::functions);
        };
        const auto zone_of_holder = [dual, m](long long key) {
            const int e = static_cast<int>(key / m) + 1;
            return dual ? vd::iprop_dual(e) : vd::iprop(e);
        };
#pragma omp for schedule(dynamic, 1024)
        for (int e = 1; e <= ne; ++e) {
            if (!gather(e, zn, u) || !nodewise(zn)) continue;
            const bool active = vd::inactive(dual ? vd::ne + e : e) == 0;
            for (int j = 0; j < m; ++j) {
                if (first_holder[static_cast<std::size_t>(u[j])] != static_cast<long long>(e - 1) * m + j)
                    continue;
                double pj = vd::hnew(u[j]), zj = vd::elev(vd::in(j + 1, e)), sj = 0.0;
                nodal_saturations(zn, 1, &pj, &zj, &sj, nullptr);
                hold_node(e, j, active, sj);
            }
        }
        // Unsaturated and saturated elements cost differently and a thread may share its core:
        // the threads take chunks of elements as they come free.
#pragma omp for schedule(dynamic, 1024)
        for (int e = 1; e <= ne; ++e) {
            if (!gather(e, zn, u)) continue;
            if (nodewise(zn)) {
                double sum = 0.0;
                for (int j = 0; j < m; ++j) {
                    const long long h = first_holder[static_cast<std::size_t>(u[j])];
                    double sj = 0.0;
                    if (h != no_holder && zone_of_holder(h) == zn) {
                        sj = dual ? vd::satpmd_nod(u[j] - vd::nn) : vd::satpm_nod(u[j]);
                    } else {
                        double pj = vd::hnew(u[j]), zj = vd::elev(vd::in(j + 1, e));
                        nodal_saturations(zn, 1, &pj, &zj, &sj, nullptr);
                    }
                    sum += sj;
                }
                (dual ? vd::satpmd : vd::satpm)(e) = sum / m;
                continue;
            }
            for (int j = 0; j < m; ++j) {
                p[j] = vd::hnew(u[j]);
                z[j] = vd::elev(vd::in(j + 1, e));
            }
            if (!nodal_saturations(zn, m, p, z, s, keep_kr ? &kr_nod(1, e) : nullptr)) continue;
            double sum = 0.0;
            for (int j = 0; j < m; ++j) sum += s[j];
            (dual ? vd::satpmd : vd::satpm)(e) = sum / m;
            const bool active = vd::inactive(dual ? vd::ne + e : e) == 0;
            for (int j = 0; j < m; ++j)
                if (first_holder[static_cast<std::size_t>(u[j])] == static_cast<long long>(e - 1) * m + j)
                    hold_node(e, j, active, s[j]);
        }
#pragma omp critical(compute_sat_largest_change)
        if (mine_key != no_holder && (mine > best || (mine == best && mine_key < best_key))) {
            best = mine;
            best_key = mine_key;
            best_unknown = mine_unknown;
        }
    }
    if (best_key != no_holder) {
        vd::ds_max = best;
        vd::i_ds_max = best_unknown;
    }
    if (!keep_kr) return;
    // The heads the caches belong to; new heads leave the other continuum's cache behind.
    if (!krw_elem_nod_heads_current()) {
        auto& h = krw_elem_nod_heads;
        if ((!h.allocated() || h.size() != nunk) && h.allocate(nunk) != 0)
            check_alloc(1, "Element nodal relative permeabilities");
        std::copy_n(vd::hnew.data(), nunk, h.data());
    }
    kr_current = kr_nod.allocated();
}

bool krw_elem_nod_heads_current() {
    const auto& h = krw_elem_nod_heads;
    const int n = vd::nunk;
    if (!h.allocated() || h.size() != n || vd::hnew.size() < n ||
        std::memcmp(h.data(), vd::hnew.data(), static_cast<std::size_t>(n) * sizeof(double)) != 0) {
        krw_elem_nod_current = false;
        krw_elem_nod_dual_current = false;
        return false;
    }
    return true;
}

void compute_satf(int mode) {
    const bool own = vd::frac_scheme == 1;
    double h[4];
    for (int k = 1; k <= vd::nfe; ++k) {
        const int m = vd::inf(4, k) == 0 ? 3 : 4;
        const int zn = vd::ifrac_id_elem(k);
        double sum = 0.0;
        for (int j = 0; j < m; ++j) {
            const int n = vd::inf(j + 1, k);
            h[j] = vd::hnew(own ? vd::link_pm2frac(n) : n);
            sum += h[j];
        }
        double kr = 0.0;
        compfunc_frac(k, zn, sum / m, vd::satfrac(k), kr);
        for (int j = 0; j < m; ++j)
            compfunc_frac(k, zn, h[j], vd::satfrac_nod(vd::pmfraclinkloc(vd::inf(j + 1, k))), kr);
    }
    if (mode != 1 || !vd::echo_to_output) return;
    field_files::listing_title("Computed saturations", 21, "     Fracture - swf");
    if (vd::nfe <= 0) return;
    const rt::Format f("(4(i6,1x,1pg12.5))");
    std::vector<rt::FmtArg> args;
    args.reserve(static_cast<std::size_t>(2 * vd::nfe));
    for (int k = 1; k <= vd::nfe; ++k) {
        rt::detail::push_arg(args, k);
        rt::detail::push_arg(args, vd::satfrac(k));
    }
    rt::write_formatted(vd::ilst, f.apply(args));
}

namespace {

// Writes one unformatted record of values to the file named by stem and the counter, with its
// echo on the debug listing.
void write_element_file(const char* stem, const char* message, int& counter,
                        const std::vector<double>& values) {
    ++counter;
    const std::string name = rt::rtrim(vd::prefix) + stem + vd::outputtimeindex(counter);
    rt::write_fmt(rt::stdout_unit, "(A)", message);
    newfileunitmod::getunit(vd::itmp);
    rt::OpenOptions o;
    o.form = rt::Form::unformatted;
    checkfileopen(rt::open(vd::itmp, name, o), name);
    rt::RecordWriter(vd::itmp).put(values).end();
    newfileunitmod::freeunit(vd::itmp);
    rt::write_line(vd::idbg, std::string(" Write file prefix") + stem + name);
    if (!values.empty()) rt::write_fmt(vd::idbg, "(4d14.5)", values);
}

}  // namespace

void output_krw_sw_elem() {
    if (vd::saturated) return;
    // With the elements split into tetrahedra the files cover every tetrahedron of the split, each
    // with its parent element's zone.
    const bool split = vd::tetra && !vd::tetramesh;
    const int m = vd::tetra ? 4 : vd::nln;
    const int count = split ? vd::netet : vd::ne;
    const int per_parent = vd::nln == 8 ? 6 : 3;
    std::vector<double> krw, sw;
    try {
        krw.assign(static_cast<std::size_t>(count) * m, 0.0);
        sw.assign(static_cast<std::size_t>(count) * m, 0.0);
    } catch (const std::bad_alloc&) {
        check_alloc(1, "Output of element-by-element krw and Sw");
    }
    Vec8 h, ho, so, s, kr, sp, krp, ice, iceo;
    IVec8 nodes;
    for (int e = 1; e <= count; ++e) {
        const int zone = split ? vd::iprop((e - 1) / per_parent + 1) : vd::iprop(e);
        for (int j = 1; j <= m; ++j) {
            nodes(j) = split ? vd::intet(j, e) : vd::in(j, e);
            h(j) = vd::hnew(nodes(j));
            ho(j) = vd::hold(nodes(j));
        }
        so.fill(1.0);
        s.fill(1.0);
        kr.fill(1.0);
        sp.fill(1.0);
        krp.fill(1.0);
        ice.fill(0.0);
        iceo.fill(0.0);
        compute_nlterms(h, so, s, kr, zone, m, nodes, ho, h, sp, krp, ice, iceo);
        for (int j = 1; j <= m; ++j) {
            const auto k = static_cast<std::size_t>((e - 1) * m + j - 1);
            krw[k] = kr(j);
            sw[k] = s(j);
        }
    }
    if (vd::kpkrw_elem > 0)
        write_element_file("o.krw_pm.", " Saving relative permeabilities", vd::ipkrw_elem, krw);
    if (vd::kpsw_elem > 0) write_element_file("o.sw_pm.", " Saving saturations", vd::ipsw_elem, sw);
}

void output_sat() {
    if (!vd::echo_to_output) return;
    field_files::listing_title("Computed saturations", 21, "     Element - sw");
    std::vector<rt::FmtArg> args;
    args.reserve(static_cast<std::size_t>(2 * std::max(vd::ne, 0)));
    for (int k = 1; k <= vd::ne; ++k) {
        rt::detail::push_arg(args, k);
        rt::detail::push_arg(args, vd::satpm(k));
    }
    if (!args.empty()) rt::write_formatted(vd::ilst, rt::Format("(4(i6,1x,1pg12.5))").apply(args));
    if (!vd::dual_continuum) return;
    field_files::listing_title("Computed saturations dual continuum", 36, "     Element - sw");
    const rt::Format one("(i6,1x,1pg12.5)");
    for (int k = 1; k <= vd::ne; ++k)
        if (vd::iprop_dual(k) != 0) rt::write_fmt(vd::ilst, one, k, vd::satpmd(k));
}

void output_krw() {
    const int unit = newfileunitmod::getunit();
    rt::OpenOptions o;
    o.action = rt::Action::write;
    checkfileopen(rt::open(unit, rt::rtrim(vd::debug_krw_output_file), o),
                  rt::rtrim(vd::debug_krw_output_file));
    for (int e = 1; e <= vd::ne; ++e) {
        const int z = vd::iprop(e);
        const double sat = vd::satpm(e);
        double kr = 0.0;
        switch (vd::mprops_unsat_type(z)) {
            case unsat::pseudo_soil:
                kr = pseudo_soil(pw_from_sw(z, sat), vd::trans_press(z));
                break;
            case unsat::tables: {
                const int n = vd::nsktab_size(z);
                const std::span<const double> sx(&vd::sktab_sw(1, z), static_cast<std::size_t>(n));
                const std::span<const double> ky(&vd::sktab_krw(1, z), static_cast<std::size_t>(n));
                utilsmod::interptabler8(n, sx, ky, sat, kr);
                break;
            }
            case unsat::functions: {
                const double p = pw_from_sw(z, sat);
                const int t = vd::unsat_functype(z);
                if ((t == 0 && p >= 0.0) || (t == 1 && p >= vd::aentry(z)))
                    kr = 1.0;
                else if (t == 0 || t == 1)
                    kr = relative_perm(sat, vd::swr(z), vd::swrmin(z), vd::gamma(z), vd::expn(z),
                                       vd::pore_connect(z), t, vd::krwmin(z));
                break;
            }
            default:
                break;
        }
        const int k = vd::k_variable ? e : z;
        rt::write_list(unit, e, kr * vd::kxx(k), kr * vd::kyy(k), kr * vd::kzz(k));
    }
    newfileunitmod::freeunit(unit);
}

}  // namespace tnw
