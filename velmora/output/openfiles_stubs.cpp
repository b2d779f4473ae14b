#include "velmora/output/openfiles_stubs.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/fluidvolumemod.h"
#include "velmora/output/polygontrackingmod.h"
#include "velmora/transport/nodalmassstoragemod.h"

namespace tnw {

void et_detailed_massbalance() {
    if (vr_data::etdetailinfo) fatalerror("et_detailed_massbalance: not available in this build.");
}

}  // namespace tnw

namespace tnw::fluidvolumemod {

void openfluidvolumefiles() {
    if (nvol > 0) fatalerror("fluidvolumemod::openfluidvolumefiles: not available in this build.");
}

}  // namespace tnw::fluidvolumemod

namespace tnw::polygontrackingmod {

void openpolygontrackingfiles() {
    if (dopolygontracking) fatalerror("polygontrackingmod::openpolygontrackingfiles: not available in this build.");
}

}  // namespace tnw::polygontrackingmod

namespace tnw::nodalmassstoragemod {

void NodalMassStorage::openoutputfiles() {
    fatalerror("nodalmassstoragemod::openoutputfiles: not available in this build.");
}

}  // namespace tnw::nodalmassstoragemod
