// The flow solution interpreter as the time loop drives it: the interface model of each step, the
// analyses that read it, and the restart hooks of the mixing-cell analysis.
#include "velmora/control/flow_solution_interpreter_mod.h"

#include <string_view>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::flow_solution_interpreter_mod {

namespace vd = vr_data;

using tnw_routines::say;

void flow_solution_interpreter_main() {
    interface_flow_model();
    flow_model_interpreter();
    ++flow_solution_interpreter_iter;
}

void interface_flow_model() {
    auto& model = interface_flow_model_mod::model;
    const int n = flow_solution_interpreter_iter;
    if (n > 1 && vd::gopredefinedflow) {
        tnw_routines::set_model_time_tnw(model);
        return;
    }
    for (int unit : {rt::stdout_unit, vd::ilst}) {
        rt::write_line(unit, "");
        rt::write_list(unit, "Getting model details through interface");
    }
    flow_solution_interpreter_active = true;
    if (n == 1) {
        say("...Getting model details");
        tnw_routines::get_model_details_tnw(model);
        // The details hold every connection: packed rows take the fluxes of the first pass as
        // those of the later ones, with atomic additions instead of a critical section.
        model.shrinktofit();
    }
    tnw_routines::set_model_time_tnw(model);
    say("...Getting model fluxes");
    tnw_routines::get_model_fluxes_tnw(model);
    say("...Checking fluid mass balance errors");
    tnw_routines::check_model_fluid_balance_tnw(model);
    flow_solution_interpreter_active = false;
}

void flow_model_interpreter() {
    say("Invoking model interpreter");
    trackwateragemod::trackwateragedriver();
    trackwaterageoutputmod::trackwaterageoutputdriver();
    runhmc();
}

void runhmc() {
    if (!use_hmc || vd::solution_failed) return;
    if (hmciter == 1) {
        say("Starting HMC analysis");
        say("...Initialising");
        hmc.initialise_hmc(rt::padded(vd::prefix, 300), vd::iphmc);
        say("...Beginning HMC main routine");
    }
    hmc.hmc_main(hmciter);
    ++hmciter;
}

void flowinterpreterwriterestart(int unit) {
    if (use_hmc) hmc.writerestartdata(unit);
}

void flowinterpreterreadrestart(int unit) {
    if (use_hmc) hmc.readrestartdata(unit);
}

}  // namespace tnw::flow_solution_interpreter_mod
