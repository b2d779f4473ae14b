/*
 * Stops the run through fatalerror; no initialisation step is carried out.
 */
#include "velmora/model/initialize_program.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void initialize_program() { fatalerror("initialize_program: not available in this build."); }

}  // namespace tnw
