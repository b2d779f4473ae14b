// Transport post-processing of a step: limits and their listing reports, the NaN stop, the largest
// change per species, the first-type re-imposition and the quartz reaction rates.
#include "velmora/transport/transport_postprocessing.h"

#include <cmath>
#include <string>
#include <vector>

#include "rt/listio.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/chemistry/quartz_dissolution.h"
#include "velmora/chemistry/quartz_material.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/transport_bc_values.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// The extremes start from 1e30 as a single-precision constant.
const double kBig = static_cast<double>(1.0e30f);
// Added to the divisor S so that an old field whose largest value is 0 does not cause a division
// by zero.
const double kTiny = static_cast<double>(1.0e-30f);

void upper_limit() {
    rt::write_list(vd::ilst, "");
    rt::write_list(vd::ilst, "*** CONCENTRATIONS Upper Limit ***");
    rt::write_list(vd::ilst, "        Species     node    Minimum conc");
    for (int s = 1; s <= vd::nspeciesmob; ++s) {
        double largest = -kBig;
        int p = 0;
        for (int i = 1; i <= vd::nunk; ++i) {
            if (vd::icc(i)) continue;
            const int j = (s - 1) * vd::nunk + i;
            // The value is read before it is cut, so the report gives the extreme of the solution
            // as computed, not the limit.
            const double c = vd::cnew(j);
            if (c > vd::c_cutoff_thresh_u) vd::cnew(j) = vd::c_cutoff_thresh_u;
            if (c > largest) {
                largest = c;
                p = j;
            }
        }
        // The reported index counts through all species blocks: with nunk = 100, unknown 5 of
        // species 2 is written as 105. If icc excludes every unknown, the line shows 0 and -1e30.
        rt::write_list(vd::ilst, s, p, largest);
    }
}

void lower_limit() {
    rt::write_list(vd::ilst, "");
    rt::write_list(vd::ilst, " !!! CUTTING OFF CONCENTRATIONS ");
    rt::write_list(vd::ilst, "        Species     node    Minimum conc");
    for (int s = 1; s <= vd::nspeciesmob; ++s) {
        double smallest = kBig;
        int p = 0;
        for (int i = 1; i <= vd::nunk; ++i) {
            if (vd::icc(i)) continue;
            const int j = (s - 1) * vd::nunk + i;
            const double c = vd::cnew(j);
            // With a threshold of -0.01, a value of -0.5 becomes 0 when c_cutoff_zero is set and
            // -0.01 otherwise.
            if (c < vd::c_cutoff_thresh) vd::cnew(j) = vd::c_cutoff_zero ? 0.0 : vd::c_cutoff_thresh;
            if (c < smallest) {
                smallest = c;
                p = j;
            }
        }
        rt::write_list(vd::ilst, s, p, smallest);
    }
}

[[noreturn]] void not_finite(int s) {
    std::string m = "Transport solution has failed. Concentration is NaN or Inf for species " +
                    stringhelpersmod::tostring_i4(s) + ".";
    if (!vd::saturated) m += "\nTry again with tighter Newton convergence criteria.";
    fatalerror(m);
}

bool relaxed(int s) {
    return !bc1_imposed(s);
}

