// The last stage of the travel-time bookkeeping of a balance: the in/out node lists compacted to
// the step's recordings and, on demand, the zero-age nodes turned into one first-type transport
// zone of the age species, reported in the listing file.
#pragma once

namespace tnw {

// Runs while the age initialisation is pending; sets vr_data::age_init when it is done.
void traveltime_lists_after_balance();

}  // namespace tnw
