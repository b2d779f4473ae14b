// The ion-interaction brine density model.
#include "velmora/chemistry/brine_density_stubs.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void vopo(double, double, double, double, double, double, double, double, int, double&) {
    fatalerror("vopo: not available in this build.");
}

}  // namespace tnw
