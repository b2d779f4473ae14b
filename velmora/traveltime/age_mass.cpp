// Placeholders of the age-mass control and of the third-type age terms of 2-D faces.
#include "velmora/traveltime/age_mass.h"

#include "tnwcommon/error/error.h"

namespace tnw {

void age_mass_control(int, int) { fatalerror("age_mass_control: not available in this build."); }
void fract_hbc3(int, int) { fatalerror("fract_hbc3: not available in this build."); }

}  // namespace tnw
