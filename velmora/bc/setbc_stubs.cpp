// Placeholders of the flow boundary-condition routines until they are built.
#include "velmora/bc/bc_data.h"
#include "velmora/bc/setbc.h"
#include "tnwcommon/error/error.h"

namespace tnw {

void setbc() {
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc)
        if (bc_data::bc_equation(ibc) == 1) fatalerror("setbc: not available in this build.");
}

void assign_seepage() { fatalerror("assign_seepage: not available in this build."); }

void assign_seepagenode() { fatalerror("assign_seepagenode: not available in this build."); }

void hydrostatic_flow_bc() { fatalerror("hydrostatic_flow_bc: not available in this build."); }

void constrained_specified_flux(int) { fatalerror("constrained_specified_flux: not available in this build."); }

}  // namespace tnw
