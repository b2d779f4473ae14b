// Placeholder of the boundary fluxes of tracked areas until they are built.
#include "tnwcommon/error/error.h"
#include "velmora/output/polygontrackingmod.h"

namespace tnw::polygontrackingmod {

void polygontrackingbc(int, int, double flux) {
    if (flux != 0.0) fatalerror("polygontrackingmod::polygontrackingbc: not available in this build.");
}

}  // namespace tnw::polygontrackingmod
