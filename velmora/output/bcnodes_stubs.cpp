// Placeholders of the boundary-node bookkeeping of the age analyses until it is built: this build
// keeps no in/out node lists, so recording a node does nothing; the age boundary of a model with an
// age species stops the run.
#include "velmora/output/bcnodes_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void ident_inout_nodes(int, double) {}

void ident_age_ic_bc(int isp, int, double) {
    if (isp > 0) fatalerror("ident_age_ic_bc: not available in this build.");
}

}  // namespace tnw
