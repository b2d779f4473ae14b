#include "velmora/output/openfiles_stubs.h"

#include "tnwcommon/error/error.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace tnw::nodalmassstoragemod {

void NodalMassStorage::openoutputfiles() {
    fatalerror("nodalmassstoragemod::openoutputfiles: not available in this build.");
}

}  // namespace tnw::nodalmassstoragemod
