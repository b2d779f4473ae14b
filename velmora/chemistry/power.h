// The guarded real power of the property laws and of the relative permeability.
#pragma once

namespace tnw {

// x^y with magnitudes below 1e-15 counted as zero (0^0 = 1, 0^y = 0 otherwise, negative y
// included); a negative base takes |x|^y, negated unless fmod(y, 2) is exactly 0. Keeps no state.
double power(double x, double y);

}  // namespace tnw
