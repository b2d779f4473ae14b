// The per-step initialisation of transport.
#include "velmora/transport/init_arrays_trans.h"

#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/transport.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/transport_coefficient_functions.h"
#include "velmora/transport/transport_services.h"
#include "velmora/traveltime/age_mass.h"

namespace tnw {

namespace {

// Which species this pass solves (a density iteration splits them by its state).
void species_to_solve() {
    using namespace vr_data;
    // Decides per mobile species and also handles a held temperature, so do_solve_trans is
    // rewritten in full at every call.
    for (int s = 1; s <= nspeciesmob; ++s) {
        bool f = true;
        if (density) {
            const bool fluid = is_temperature(s) != 0 || affects_fluid_props(s) != 0;
            // With irelconc set, every species takes part in each density pass and none is left
            // once the loop has converged.
            if (irelconc != 0) {
                f = !density_converged;
            } else {
                // Otherwise the species that change the fluid are solved inside the loop and the
                // rest once after it: a tracer gets false while density_converged is false and
                // true afterwards, temperature the reverse.
                f = density_converged ? !fluid : fluid;
            }
            // Overrides both choices above: the age species waits for the converged density field,
            // and the others run only inside the loop.
            if (capture_zone || mean_age || travel_time) f = density_converged ? s == age_isp : s != age_isp;
            if (lockedtds && s == 1 && !lockedtdsdosolve) f = false;
        }
        do_solve_trans(s) = f ? 1 : 0;
        // A temperature held at its background is not solved, yet its slice of cnew must still
        // hold values. With itemperature 2 and nunk 1000 the entries 1001 to 2000 are filled.
        if (is_temperature(s) != 0 && use_background_temperature) {
            do_solve_trans(s) = 0;
            const std::int64_t offset = static_cast<std::int64_t>(itemperature - 1) * nunk;
            for (int i = 1; i <= nunk; ++i) cnew(offset + i) = background_temperature;
        }
    }
}

}  // namespace

void clear_initial_masses(int s) {
    using namespace vr_data;
    // Arrays of features that are switched off are not allocated, hence the test before each
    // write.
    for (auto* a : {&massipm, &massidual, &misorbed, &massif, &massio, &misorbedf, &misorbedo, &mitchan,
                    &mitile, &mitwell, &midp, &massi_solidpm, &massi_soliddual})
        if (a->allocated()) (*a)(s) = 0.0;
}

namespace {

void first_step() {
    using namespace vr_data;
    if (travel_time_pdf && !imass_done) {
        // The last pass of the sequence normalises the input of every pass and writes the summary.
        if (!impmat) {
            // The flag stays true while a later pass still follows. With nfe 0 and nolfe 40 it is
            // true here and false in the last block; with both 0 it is already false here.
            mass_fract_notdone = nfe != 0 || nolfe != 0;
            age_mass_control(3, age_isp);
        }
        if (nfe != 0) {
            mass_fract_notdone = nolfe != 0;
            age_mass_control(2, age_isp);
        }
        if (nolfe != 0) {
            mass_fract_notdone = false;
            age_mass_control(22, age_isp);
        }
        // Latches the block, because a density loop can enter first_step several times within the
        // first time step.
        imass_done = true;
    }
    if (!reactive_transport) specmob.fill(1);
    // This also wipes the dissolution marks that init_arrays_trans set just before the call; the
    // species loop below puts them back.
    nodtyp_t.fill(0);
    for (int s = 1; s <= nspeciesmob; ++s) {
        // A species left out of this pass keeps the masses it has booked so far.
        if (do_solve_trans(s) == 0) continue;
        clear_initial_masses(s);
        // These two are not part of clear_initial_masses, so a caller that repeats an assembly
        // through that function does not reset them.
        for (auto* a : {&mass_solidpm, &mass_soliddual})
            if (a->allocated()) (*a)(s) = 0.0;
        if (dissolve) {
            for (int k = 1; k <= ndisnod; ++k) {
                const int n = immiscible_nd(k);
                dismsum(k, s) = 0.0;
                gb(n) = 0.0;
                nodtyp_t(n) = 1;
            }
        }
        if (nbc1tot > 0) {
            for (int j = 1; j <= nbc1_zones; ++j) {
                current_bc1_conc(j, s) = 0.0;
                // The flag is per zone while the concentration is per zone and species, so it is
                // cleared again for each solved species.
                zone_bc1_active(j) = 0;
            }
        }
        if (nbc2tot > 0) {
            for (int j = 1; j <= nbc2_zones; ++j) {
                current_bc2_rate(j, s) = 0.0;
                zone_bc2_active(j) = 0;
            }
        }
        if (nbc3tot > 0) {
            for (int j = 1; j <= nbc3_zones; ++j) {
                current_bc3_conc(j, s) = 0.0;
                zone_bc3_active(j) = 0;
            }
        }
    }
    if (simulate_redox_capacity) {
        // The pass code is left at 1, the porous medium. The call also fills the old copy of the
        // capacity, which reset_local_unknowns copies back right after first_step.
        processing_3d = 1;
        compute_initial_nodal_redox_capacity();
    }
}

// The local unknowns that the step recomputes start from their old values.
void reset_local_unknowns() {
    using namespace vr_data;
    // Without this a repeated solution of the same step would start from the previous iterate.
    // Slices lie nunk apart, but only their first nn entries are copied.
    for (int s = 1; s <= nspeciesmob; ++s) {
        const std::int64_t offset = static_cast<std::int64_t>(s - 1) * nunk;
        if (dual_porosity || isotope_fractionation)
            for (int i = 1; i <= nn; ++i) cimnew(offset + i) = cimold(offset + i);
        if (simulate_redox_capacity)
            for (int i = 1; i <= nn; ++i)
                redox_capacity_nodal(offset + i) = redox_capacity_nodal_old(offset + i);
        if (colloid_transport && is_colloid(s) != 0) {
            for (int i = 1; i <= nn; ++i) csolid(i, s) = csolid_old(i, s);
            if (dual_continuum)
                for (int i = 1; i <= nn; ++i) csolid_dual(i, s) = csolid_dual_old(i, s);
        }
    }
}

}  // namespace

void init_arrays_trans() {
    using namespace vr_data;
    // The time-dependent heat source of the step, before the threaded assembly reads the time.
    update_heat_source();
    // Must come before first_step, which reads do_solve_trans to choose the species it clears.
    species_to_solve();
    if (dissolve)
        for (int k = 1; k <= ndisnod; ++k) nodtyp_t(immiscible_nd(k)) = 1;
    if (first_timestep) first_step();
    reset_local_unknowns();
    if (reactive_transport) {
        // Formed in 64 bits: 30 species with 100 million unknowns give 3,000,000,000, beyond the
        // range of a 32-bit int.
        const std::int64_t m = static_cast<std::int64_t>(nspeciesmob) * nunk;
        for (std::int64_t i = 1; i <= m; ++i) {
            help(i) = 0.0;
            cexch(i) = 0.0;
        }
    }
    if (bateman) {
        bateman_bc();
    } else {
        for (int s = 1; s <= nspeciesmob; ++s) set_concentrations_transport_bc(s);
    }
    if (first_timestep && interactive_run) allocate_and_read_maptnw();
    if (bc3_needs_total_inflow) {
        // Zeroed at each call so that repeated passes do not accumulate. Conditions sharing a node
        // add up: inflows of 0.2 and 0.3 give 0.5.
        bc3_total_inflow.fill(0.0);
        for (int b = 1; b <= bc_data::nbc; ++b) {
            if (bc_data::bc_equation(b) != 1) continue;
            const bc_data::bcflowdata& f = bc_data::bc_flow(b);
            for (int k = 1; k <= f.size(); ++k) {
                const int n = f.node(k);
                if (n != 0) bc3_total_inflow(n) += f.inflow(k);
            }
        }
    }
}

}  // namespace tnw
