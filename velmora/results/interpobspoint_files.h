// The time-series files of the interpolated observation points: per point one flow file and, in a
// transport run, one concentration file per mobile species.
#pragma once

namespace tnw {

// Opens the flow file of every point and stores its unit in the point's record.
void initinterpobspointflow();
// Opens the concentration file of every point and mobile species and stores the units in the
// point's record, one per species.
void initinterpobspointtrans();

}  // namespace tnw

namespace tnw::openfilesmod {

// Stops with an input error naming the point when an interpolated point shares its name with an
// observation well or with an earlier point: both would open and write the same file.
void checkinterpobspointnames();

}  // namespace tnw::openfilesmod