// Measures how far the new rates would change porosity and aperture: it applies the update to the
// shared arrays, finds the largest change, sets the repeat flags and then puts saved values back.
// Only the flags, the maxima and their nodes are meant to carry the result onward.
void silica_controls() {
    calc_reaction_rates();
    const int nn = vd::nn;
    if (vd::control_por) {
        std::vector<double> qz(static_cast<std::size_t>(nn) + 1), por(static_cast<std::size_t>(nn) + 1);
        for (int n = 1; n <= nn; ++n) {
            qz[n] = vd::qz_fraction(n);
            por[n] = vd::nodal_por(n);
            vd::qz_fraction(n) = new_qz_fraction(vd::nodal_reac_rate(n), n);
            vd::nodal_por(n) = new_porosity(n);
        }
        // Starting below any real change lets a change of exactly 0 still record its node. If
        // every node is a fracture node, dp_max stays at -1e30, and i_dp_max keeps its earlier
        // value.
        vd::dp_max = -kBig;
        for (int n = 1; n <= nn; ++n) {
            if (vd::fracnode(n)) continue;
            const double d = std::abs(por[n] - vd::nodal_por(n));
            if (d > vd::dp_max) {
                vd::dp_max = d;
                vd::i_dp_max = n;
            }
        }
        vd::repeat_timestep_por = vd::dp_max > vd::dp_allowed;
        // The trial values served only the comparison; without this restore the change would
        // already be applied before the step is accepted.
        for (int n = 1; n <= nn; ++n) {
            vd::qz_fraction(n) = qz[n];
            vd::nodal_por(n) = por[n];
        }
    }
    if (vd::control_ap) {
        // Nodes outside fractures keep this fill value, and the closing loop copies ap to all
        // nodes, so their nodal_ap becomes 1e-35.
        std::vector<double> ap(static_cast<std::size_t>(nn) + 1, 1.0e-35);
        for (int n = 1; n <= nn; ++n) {
            if (!vd::fracnode(n)) continue;
            ap[n] = vd::nodal_ap(n);
            vd::nodal_ap(n) = new_aperture(vd::nodal_reac_ratef(n), n);
        }
        vd::dap_max = -kBig;
        for (int n = 1; n <= nn; ++n) {
            if (!vd::fracnode(n)) continue;
            const double d = std::abs(ap[n] - vd::nodal_ap(n));
            if (d > vd::dap_max) {
                vd::dap_max = d;
                vd::i_dap_max = n;
            }
        }
        vd::repeat_timestep_ap = vd::dap_max > vd::dap_allowed;
        for (int n = 1; n <= nn; ++n) vd::nodal_ap(n) = ap[n];
    }
}

}  // namespace

void transport_postprocessing() {
    const int nunk = vd::nunk;
    std::vector<char> mask(static_cast<std::size_t>(nunk) + 1);

    // The limits come before the change per species is measured, so dc_max sees the cut values. A
    // NaN fails both comparisons, passes through unchanged and is caught by the finite check
    // below.
    if (vd::c_cutoff_u) upper_limit();
    if (vd::c_cutoff) lower_limit();

    // Age concentrations above 1 are compared as fractions of the block's largest values.
    bool normalise = false;
    // U and S are the largest new and old ages. Scaling is used only if some new age exceeds 1, so
    // U is then above 1 and needs no protection as a divisor, while S can still be 0.
    double U = 0.0, S = 0.0;
    if ((vd::travel_time || vd::mean_age) && vd::age_isp > 0) {
        const int b = (vd::age_isp - 1) * nunk;
        U = -kBig;
        S = -kBig;
        for (int i = 1; i <= nunk; ++i) {
            if (vd::cnew(b + i) > 1.0) normalise = true;
            U = std::max(U, vd::cnew(b + i));
            S = std::max(S, vd::cold(b + i));
        }
    }

    // Must precede the species loop: type 1 takes these nodes out of the change mask and lets
    // assign_dirichlet_trans write boundary values to them.
    if (vd::dissolve)
        for (int k = 1; k <= vd::ndisnod; ++k) vd::nodtyp_t(vd::immiscible_nd(k)) = 1;

    for (int s = 1; s <= vd::nspeciesmob; ++s) {
        // Every unknown counts here, a first-type one too: before its boundary value is written
        // back over it.
        for (int i = 1; i <= nunk; ++i)
            if (!std::isfinite(vd::cnew((s - 1) * nunk + i))) not_finite(s);
        set_concentrations_transport_bc(s);
        for (int i = 1; i <= nunk; ++i) {
            // Unknowns that are inactive or carry these boundary types do not count towards the
            // largest change. With impmat only fracture and well unknowns remain.
            bool m = !(vd::inactnode(i) || vd::nodtyp_t(i) == 1 || vd::type3(i));
            if (vd::impmat && !(vd::fracnode(i) || vd::wellnode(i))) m = false;
            mask[i] = m;
        }
        vd::i_dc_max(s) = 0;
        vd::dc_max(s) = -kBig;
        const bool age = normalise && s == vd::age_isp;
        for (int i = 1; i <= nunk; ++i) {
            const int j = (s - 1) * nunk + i;
            if (!mask[i]) continue;
            // With U = 200 and S = 190, an age going from 95 to 100 gives |0.5 - 0.5| = 0, where
            // the plain difference would be 5: a field that grows in proportion counts as
            // unchanged.
            const double d = age ? std::abs(vd::cnew(j) / U - vd::cold(j) / (S + kTiny))
                                 : std::abs(vd::cnew(j) - vd::cold(j));
            if (d > vd::dc_max(s)) {
                vd::dc_max(s) = d;
                vd::i_dc_max(s) = i;
            }
        }
    }

    // While a density-coupled run has not converged the concentrations are still provisional, so
    // the silica step waits.
    if (vd::isilica >= 1 && !(vd::density && !vd::density_converged)) silica_controls();
}

