/*
 * Raises a fatal error for each set-up step of a mine plan. The plan is neither read nor changed,
 * so a plan with features fails at the first call in the order, minefeatureolfelems.
 */
#include "velmora/update/mining_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void minefeatureolfelems(mineplanbasemod::MinePlanBaseType&) { fatalerror("minefeatureolfelems: not available in this build."); }
void minefeatureboundarynodes(mineplanbasemod::MinePlanBaseType&) {
    fatalerror("minefeatureboundarynodes: not available in this build.");
}
void setdefaultexcavatehk(mineplanbasemod::MinePlanBaseType&) { fatalerror("setdefaultexcavatehk: not available in this build."); }
void initmineadvstate(mineplanbasemod::MinePlanBaseType&) { fatalerror("initmineadvstate: not available in this build."); }

}  // namespace tnw
