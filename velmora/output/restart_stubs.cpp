/*
 * Lets a run with restart index below 2 pass and raises a fatal error otherwise.
 */
#include "velmora/output/restart_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw::restartmod {

void readrestartstate(int index) {
    if (index < 2) return;
    fatalerror("restartmod::readrestartstate: not available in this build.");
}

}  // namespace tnw::restartmod
