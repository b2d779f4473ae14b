// The one match of a step end with a requested time, used by the time loop and by every writer that
// keeps output times of its own (head snapshots, particle traces).
#pragma once

namespace tnw {

// Whether two times are the same but for the rounding of their decimal input or of the sums that
// reach them.
bool same_time(double a, double b);
// Whether a step that ends at t_end meets the output time t_out: within half the smallest step,
// or the same time but for rounding (a fixed-step run has no smallest step to compare with).
bool meets_output_time(double t_end, double t_out);

}  // namespace tnw