void assign_dirichlet_trans() {
    for (int s = 1; s <= vd::nspeciesmob; ++s) {
        if (relaxed(s)) break;
        set_concentrations_transport_bc(s);
        if (vd::nbc1tot <= 0) continue;
        const int base = (s - 1) * vd::nunk;
        int offset = 0;
        // node_bc1 holds the zones end to end, and offset is the number of entries before zone z.
        // With nbc1 = 3 and 2, the first entry of zone 2 is node_bc1(4). A node listed twice keeps
        // the value of its last entry.
        for (int z = 1; z <= vd::nbc1_zones; ++z) {
            for (int k = 1; k <= vd::nbc1(z); ++k) {
                const int n = vd::node_bc1(offset + k);
                if (n > 0 && vd::nodtyp_t(n) == 1) vd::cnew(base + n) = bc1_entry_value(z, k, s);
            }
            offset += vd::nbc1(z);
        }
    }
}

void calc_reaction_rates() {
    // The rates read cnew, so the boundary values must be back in place first.
    assign_dirichlet_trans();
    // The silica species' block is addressed with the unknown count as stride, as everywhere else.
    const int base = (vd::isilica - 1) * vd::nunk;
    // Positive while c * g is below the solubility, zero at equilibrium and negative above it. At
    // c * g = ceq / 2 the rate is 0.5 * k * area * fraction.
    auto rate = [&](int n, double area, double fraction) {
        const double c = vd::cnew(base + n);
        const double k = k_plus_corrected("new", n);
        const double g = activity_coeff_silica("new", n);
        const double ceq = qz_solubility("new", n);
        return k * (1.0 - c * g / ceq) * area * fraction;
    };
    for (int n = 1; n <= vd::nn; ++n)
        vd::nodal_reac_rate(n) = rate(n, vd::nodal_surfarea(n), vd::qz_fraction(n));
    if (vd::constant_material) {
        for (auto* a : {&vd::abs_por_change, &vd::abs_kxx_change, &vd::abs_kyy_change, &vd::abs_kzz_change})
            if (a->allocated()) a->fill(0.0);
    }
    if (vd::fractures) {
        for (int n = 1; n <= vd::nn; ++n) {
            if (!vd::fracnode(n)) {
                // Clearing area and fraction along with the rate leaves no stale fracture values
                // on nodes outside fractures.
                vd::nodal_surfareaf(n) = 0.0;
                vd::qz_fractionf(n) = 0.0;
                vd::nodal_reac_ratef(n) = 0.0;
            } else {
                vd::nodal_reac_ratef(n) = rate(n, vd::nodal_surfareaf(n), vd::qz_fractionf(n));
            }
        }
        if (vd::constant_material && vd::abs_ap_change.allocated()) vd::abs_ap_change.fill(0.0);
    }
}

}  // namespace tnw
