/*
 * Checks the three given-flow switches: with none on it returns at once, otherwise it calls
 * fatalerror.
 */
#include "velmora/control/time_case_stubs.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

void modify_time_case() {
    using namespace vr_data;
    if (!specified_flow_field && !v_from_file_h && !v_from_file_hc) return;
    fatalerror("modify_time_case: not available in this build.");
}

}  // namespace tnw
