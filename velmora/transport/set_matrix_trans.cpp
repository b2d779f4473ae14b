// The transport matrix and right-hand side of one species. Held rows are penalty rows (a large
// diagonal and right-hand side, off-diagonals kept). In the advection-only pass of a flux-limiter
// round the matrix is the factorised one and stays untouched: only the residual is rebuilt.
#include "velmora/transport/set_matrix_trans.h"

#include <algorithm>
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/transport.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/global_assembly_trans.h"
#include "velmora/transport/init_arrays_trans.h"
#include "velmora/transport/species_matrix_reuse.h"
#include "velmora/transport/transport_services.h"
#include "velmora/traveltime/age_mass.h"

namespace tnw {

namespace {

// What the full pass did at each dissolution source, so that the rounds of the same solve hold
// the same rows without toggling the phase or taking the mass again.
enum class Source { none, held, released };
std::vector<Source> source_action;

void set_diag(int i, double d) {
    vr_data::r(vr_data::iadpiv(i)) = d;
}

// Holds unknown n of the species block at value v with diagonal d: in a flux-limiter solve the
// increment is held at zero instead.
void hold_row(int n, std::int64_t offset, double v, double d, bool full) {
    using namespace vr_data;
    cnew(offset + n) = v;
    if (full) set_diag(n, d);
    if (flux_limiter) {
        gb(n) = 0.0;
        delconc(n) = 0.0;
    } else {
        gb(n) = d * v;
    }
}

void dissolution_rows(int s, std::int64_t offset, bool full) {
    using namespace vr_data;
    const int nd = ndisnod;
    if (full) {
        const int phase = dissolution_phase;
        dissolution_phase = -dissolution_phase;
        source_action.assign(static_cast<std::size_t>(nd) + 1, Source::none);
        double sum_m = 0.0, sum_rate = 0.0, sum_left = 0.0;
        for (int k = 1; k <= nd; ++k) {
            const int n = immiscible_nd(k);
            nodtyp_t(n) = 1;
            if (phase == 1) {
                source_action[k] = Source::held;
                continue;
            }
            double& mass = immiscible_mass(k, s);
            const double m = mass;
            const double g = immiscible_source_dissolved(k, s) * delta;
            sum_m += m;
            if (m > 0.0 && m <= g) {
                source_action[k] = Source::released;
                mass = 0.0;
                gb(n) += m / delta;
                // A constant source: the limiter rounds take it from the kept part.
                if (flux_limiter) gb2(n) += m / delta;
                sum_rate += m / delta;
            } else if (m > g) {
                source_action[k] = Source::held;
                mass = m - g;
                if (m > 0.0) sum_rate += g / delta;
                sum_left += m - g;
            } else {
                sum_left += m;
            }
        }
        if (phase != 1 && idbg > 0)
            rt::write_line(idbg, rt::fmt("(es20.10,i5,3es18.9)", sim_time, s, 8.0 * sum_m, 8.0 * sum_rate,
                                         8.0 * sum_left));
    }
    for (int k = 1; k <= nd && static_cast<std::size_t>(k) < source_action.size(); ++k) {
        if (source_action[k] != Source::held) continue;
        hold_row(immiscible_nd(k), offset, immiscible_component_solubility(k, s), 1e20, full);
    }
}

// Condensation of a local unknown a x + b c = f coupled to the mobile row through cc, at the
// porous-medium nodes and their wall duplicates.
void condense(const rt::Array<double>& a, const rt::Array<double>& b, const rt::Array<double>& cc,
              const rt::Array<double>& f, std::int64_t offset, bool full) {
    using namespace vr_data;
    const int rows = pm_rows(a.size());
    for (int loc = 1; loc <= rows; ++loc) {
        if (a(loc) == 0.0) continue;
        const int u = pm_row_unknown(loc);
        const double k = b(loc) * cc(loc) / a(loc);
        if (!full) {
            gb(u) += k * cnew(offset + u);
            continue;
        }
        const double x = cc(loc) * f(loc) / a(loc);
        gb(u) -= x;
        gb2(u) -= x;
        r(iadpiv(u)) -= k;
    }
}

}  // namespace

double& immiscible_mass(int i, int j) {
    return vr_data::immiscible_component_mass(i + static_cast<std::int64_t>(j - 1) * vr_data::ndisnod);
}

int pm_rows(std::int64_t m) {
    using namespace vr_data;
    const int walls =
        cutoffwallpm && wallnodeendpm >= wallnodestartpm ? wallnodeendpm - wallnodestartpm + 1 : 0;
    return static_cast<int>(std::min<std::int64_t>(m, nn + walls));
}

int pm_row_unknown(int loc) {
    using namespace vr_data;
    return loc <= nn ? loc : wallnodestartpm + loc - nn - 1;
}

void set_matrix_trans(int s) {
    using namespace vr_data;
    const bool full = !assemble_advection_only;
    const std::int64_t offset = static_cast<std::int64_t>(s - 1) * nunk;

    // 1-2. Clear the system and the condensation terms.
    for (int i = 1; i <= nunk; ++i) transbcflux(i, s) = 0.0;
    gb.fill(0.0);
    if (full) {
        gb2.fill(0.0);
        // On a kept matrix the pass builds the right-hand side alone; the matrix terms that the
        // boundary routines still add land in values that the kept matrix then replaces.
        if (!species_matrix_reuse::replay) r.fill(0.0);
        if (dual_porosity || isotope_fractionation) {
            vaim.fill(0.0);
            vbim.fill(0.0);
            vcim.fill(0.0);
            vfim.fill(0.0);
        }
        if (is_colloid(s) != 0) {
            pm_f2.fill(0.0);
            pm_a21.fill(0.0);
            pm_a22.fill(0.0);
            if (dual_continuum) {
                dual_f2.fill(0.0);
                dual_a21.fill(0.0);
                dual_a22.fill(0.0);
            }
        }
        if (simulate_redox_capacity) {
            varedox.fill(0.0);
            vbredox.fill(0.0);
            vcredox.fill(0.0);
            vfredox.fill(0.0);
        }
        if (dual_continuum) {
            solexch_flux.fill(0.0);
            solexch_adv.fill(0.0);
            solexch_disp.fill(0.0);
        }
    }

    // 3. First-type values into the concentrations.
    if (nbc1tot > 0) {
        int pos = 0;
        for (int j = 1; j <= nbc1_zones; ++j) {
            for (int k = 1; k <= nbc1(j); ++k) {
                const int n = node_bc1(pos + k);
                if (nbc1_init(j) != 0 || n == 0 || nodtyp_t(n) != 1) continue;
                cnew(offset + n) = bc1_entry_value(j, k, s);
            }
            pos += nbc1(j);
        }
    }

    // 4-9. Element passes, exchanges, atmosphere, line elements.
    do_mass_balance = false;
    if (first_timestep) clear_initial_masses(s);
    if (impmat) {
        for (int i = 1; i <= nn; ++i) {
            if (fracnode(i) != 0 || wellnode(i) != 0) continue;
            gb(i) = 0.0;
            if (full) set_diag(i, 1e10);
            cnew(offset + i) = 0.001;
        }
    } else {
        processing_3d = 1;
        global_assembly_trans(s);
        if (dual_continuum) {
            processing_3d = 3;
            global_assembly_trans(s);
            processing_3d = 1;
        }
    }
    if (fractures) {
        processing_2d = 2;
        global_assembly_2d_trans(s);
        if (frac_scheme == 1) assembly_solute_exchange_frac(s);
    }
    if (overland_flow) {
        processing_2d = 4;
        global_assembly_2d_trans(s);
        if (olf_scheme == 1) {
            assembly_solute_exchange(s);
            if (dual_continuum) assembly_solute_exchange_dual(s);
        }
    }
    if (overland_flow && is_temperature(s) != 0 && atmospheric_bc) assembly_atmosphere(s);
    if (channelsexist) {
        processing_1d = 5;
        global_assembly_1d_trans(s);
    }
    if (wellsexist) {
        processing_1d = 6;
        global_assembly_1d_trans(s);
    }
    if (tilesexist) {
        processing_1d = 7;
        global_assembly_1d_trans(s);
    }

    // 10-11. Immobile zone and redox capacity condensed into the mobile rows.
    if (dual_porosity || isotope_fractionation) condense(vaim, vbim, vcim, vfim, offset, full);
    if (simulate_redox_capacity) condense(varedox, vbredox, vcredox, vfredox, offset, full);

    // 12-15. Boundary terms.
    cflbc3m(s) = 0.0;
    cflbc3(s) = 0.0;
    if (nbc3tot > 0) {
        set_transport_bc3(s);
        if (travel_time_pdf) {
            if (nfe > 0) fract_hbc3(1, s);
            if (nolfe > 0) fract_hbc3(2, s);
        }
    }
    if (fractures && nbc3frac > 0) set_transport_bc3frac(s);
    if (full) {
        cflbcmf(s) = 0.0;
        if (nbc2tot > 0) set_transport_bc2(s);
        cflbcmf_flowbcformat(s) = 0.0;
        mflux_unifout_adsorbed(s) = 0.0;
        mflux_temp_flowbcformat(s) = 0.0;
        mflux_unifout_dissolved(s) = 0.0;
        setbc_trans(s);
    }

    // 16. Uptake by roots.
    const double p = root_uptake_partition.allocated() ? root_uptake_partition(s) : 0.0;
    if (p > 0.0 && pm_trans_3d.allocated()) {
        for (int i = 1; i <= nn; ++i) {
            if (nodtyp_t(i) == 1) continue;
            if (full) {
                r(iadpiv(i)) += pm_trans_3d(i) * p;
            } else {
                gb(i) -= pm_trans_3d(i) * p * cnew(offset + i);
            }
        }
    }

    // 17. Flow boundaries.
    flowbc_contribution_to_transport(s);

    // 18. Zero probability of water entering through specified heads.
    if (zero_probability_inoutflow) {
        for (int i = 1; i <= nunk; ++i) {
            if (nodtyp_t(i) == 1 || sign_velo * qbc_head(i) <= 0.0) continue;
            gb(i) = 0.0;
            if (full) set_diag(i, 1e20);
            cnew(offset + i) = 0.0;
        }
    }

    // 19. Boundary links.
    set_bdlink_transport(s);

    // 20. First-type rows.
    if (nbc1tot > 0) {
        int pos = 0;
        for (int j = 1; j <= nbc1_zones; ++j) {
            const bool other_run = interactive_run && nbc1_tnw(j) != 0;
            if (other_run) {
                if (conctnw.allocated()) conctnw.deallocate();
                check_alloc(conctnw.allocate(nbc1(j)), "conctnw");
                get_conc_tnw(j);
            }
            for (int k = 1; k <= nbc1(j); ++k) {
                const int n = node_bc1(pos + k);
                if (n == 0) continue;
                if (nodtyp_t(n) == 1) {
                    double v = 0.0;
                    if (nbc1_init(j) != 0) {
                        v = cold(offset + n);
                    } else if (other_run) {
                        v = conctnw(k);
                    } else {
                        v = bc1_entry_value(j, k, s);
                    }
                    cnew(offset + n) = v;
                    gb(n) = 1e15 * v;
                    if (full) set_diag(n, 1e15);
                }
                if (flux_limiter) {
                    delconc(n) = 0.0;
                    gb(n) = 0.0;
                }
            }
            pos += nbc1(j);
        }
    }

    // 21. Dissolving immiscible sources.
    if (dissolve) dissolution_rows(s, offset, full);

    // 22. Locked first species.
    if (density && lockedtds && s == 1 && lockedtdsdosolve) {
        for (int i = 1; i <= nunk; ++i) hold_row(i, 0, cold(i), 1e20, full);
    }

    // 23. Inactive nodes.
    if (!all_activenodes) {
        for (int i = 1; i <= nunk; ++i) {
            if (inactnode(i) == 0) continue;
            gb(i) = 0.0;
            cnew(offset + i) = 0.0;
            if (full) set_diag(i, 1e15);
            if (flux_limiter) delconc(i) = 0.0;
        }
    }
}

}  // namespace tnw
