/*
 * Defines the raster table and element flags that the friction records fill.
 */
#include "velmora/update/timevaryingfrictionfromtempraster.h"

namespace tnw::timevaryingfrictionfromtempraster {

timerastertablemod::TimeRasterTable table;
rt::Array<std::uint8_t> chosenelems;

}  // namespace tnw::timevaryingfrictionfromtempraster
