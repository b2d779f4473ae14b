// The species solve. The skip test reads the right-hand side of the species' own assembly, so a
// species fed only by sources, ingrowth or boundary records is solved.
#include "velmora/transport/assemble_solve_trans.h"

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "rt/clock.h"
#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/control/debug_control.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/transport.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/precondmod.h"
#include "velmora/solver/w1solveparallelmod.h"
#include "velmora/transport/set_matrix_trans.h"
#include "velmora/transport/solute_exchange.h"
#include "velmora/transport/species_matrix_reuse.h"

namespace tnw {

bool reuse_species_factor = [] {
    const auto v = rt::getenv("TNW_SPECIES_FACTOR_REUSE");
    return !(v && *v == "0");
}();

namespace {

std::span<double> block(rt::Array<double>& a, std::int64_t offset) {
    return std::span<double>(a.data() + offset, static_cast<std::size_t>(vr_data::nunk));
}

// The factor of the last species solve and what it was computed from: the kept matrix it
// factorised (by its number; species_matrix_reuse holds the values as assembled, before their
// scaling), the factorisation count it was written at (a new pattern comes with a new analysis,
// which counts too) and the settings the factorisation reads. It serves every later solve whose
// assembled matrix is the same bit for bit with no other factorisation in between (steady flow,
// the same step and coefficients, the species that share a matrix); anything that changes an
// entry makes a new one.
struct KeptFactor {
    bool valid = false;
    long factorisations = -1, layout = -1, matrix = 0;
    int nunk = 0, nja = 0, symm = 0, drtype = 0, redblk = 0, imilu = 0, solvertype = 0, numthread = 0;
    double mindia = 0.0, thresh = 0.0;
};
KeptFactor kept;

// The kept values are those of the pattern's entries, at the front of a.
bool same_values(const std::vector<double>& kept_values, const rt::Array<double>& a) {
    return kept_values.size() <= static_cast<std::size_t>(a.size()) &&
           (kept_values.empty() ||
            std::memcmp(kept_values.data(), a.data(), kept_values.size() * sizeof(double)) == 0);
}

bool kept_factor_serves() {
    using namespace vr_data;
    if (!reuse_species_factor || !kept.valid) return false;
    if (kept.factorisations != quenlo12::factorisations ||
        kept.layout != w1solveparallelmod::layout_generation)
        return false;
    if (kept.nunk != nunk || kept.nja != nja || kept.symm != symm || kept.drtype != drtype ||
        kept.redblk != redblk || kept.imilu != imilu || kept.solvertype != solvertype ||
        kept.numthread != numthread || kept.mindia != mindia || kept.thresh != thresh)
        return false;
    // The very matrix put back, or another one assembled to the same bits.
    if (kept.matrix == species_matrix_reuse::last_matrix_id()) return true;
    const std::vector<double>* m = species_matrix_reuse::matrix_of(kept.matrix);
    return m && same_values(*m, r);
}

// Notes the settings of the factorisation about to be made of the matrix just assembled.
void note_assembled() {
    using namespace vr_data;
    kept.valid = false;
    kept.matrix = species_matrix_reuse::last_matrix_id();
    kept.nunk = nunk;
    kept.nja = nja;
    kept.symm = symm;
    kept.drtype = drtype;
    kept.redblk = redblk;
    kept.imilu = imilu;
    kept.solvertype = solvertype;
    kept.numthread = numthread;
    kept.mindia = mindia;
    kept.thresh = thresh;
}

// Small pivot: fatal on the first step, else the step is cut. True when the solve must stop.
bool precondition() {
    using namespace vr_data;
    if (kept_factor_serves() && precondmod::rescale_for_kept_factor()) return false;
    note_assembled();
    bool small = false;
    precondmod::iluc(small);
    // Only a factor that came without warnings is kept, so that a reuse repeats no message.
    if (!small && ierror == 0 && reuse_species_factor && species_matrix_reuse::matrix_of(kept.matrix)) {
        kept.valid = true;
        kept.factorisations = quenlo12::factorisations;
        kept.layout = w1solveparallelmod::layout_generation;
    }
    if (!small) return false;
    if (first_timestep) precondmod::fatal_small_diagonal_first_step();
    warningmsg("Small diagonal in preconditioner: reducing timestep.");
    reduce_delta = -1;
    return true;
}

void skip_lines(const std::string& first) {
    echo("");
    echo(first);
    echo("Concentrations & RHS vectors are zero for all nodes");
}

// Single-solve mode; false after a small pivot.
bool single_solve(int s, std::int64_t offset) {
    using namespace vr_data;
    assemble_advection_only = false;
    species_matrix_reuse::begin(s);
    set_matrix_trans(s);
    species_matrix_reuse::end();
    bool solve = true;
    if (lcheck_solve_c) check_solve_c(s, solve);
    if (backward && s == age_isp) solve = true;
    if (!solve) {
        skip_lines(rt::fmt("(a,i3)", "Skipping species", s));
        return true;
    }
    int iters = maxtit;
    density_transport_failed = false;
    debug_print(debug_transport, 7);
    if (precondition()) return false;
    if (density) {
        for (int i = 1; i <= nunk; ++i) cnew(offset + i) = conc_dens(offset + i);
    }
    bool converged = false;
    int status = 0;
    w1solveparallelmod::w1solv_parallel(iters, 0.0, restolc, resreltolc, 0.0, checkinitconvc,
                                        block(cnew, offset), isolv_infoc, converged, status);
    if (density && !converged) density_transport_failed = true;
    if (density || simulate_redox_capacity) {
        siter_t = iters;
    } else if (isolv_infoc <= 0) {
        echo("");
        echo("     " + quenlo12::solverstatusmessage(status) + ", itr = " + std::to_string(iters));
    }
    return true;
}

// Flux-limiter mode: one factorisation, then rounds of increments against the rebuilt advective
// residual; false after a small pivot.
bool limiter_solve(int s, std::int64_t offset) {
    using namespace vr_data;
    gb2.fill(0.0);
    assemble_advection_only = false;
    species_matrix_reuse::begin(s);
    set_matrix_trans(s);
    species_matrix_reuse::end();
    bool solve = true;
    if (lcheck_solve_c) check_solve_c(s, solve);
    if (!solve) {
        skip_lines(rt::fmt("(a,i3,a)", "Skipping ", s, "th Species"));
        return true;
    }
    for (int i = 1; i <= nunk; ++i) rdiag(i) = r(iadpiv(i));
    if (precondition()) return false;
    if (idbg > 0) {
        rt::write_list(idbg, " FLUX LIMITER LOOP, TIME = ", sim_time);
        rt::write_line(idbg, " Iteration      Residual        delmax");
    }
    // The first round solves for the residual at the current concentrations as the later rounds
    // form it: the full assembly's right-hand side leaves out the current-concentration share of
    // the terms that go into the matrix alone (implicit boundary terms, the dual-continuum and
    // immobile-zone couplings), so its increment would miss them and cost rounds to correct.
    assemble_advection_only = true;
    set_matrix_trans(s);
    for (int i = 1; i <= nunk; ++i) gb(i) = (gb(i) + gb2(i)) / rdiag(i);
    delconc.fill(0.0);
    bool met = false;
    int m = 0;
    while (m < maxiter_flim) {
        ++m;
        if (debug_transport && idbg > 0)
            rt::write_list(idbg, " Transport matrices - flux limiter iteration", m);
        debug_print(debug_transport, 7);
        int iters = maxtit;
        bool converged = false;
        int status = 0;
        w1solveparallelmod::w1solv_parallel(iters, 0.0, restolc, resreltolc, 0.0, checkinitconvc, delconc,
                                            isolv_infoc, converged, status);
        for (int i = 1; i <= nunk; ++i)
            if (nodtyp_t(i) != 1) cnew(offset + i) += delconc(i);
        assemble_advection_only = true;
        set_matrix_trans(s);
        double residual = -1e30, delmax = -1e30;
        for (int i = 1; i <= nunk; ++i) {
            gb(i) = (gb(i) + gb2(i)) / rdiag(i);
            if (nodtyp_t(i) == 1) continue;
            residual = std::max(residual, std::abs(gb(i)));
            delmax = std::max(delmax, std::abs(delconc(i)));
        }
        if (idbg > 0) rt::write_list(idbg, m, residual, delmax);
        if (residual <= resmax_flim && delmax <= delmax_flim) {
            met = true;
            break;
        }
    }
    if (m > 0 && !met)
        warningmsg("Flux limiter iteration for species " + std::to_string(s) + " reached its limit of " +
                   std::to_string(maxiter_flim) + " rounds without convergence.");
    return true;
}

// The local unknowns that the assembly condensed out of the species' rows.
void back_substitute(int s, std::int64_t offset) {
    using namespace vr_data;
    // Rows loc of the node-sized coefficients: the nodes and their wall duplicates u.
    if (dual_porosity || isotope_fractionation) {
        const int rows = pm_rows(vaim.size());
        for (int loc = 1; loc <= rows; ++loc) {
            const int u = pm_row_unknown(loc);
            if (vaim(loc) != 0.0) cimnew(offset + u) = (vfim(loc) - vbim(loc) * cnew(offset + u)) / vaim(loc);
        }
    }
    if (simulate_redox_capacity) {
        const int rows = pm_rows(varedox.size());
        for (int loc = 1; loc <= rows; ++loc) {
            const int u = pm_row_unknown(loc);
            cnew(offset + u) = std::max(0.0, cnew(offset + u));
            if (varedox(loc) != 0.0)
                redox_capacity_nodal(offset + u) =
                    std::max(0.0, (vfredox(loc) - vbredox(loc) * cnew(offset + u)) / varedox(loc));
        }
    }
    if (is_colloid(s) != 0) {
        for (int i = 1; i <= nn; ++i)
            if (pm_a22(i) != 0.0) csolid(i, s) = (pm_f2(i) - pm_a21(i) * cnew(offset + i)) / pm_a22(i);
        if (dual_continuum) {
            for (int m = 1; m <= nn; ++m)
                if (dual_a22(m) != 0.0)
                    csolid_dual(m, s) =
                        (dual_f2(m) - dual_a21(m) * cnew(offset + link_pm2d(m))) / dual_a22(m);
        }
    }
}

}  // namespace

void check_solve_c(int s, bool& solve) {
    using namespace vr_data;
    solve = true;
    if (nbc2tot > 0) {
        for (int j = 1; j <= nbc2_zones; ++j)
            if (zone_bc2_active(j) != 0 && current_bc2_rate(j, s) > 1e-20) return;
    }
    if (nbc3tot > 0) {
        for (int j = 1; j <= nbc3_zones; ++j)
            if (zone_bc3_active(j) != 0 && current_bc3_conc(j, s) > 1e-20) return;
    }
    const std::int64_t offset = static_cast<std::int64_t>(s - 1) * nunk;
    for (int i = 1; i <= nunk; ++i)
        if (cnew(offset + i) > 1e-20 || std::abs(gb(i)) > 1e-20) return;
    solve = false;
}

void assemble_solve_trans(int s) {
    using namespace vr_data;
    do_mass_balance = false;
    set_sign_velo(s);
    if (!density && !simulate_redox_capacity) {
        echo("");
        echo(rt::fmt("(a,i4,a)", "---- Solving transport for species", s, " ----"));
    }
    const std::int64_t offset = static_cast<std::int64_t>(s - 1) * nunk;
    const bool done = flux_limiter ? limiter_solve(s, offset) : single_solve(s, offset);
    if (done) back_substitute(s, offset);
}

}  // namespace tnw
