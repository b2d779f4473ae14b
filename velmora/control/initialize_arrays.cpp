// The initial-state builder: every array derived from the model files before the first step.
#include "velmora/control/initialize_arrays.h"

#include "velmora/bc/bcsets.h"
#include "velmora/flow/block_influence_coefficients.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/setup/coupling_tables.h"
#include "velmora/setup/domain_working_arrays.h"
#include "velmora/setup/initial_heads.h"
#include "velmora/setup/initial_saturations.h"
#include "velmora/setup/initial_thermal_state.h"
#include "velmora/setup/nodal_volumes.h"
#include "velmora/setup/node_flags.h"
#include "velmora/setup/thin_elements.h"
#include "velmora/setup/transport_link_arrays.h"
#include "velmora/setup/uniform_head_state.h"
#include "velmora/solver/precondmod.h"
#include "velmora/transport/control_volume_couplings.h"
#include "velmora/transport/transport_bc_values.h"
#include "velmora/transport/transport_coefficients.h"

namespace tnw {

namespace vd = vr_data;

void set_output_counters() {
    const bool restarted = vd::restart_sim >= 2;
    const int head = restarted ? vd::re_iphead : 0;
    const int conc = restarted ? vd::re_ipconc : 0;
    for (int* c : outputcounters()) *c = head;
    if (vd::ipconc.allocated()) vd::ipconc.fill(conc);
    if (vd::ipchem.allocated()) vd::ipchem.fill(conc);
}

void initialize_arrays() {
    // Flags of the unknowns.
    mark_fracture_nodes();
    mark_well_nodes();
    mark_overland_nodes();
    seed_impermeable_matrix();
    mark_inactive_nodes();
    // Working arrays of the line and surface domains.
    allocate_line_domain_arrays();
    allocate_element_water_volumes();
    allocate_overland_flow_rates();
    set_all_activenodes();
    set_output_counters();

    // Element tables, the pattern of the global system and the constant influence coefficients,
    // each exactly once: the finite-element variants scale their tables in place.
    tetrahedra_setup();
    coupling_tables();
    precondmod::setup_iaja();
    if (vd::finite_diff) {
        coeffd();
        if (vd::transport) coeffd_trans();
    } else {
        coeffe();
        if (vd::transport) coeffe_trans();
        warn_thin_elements();
    }
    warn_control_volume_couplings();

    // Initial heads: the datum, the switching zones, the conversion and the current state.
    set_elevations();
    set_switching_zones();
    convert_initial_heads();
    copy_initial_heads();

    initial_seepage_activity();
    initial_seepagenode_activity();
    initial_saturations();

    initial_temperature();
    initial_density_equilibrium();
    silica_setup();
    initial_silica_equilibrium();

    zone_bulk_heat_capacity();
    initial_state_from_uniform_head();

    random_number_arrays();
    wall_concentrations();
    boundary_condition_links();
    influence_coefficient_arrays();
    transport_bc_balance_array();
    // The transport boundary input is checked once, before the first step needs it.
    if (vd::transport) check_transport_bc_input();
    // The weights of the conditions need the nodal volumes. The counter work array of the silica
    // set-up is local to it and already released.
    compute_nodal_volumes();
    updatebcuniformcvweights();
}

}  // namespace tnw
