// Placeholders of the reservoir with spillway and of the potential evapotranspiration condition:
// each stops the run naming itself when reached.
#include "tnwcommon/error/error.h"
#include "velmora/bc/potentialet.h"
#include "velmora/bc/reservoirbc.h"

namespace tnw {

void setbc_potentialet(int, int) { fatalerror("setbc_potentialet: not available in this build."); }
void setbc_reservoirspillway(int) { fatalerror("setbc_reservoirspillway: not available in this build."); }
void fbalbc_reservoirspillway(int, double&, double&) {
    fatalerror("fbalbc_reservoirspillway: not available in this build.");
}
void reservoirspillwayinflow(int, int, double&, double&) {
    fatalerror("reservoirspillwayinflow: not available in this build.");
}

}  // namespace tnw
