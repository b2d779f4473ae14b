// The transport drivers of the time loop: the linear step over every mobile species, its Picard
// loop, and the porosity swap of dual-porosity transport.
#include "velmora/control/transport_drivers.h"

#include <cmath>
#include <string>
#include <vector>

#include "rt/format.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/switches.h"
#include "velmora/model/vr_data/transport.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/init_arrays_trans.h"
#include "velmora/transport/reactive_transport_loop.h"
#include "velmora/transport/set_matrix_trans.h"
#include "velmora/transport/transport_services.h"

namespace tnw {

namespace {

// The parent's mass of the species updated last in this step, after its production and before
// its decay, per dissolution node; valid for species parent_species only.
std::vector<double> parent_mass;
// Zero stands for no parent, so the species updated next gets no ingrowth.
int parent_species = 0;

}  // namespace

// Works in three parts per node: the mass on entry is kept, the release of the step is added, and
// the sum decays over delta. What the parent loses is added after the decay, so ingrowth does not
// itself decay in the step it arrives. Each call advances the masses by a full step, and species
// must come in ascending order for the parent to be found.
void update_immiscible_mass(int l) {
    using namespace vr_data;
    const int nd = ndisnod;
    if (nd <= 0) return;
    // One extra element lets the node index run from 1; element 0 stays unused.
    std::vector<double> g(static_cast<std::size_t>(nd) + 1, 0.0);
    const double lambda = immiscible_source_decay_lambda(l);
    // The size test guards against indexing a parent array made for another number of dissolution
    // nodes.
    const bool ingrowth = l > 1 && parent_species == l - 1 && parent_mass.size() == g.size();
    for (int i = 1; i <= nd; ++i) {
        double& mass = immiscible_mass(i, l);
        // Saved before mass, a reference into immiscible_mass, is overwritten. With nd = 50, node
        // 7 of species 3 goes to entry 107.
        keep_icm(i + static_cast<std::int64_t>(l - 1) * nd) = mass;
        double gi = mass;
        // The release is linear in time: a total of 10 over a period of 20 adds 1 in a step of 2.
        if (sim_time < immisc_prod_time) gi += immiscible_component_masstot(i, l) * delta / immisc_prod_time;
        g[static_cast<std::size_t>(i)] = gi;
        mass = std::exp(-delta * lambda) * gi;
        // The parent's decay loss is taken from its mass before decay: if that was 8 and half
        // decays in the step, this species gains 4.
        if (ingrowth)
            mass += parent_mass[static_cast<std::size_t>(i)] *
                    (1.0 - std::exp(-immiscible_source_decay_lambda(l - 1) * delta));
    }
    // Replaced only after the loop, which still reads the parent's values.
    parent_mass = std::move(g);
    parent_species = l;
}

void driver_transport() {
    using namespace vr_data;
    reduce_delta = 0;
    init_arrays_trans();
    double kept_delta = delta;
    // A snapshot run solves only when output is due. The early return comes before delta is
    // changed, so it has nothing to restore.
    if (gosnapshotmage) {
        if (!first_timestep) transport = false;
        if (!do_output) return;
        kept_delta = delta;
        transport = true;
        delta = 1e20;
    }
    // With a release period of at least 0.001 the initial mass becomes the total to release and
    // the source starts empty; update_immiscible_mass then adds it in portions.
    if (dissolve && first_timestep) {
        for (int i = 1; i <= ndisnod; ++i)
            for (int j = 1; j <= nspeciesmob; ++j) {
                immiscible_component_masstot(i, j) = immiscible_mass(i, j);
                if (immisc_prod_time >= 0.001) immiscible_mass(i, j) = 0.0;
            }
    }
    makesolutetempprofile1d(sim_time);
    if (dissolve) immiscible_source_dissolved.fill(0.0);
    if (biogeo_module || chem_equil_module) {
        reactive_transport_loop();
    } else {
        // Forgets the parent of an earlier call. If species 1 is skipped below, species 2 gets no
        // ingrowth rather than a stale one.
        parent_species = 0;
        for (int l = 1; l <= nspeciesmob; ++l) {
            if (do_solve_trans(l) == 0) continue;
            set_concentrations_transport_bc(l);
            if (!dissolve) {
                assemble_solve_trans(l);
                continue;
            }
            dissolution_phase = 1;
            // Called once, ahead of both solves of the species; a second call would apply release
            // and decay twice.
            update_immiscible_mass(l);
            assemble_solve_trans(l);
            assemble_advection_only = false;
            set_sign_velo(l);
            mass_balance_transport(l);
            dissolution_phase = -1;
            assemble_solve_trans(l);
            dissolution_phase = 1;
        }
    }
    // Restored before the failure test, so a failed snapshot solve does not leave the step at
    // 1e20.
    if (gosnapshotmage && do_output) delta = kept_delta;
    if (density_transport_failed || reduce_delta != 0) {
        solution_failed = true;
        dtfac = 0.5;
        return;
    }
    transport_postprocessing();
}

// Repeats driver_transport until the concentrations of two successive iterations agree. A failed
// solve or an exhausted iteration count fails the step with a multiplier of 0.5.
void driver_transport_nonlinear() {
    using namespace vr_data;
    solution_failed = false;
    nonlin_converged = false;
    screen("");
    screen(" Picard loop (non linear transport)");
    pcrd_iter = 1;
    const std::int64_t total = static_cast<std::int64_t>(nspeciesmob) * nunk;
    while (pcrd_iter <= maxitnonlin) {
        // The unblended result of the last iteration is kept, because the change is measured
        // against it and not against the blend below.
        for (std::int64_t i = 1; i <= cnew.size(); ++i) conc_nonlin(i) = cnew(i);
        double largest = -1e30;
        int at = 0;
        // With paccel = 0.6, a last value of 10 and an old value of 5 give a starting value of 8.
        for (int i = 1; i <= nunk; ++i) cnew(i) = paccel * conc_nonlin(i) + (1.0 - paccel) * cold(i);
        driver_transport();
        if (solution_failed) {
            dtfac = 0.5;
            return;
        }
        for (std::int64_t p = 1; p <= total; ++p) {
            double change = 0.0;
            if (check_relative_conc_change_picard) {
                // The floor prevents division by zero and makes two values below 1e-10 count as
                // unchanged.
                const double a = std::max(std::abs(cnew(p)), 1e-10),
                             b = std::max(std::abs(conc_nonlin(p)), 1e-10);
                change = (a - b) / a;
            } else {
                change = std::abs(cnew(p) - conc_nonlin(p));
            }
            if (change > largest) {
                largest = change;
                // Reduces the position over all species to one within a species: with nunk = 100,
                // p = 250 gives 50.
                at = static_cast<int>((p - 1) % nunk + 1);
            }
        }
        if (pcrd_iter == 1) {
            screen(" N.Pic.      Max.dc        at      #solver (c)");
            listing("");
            listing(" N.Pic.      Max.dc        at      #solver (c)");
        }
        echo(rt::fmt("(i5,4x,g12.5,2x,i8,3x,1x,i3)", pcrd_iter, largest, at, siter_t));
        // The first iteration is not accepted on tolerance, so at least two are compared.
        if (tolnonlin_conc > largest && pcrd_iter > 1) {
            nonlin_converged = true;
            echo(rt::fmt("(a,g12.5,a,g12.5)", " dc(", largest, ") < ", tolnonlin_conc));
            break;
        }
        first_iteration = false;
        // With paccel near 0 the blend falls back to the old concentrations, so the single pass is
        // accepted as it is.
        if (maxitnonlin == 1 || paccel < 1e-6) {
            nonlin_converged = true;
            echo("forced convergence with explicit Picard coupling");
            break;
        }
        ++pcrd_iter;
    }
    // The old values move forward only on convergence, so a failed step leaves them as they were.
    if (nonlin_converged && simulate_redox_capacity) {
        const std::int64_t m = static_cast<std::int64_t>(nspeciesmob) * nn;
        for (std::int64_t i = 1; i <= m; ++i) redox_capacity_nodal_old(i) = redox_capacity_nodal(i);
    }
    if (!nonlin_converged) {
        echo_list(" !!! REDUCED time step because of nonlinear transport loop");
        echo_list(" Picard loop failed to converge");
        solution_failed = true;
        dtfac = 0.5;
    }
}

void porositytototalporosity() {
    using namespace vr_data;
    if (!(transport && dual_porosity)) return;
    if (!por_variable && porim_variable)
        input_error(
            "Porosity given by zone with immobile porosity given by element: not supported by "
            "dual-porosity transport.");
    // Copied before the immobile part is added; totalporositytoporosity needs the mobile values.
    por_mobile_copy = por;
    if (!por_variable) {
        for (std::int64_t z = por.lbound(); z <= por.ubound(); ++z) por(z) += static_cast<float>(porim(z));
    } else if (porim_variable) {
        for (int e = 1; e <= ne; ++e) por(e) += static_cast<float>(porim(e));
    } else {
        // Porosity is per element here but the immobile part per zone, so iprop picks the zone:
        // 0.25 in an element of a zone with 0.10 becomes 0.35.
        for (int e = 1; e <= ne; ++e) por(e) += static_cast<float>(porim(iprop(e)));
    }
}

// velmora_pass calls this after the flow phase and also when the density solution fails, so the
// total porosity does not carry over into transport or a repeated attempt.
void totalporositytoporosity() {
    using namespace vr_data;
    if (!(transport && dual_porosity)) return;
    // Back to the mobile porosity of this step, with whatever the step's updates made of it.
    if (por_mobile_copy.allocated() && por_mobile_copy.size() == por.size())
        for (std::int64_t z = por.lbound(); z <= por.ubound(); ++z)
            por(z) = por_mobile_copy(z - por.lbound() + por_mobile_copy.lbound());
}

}  // namespace tnw
