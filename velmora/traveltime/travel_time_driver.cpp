// The travel-time and life-expectancy analysis as the time loop drives it.
#include "velmora/traveltime/travel_time_driver.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void travel_time_driver(int, int) { fatalerror("travel_time_driver: not available in this build."); }

}  // namespace tnw
