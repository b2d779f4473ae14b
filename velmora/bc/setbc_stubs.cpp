// Placeholders of flow condition routines that wait for routines of the flow discretisation, and
// of the potential evapotranspiration condition: each stops the run naming itself when reached.
#include "tnwcommon/error/error.h"
#include "velmora/bc/potentialet.h"
#include "velmora/bc/reservoirbc.h"
#include "velmora/bc/seepage.h"
#include "velmora/bc/surfaceoutflow.h"

namespace tnw {

void backcalc_seepage() { fatalerror("backcalc_seepage: not available in this build."); }
void backcalc_seepagenode() { fatalerror("backcalc_seepagenode: not available in this build."); }
void setbc_criticaldepth(int) { fatalerror("setbc_criticaldepth: not available in this build."); }
void setbc_zerodepthgradient(int) { fatalerror("setbc_zerodepthgradient: not available in this build."); }
void setbc_criticaldepthchan(int) { fatalerror("setbc_criticaldepthchan: not available in this build."); }
void fbalbc_criticaldepth(int, double&) { fatalerror("fbalbc_criticaldepth: not available in this build."); }
void fbalbc_zerodepthgradient(int, double&) { fatalerror("fbalbc_zerodepthgradient: not available in this build."); }
void fbalbc_criticaldepthchan(int, int, double&) {
    fatalerror("fbalbc_criticaldepthchan: not available in this build.");
}
double criticaldepthchanflux(int, int, int, bool, double*) {
    fatalerror("criticaldepthchanflux: not available in this build.");
    return 0.0;
}
void setbc_potentialet(int, int) { fatalerror("setbc_potentialet: not available in this build."); }
void setbc_reservoirspillway(int) { fatalerror("setbc_reservoirspillway: not available in this build."); }
void fbalbc_reservoirspillway(int, double&, double&) {
    fatalerror("fbalbc_reservoirspillway: not available in this build.");
}
void reservoirspillwayinflow(int, int, double&, double&) {
    fatalerror("reservoirspillwayinflow: not available in this build.");
}

}  // namespace tnw
