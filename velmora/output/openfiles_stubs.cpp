// Openers of other modules' files that the output-file opening calls: the built ones through
// their own headers; the nodal mass storage files (transport) stop the run naming themselves.
#include "velmora/output/openfiles_stubs.h"

#include "tnwcommon/error/error.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace tnw::nodalmassstoragemod {

void NodalMassStorage::openoutputfiles() {
    fatalerror("nodalmassstoragemod::openoutputfiles: not available in this build.");
}

}  // namespace tnw::nodalmassstoragemod
