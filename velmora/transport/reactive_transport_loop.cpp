// The two-step procedure of reactive transport: transport of the aqueous species, then the
// kinetic and equilibrium reactions, repeated with the reaction change as an exchange term.
#include "velmora/transport/reactive_transport_loop.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "velmora/chemistry/chemistry.h"
#include "velmora/chemistry/nit1.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/mass_balance_transport_all.h"
#include "velmora/transport/transport_bc_values.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Converts the mobile species between the units of the transport and those of the chemistry. The
// loop calls it in pairs, first with the conversion and then with its reciprocal. All three arrays
// must change together, or the differences the loop forms between them would mix units. Species
// that the transport solve skips are converted too.
void scale(double f) {
    const std::int64_t m = static_cast<std::int64_t>(vd::nspeciesmob) * vd::nunk;
    for (std::int64_t i = 1; i <= m; ++i) {
        vd::cexch(i) *= f;
        vd::cnew(i) *= f;
        vd::cold(i) *= f;
    }
}

// Pore volume of unknown k: the porous-medium nodes carry one, other unknowns none.
double voids_of(int k) {
    // An unallocated or too short array gives 0, which the loop later reads as an unknown without
    // exchange.
    return k <= vd::nn && vd::nodal_3d_volume_voids.allocated() && k <= vd::nodal_3d_volume_voids.size()
               ? vd::nodal_3d_volume_voids(k)
               : 0.0;
}

void initial_equilibration() {
    const std::int64_t m = static_cast<std::int64_t>(vd::nspeciesmob) * vd::nunk;
    if (vd::idbg > 0) rt::write_list(vd::idbg, " After chemistry, i,cnew,cold");
    rt::write_list(rt::stdout_unit, "");
    rt::write_list(rt::stdout_unit, "Calculating chemical equilibrium");
    for (std::int64_t i = 1; i <= m; ++i) {
        vd::cnew(i) *= vd::conversion;
        vd::cold(i) *= vd::conversion;
    }
    // The chemistry runs here with a step length of zero; the rounds set dt to delta again before
    // their own call.
    vd::dt = 0.0;
    chemistry();
    for (std::int64_t i = 1; i <= m; ++i) {
        vd::cnew(i) /= vd::conversion;
        vd::cold(i) /= vd::conversion;
        if (vd::idbg > 0) rt::write_list(vd::idbg, static_cast<int>(i), vd::cnew(i), vd::cold(i));
    }
}

void initial_mass_report() {
    const int l = vd::ilst;
    rt::write_line(l, "");
    rt::write_fmt(l, "(a,1pe13.6)", " Chemical Mass Balance TIME : ", vd::tinit);
    rt::write_line(l, std::string(42, '-'));
    for (int m = 1; m <= vd::nspeciesmob; ++m) {
        // Both totals are cleared before the phase test, so species outside phases 2 to 4 are left
        // at zero and get no line in the report.
        vd::massipm(m) = 0.0;
        vd::massidual(m) = 0.0;
        const int p = vd::phase(m);
        if (p < 2 || p > 4) continue;
        compmass(m);
        std::string name = vd::spname(m).substr(0, 20);
        rt::write_line(l, "Initial mass for " + name);
        rt::write_fmt(l, "(a,t50,1pe15.8)", " Total mass at time 0 in system ", vd::massipm(m));
    }
}

}  // namespace

void reactive_species_solve(int s) {
    // Each species is solved with its own boundary values in place.
    set_concentrations_transport_bc(s);
    assemble_solve_trans(s);
}

