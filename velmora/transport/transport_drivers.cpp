// The transport drivers of the time loop and the transport services of the end of a step.
#include "velmora/transport/transport_drivers.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/switches.h"
#include "velmora/model/vr_data/transport.h"

namespace tnw {

void driver_transport() { fatalerror("driver_transport: not available in this build."); }
void driver_transport_nonlinear() { fatalerror("driver_transport_nonlinear: not available in this build."); }

// Can be called in any run: unless both transport and dual_porosity are on, it returns without
// touching anything. Only with both set does the call end the run.
void porositytototalporosity() {
    if (!(vr_data::transport && vr_data::dual_porosity)) return;
    fatalerror("porositytototalporosity: not available in this build.");
}

// Keeps the same guard as porositytototalporosity, so the pair stays harmless to call in runs
// without transport or without dual porosity.
void totalporositytoporosity() {
    if (!(vr_data::transport && vr_data::dual_porosity)) return;
    fatalerror("totalporositytoporosity: not available in this build.");
}

void mass_balance_trans_all() { fatalerror("mass_balance_trans_all: not available in this build."); }
void compute_statistical_plume_props(int, double) {
    fatalerror("compute_statistical_plume_props: not available in this build.");
}

}  // namespace tnw
