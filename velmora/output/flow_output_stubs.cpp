/*
 * Ends the run with a fatal error when steady-flow bookkeeping is requested.
 */
#include "velmora/output/flow_output_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void ss_flow_book_keep() { fatalerror("ss_flow_book_keep: not available in this build."); }

}  // namespace tnw
