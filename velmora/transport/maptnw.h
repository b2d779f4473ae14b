// First-type transport values taken from another run: the weighted node mapping of each such zone
// and the mapped values of the partner's current data file.
#pragma once

namespace tnw {

// Reads the node mapping of every first-type zone that takes its values from another run, once.
void allocate_and_read_maptnw();
// Reads the zone's data file and fills vr_data::conctnw (allocated by the caller with at least the
// zone's node entries) with the mapped values.
void get_conc_tnw(int zone);

}  // namespace tnw
