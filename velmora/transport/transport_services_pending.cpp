// Placeholders of the transport routines that other parts of the transport code provide; each
// one is removed when its routine lands.
#include "tnwcommon/error/error.h"
#include "velmora/transport/transport_services.h"

namespace tnw {

void assembly_element_2d_trans(int, int, int, const IVec8&, const IVec8&, Mat8&, Vec8&, Vec8&,
                               vr_data::transportelemparams&) {
    fatalerror("assembly_element_2d_trans: not available in this build.");
}

}  // namespace tnw
