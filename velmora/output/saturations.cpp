/*
 * Turns the current heads in vd::hnew into saturations, for porous or dual medium elements in
 * compute_sat and for fracture elements in compute_satf, storing nodal values and one value per
 * element. compute_sat gathers an element's nodes, has nodal_saturations evaluate them by the
 * zone's relation, and uses sat_mask to store a shared node once. It also raises the running
 * maximum vd::ds_max, which is not reset here.
 */
#include "velmora/output/saturations.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <vector>

#include "rt/format.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/control/vr_mod.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/fracture_relations.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// One flag per unknown: set once a node's saturation has been stored in this call. Kept between
// calls so that a pass allocates only when the number of unknowns grows.
std::vector<unsigned char> sat_mask;

void clear_mask(int n) {
    try {
        // One slot more than n, because unknowns are numbered from 1.
        if (static_cast<int>(sat_mask.size()) < n + 1) sat_mask.resize(static_cast<std::size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        check_alloc(1, "Compute saturation node mask array");
    }
    std::fill(sat_mask.begin(), sat_mask.end(), 0);
}

// Saturations s(1..m) at the pressure heads p(1..m) of nodes at elevations z(1..m), zone zn.
// Returns false for an unsaturated type other than 1, 2 or 3 (no values computed).
bool nodal_saturations(int zn, int m, const double* p, const double* z, double* s) {
    switch (vd::mprops_unsat_type(zn)) {
        case 1: {
            double zmax = z[0], zmin = z[0], sum = 0.0;
            for (int j = 0; j < m; ++j) {
                zmax = std::max(zmax, z[j]);
                zmin = std::min(zmin, z[j]);
                sum += p[j];
            }
            // Mean pressure head plus mid-height gives one head for the whole element. With
            // elevations 0 to 2 and a mean pressure head of -0.5, h is 0.5 and every node gets
            // 0.25.
            const double h = sum / m + (zmax + zmin) / 2.0;
            double v;
            // These tests also guard the division: in a flat element zmax equals zmin, so one of
            // them holds.
            if (h >= zmax)
                v = 1.0;
            else if (h <= zmin)
                v = vd::pseudo_soil_min_sat;
            else
                v = (h - zmin) / (zmax - zmin);
            for (int j = 0; j < m; ++j) s[j] = v;
            return true;
        }
        case 2: {
            const int n = vd::npstab_size(zn);
            // The spans view the zone's table in place, so its entries must lie next to each other
            // in memory.
            const std::span<const double> pw(&vd::pstab_pw(1, zn), static_cast<std::size_t>(n));
            const std::span<const double> sw(&vd::pstab_sw(1, zn), static_cast<std::size_t>(n));
            for (int j = 0; j < m; ++j) utilsmod::interptabler8(n, pw, sw, p[j], s[j]);
            return true;
        }
        case 3:
            for (int j = 0; j < m; ++j) {
                // Required by the call but dropped: only the saturation is kept.
                double kr = 0.0;
                unsat_function(p[j], s[j], kr, vd::aentry(zn), vd::swr(zn), vd::swrmin(zn), vd::alpha(zn),
                               vd::beta(zn), vd::gamma(zn), vd::expn(zn), vd::pore_connect(zn),
                               vd::unsat_functype(zn), vd::krwmin(zn));
            }
            return true;
        default:
            return false;
    }
}

}  // namespace

void compute_sat() {
    const bool dual = vd::processing_3d == 3;
    if (vd::processing_3d != 1 && !dual) return;
    clear_mask(vd::nunk);
    const int m = vd::nln;
    int u[8];
    double p[8], z[8], s[8];
    for (int e = 1; e <= vd::ne; ++e) {
        const int zn = dual ? vd::iprop_dual(e) : vd::iprop(e);
        // Zone 0 is skipped before it can index the zone arrays.
        if (dual && zn == 0) continue;
        for (int j = 0; j < m; ++j) {
            const int n = vd::in(j + 1, e);
            u[j] = dual ? vd::link_pm2d(n) : vd::getpmunknown(n, e);
            p[j] = vd::hnew(u[j]);
            z[j] = vd::elev(n);
        }
        const bool known = nodal_saturations(zn, m, p, z, s);
        if (!known) continue;
        double sum = 0.0;
        for (int j = 0; j < m; ++j) sum += s[j];
        (dual ? vd::satpmd : vd::satpm)(e) = sum / m;
        // Flags of dual elements follow the ne porous ones: with ne = 100, dual element 7 is at
        // 107.
        const bool active = vd::inactive(dual ? vd::ne + e : e) == 0;
        for (int j = 0; j < m; ++j) {
            // The first element to reach a node sets its value; the element mean above still uses
            // the element's own values.
            if (sat_mask[static_cast<std::size_t>(u[j])]) continue;
            // Dual unknowns are numbered after the nn porous nodes, hence the shift.
            double& node = dual ? vd::satpmd_nod(u[j] - vd::nn) : vd::satpm_nod(u[j]);
            if (active) {
                // The change is taken against the stored value, so this must precede the overwrite
                // below.
                const double c = std::abs(s[j] - node);
                if (c > vd::ds_max) {
                    vd::ds_max = c;
                    vd::i_ds_max = u[j];
                }
            }
            node = s[j];
            sat_mask[static_cast<std::size_t>(u[j])] = 1;
        }
    }
}

void compute_satf(int mode) {
    const bool own = vd::frac_scheme == 1;
    double h[4];
    for (int k = 1; k <= vd::nfe; ++k) {
        // A fourth node of 0 marks a triangle.
        const int m = vd::inf(4, k) == 0 ? 3 : 4;
        const int zn = vd::ifrac_id_elem(k);
        double sum = 0.0;
        for (int j = 0; j < m; ++j) {
            const int n = vd::inf(j + 1, k);
            h[j] = vd::hnew(own ? vd::link_pm2frac(n) : n);
            sum += h[j];
        }
        double kr = 0.0;
        // The element value is the saturation at the mean head, not the mean of the nodal
        // saturations.
        compfunc_frac(k, zn, sum / m, vd::satfrac(k), kr);
        // A node shared by elements is computed again for each, and the last one's value stays.
        for (int j = 0; j < m; ++j) compfunc_frac(k, zn, h[j], vd::satfrac_nod(vd::pmfraclinkloc(vd::inf(j + 1, k))), kr);
    }
    if (mode != 1 || !vd::echo_to_output) return;
    rt::write_fmt(vd::ilst, "(/,a,/,a,/)", "Computed saturations", "---------------------");
    rt::write_fmt(vd::ilst, "(a,/)", "     Fracture - swf");
    if (vd::nfe <= 0) return;
    // Four pairs go on a line, the format being reused until the arguments run out: six elements
    // fill two lines.
    const rt::Format f("(4(i6,1x,1pg12.5))");
    std::vector<rt::FmtArg> args;
    args.reserve(static_cast<std::size_t>(2 * vd::nfe));
    for (int k = 1; k <= vd::nfe; ++k) {
        rt::detail::push_arg(args, k);
        rt::detail::push_arg(args, vd::satfrac(k));
    }
    rt::write_formatted(vd::ilst, f.apply(args));
}

void output_krw_sw_elem() {
    if (vd::saturated) return;
    fatalerror("output_krw_sw_elem: not available in this build.");
}

void output_krw() { fatalerror("output_krw: not available in this build."); }

}  // namespace tnw
