// Placeholder of the potential evapotranspiration condition, applied with the evapotranspiration
// model: it stops the run naming itself when reached.
#include "tnwcommon/error/error.h"
#include "velmora/bc/potentialet.h"

namespace tnw {

void setbc_potentialet(int, int) { fatalerror("setbc_potentialet: not available in this build."); }
void fbalbc_potentialet(int, int, double&) { fatalerror("fbalbc_potentialet: not available in this build."); }

}  // namespace tnw
