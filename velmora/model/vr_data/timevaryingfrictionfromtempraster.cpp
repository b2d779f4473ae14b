// Scaling of the overland friction where a temperature raster series shows freezing. Filled once
// from the general model file by its reader and read by the per-step friction computation; the
// rule is off while scalefactor is 1.
#include "velmora/model/vr_data/timevaryingfrictionfromtempraster.h"

namespace tnw::timevaryingfrictionfromtempraster {

timerastertablemod::TimeRasterTable table;
rt::Array<std::uint8_t> chosenelems;

}  // namespace tnw::timevaryingfrictionfromtempraster