void reactive_transport_loop() {
    const int nu = vd::nunk;
    const int ns = vd::nspeciesmob;
    // The equilibration comes before the mass report, so the reported initial masses are those of
    // the equilibrated concentrations.
    if (vd::first_timestep && vd::chem_equil_module) initial_equilibration();
    if (vd::first_timestep && vd::do_mass_balance) initial_mass_report();
    chemistry_new_step();
    for (int round = 1;; ++round) {
        double sccexa = 0.0, sctr = 0.0;
        for (int s = 1; s <= ns; ++s) {
            if (vd::phase(s) != 1) continue;
            reactive_transport_solve(s);
            const std::int64_t off = static_cast<std::int64_t>(s - 1) * nu;
            for (int k = 1; k <= nu; ++k) {
                const std::int64_t p = off + k;
                const double old = vd::cexch(p);
                // The meaning of cexch changes within a round: it enters as the concentration
                // change by reaction and becomes the rate of change by transport alone. With cold
                // 1, old 0, cnew 1.5, voids 2 and delta 4 it is 0.5 * 0.5 = 0.25.
                vd::cexch(p) = voids_of(k) / vd::delta * (vd::cnew(p) - vd::cold(p) - old);
                sccexa += std::fabs(old);
                sctr += std::fabs(vd::cexch(p));
            }
        }
        scale(vd::conversion);
        if (vd::biogeo_module) {
            // Local copies are passed, so nothing nit1 does to its arguments can reach the
            // simulation time or the step length.
            double t = vd::sim_time, step = vd::delta;
            nit1(t, step);
        }
        if (vd::chem_equil_module) {
            vd::dt = vd::delta;
            chemistry();
        }
        scale(1.0 / vd::conversion);
        double sccex = 0.0, err = 0.0;
        for (int s = 1; s <= ns; ++s) {
            if (vd::phase(s) != 1) continue;
            const std::int64_t off = static_cast<std::int64_t>(s - 1) * nu;
            for (int k = 1; k <= nu; ++k) {
                const std::int64_t p = off + k;
                // Dividing cexch by this rate gives back the change by transport, and what remains
                // of cnew - cold is due to the reactions. If they lower the 1.5 of the example
                // above to 1.2, u is 1.2 - 1 - 0.25 / 0.5 = -0.3, which the next round takes as
                // old.
                const double rate = voids_of(k) / vd::delta;
                // Without pore volume there is no exchange: the unknown does not react.
                const double u = rate > 0.0 ? vd::cnew(p) - vd::cold(p) - vd::cexch(p) / rate : 0.0;
                vd::cexch(p) = u;
                sccex += std::fabs(u);
                err += std::fabs(u - vd::help(p));
            }
        }
        // The sum covers every species of phase 1 but is divided by the unknowns alone: two
        // species that each differ by 0.01 on average give an error of 0.02.
        err /= nu;
        if (err <= vd::tolex) {
            rt::write_fmt(vd::ilst, "(a,i3,a,1pe12.5)",
                          " Two-step procedure, convergence at iteration:", round, ", Error: ", err);
            rt::write_line(vd::ilst, "");
            return;
        }
        // The limit is tested after a complete round, so at least one round runs whatever maxiter
        // is. Reaching it is reported but not raised as an error, and the concentrations of the
        // last round stand.
        if (round >= vd::maxiter) {
            const std::string text = rt::fmt("(a,i4,a,1pe12.5)", " Two step procedure, no convergence after ",
                                             round, " iterations, Error: ", err);
            for (int unit : {vd::ilst, static_cast<int>(rt::stdout_unit)}) {
                rt::write_line(unit, text);
                rt::write_line(unit, "");
            }
            return;
        }
        rt::write_line(vd::ilst, "");
        rt::write_fmt(vd::ilst, "(a,i4,a,1pe12.5)", "   Transport-chemistry iteration count: ", round,
                      ", Error: ", err);
        rt::write_fmt(vd::ilst, "(a,1pe12.5,a,1pe12.5,a,1pe12.5)", "   sccexa: ", sccexa, ", sctr: ", sctr,
                      ", sccex: ", sccex);
        const std::int64_t m = static_cast<std::int64_t>(ns) * nu;
        // The next round measures its error against this copy, so convergence means that the
        // reaction change has stopped moving, not that it is small.
        for (std::int64_t i = 1; i <= m; ++i) vd::help(i) = vd::cexch(i);
    }
}

}  // namespace tnw
