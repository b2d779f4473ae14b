// The match of a step end with a requested time: half the smallest step or a rounding.
#include "velmora/model/output_time_match.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

bool same_time(double a, double b) {
    // Times given as decimal fractions of a period (0.1 k T, say) are off their true values by a
    // few units of the last place, and a fixed-step run has no smallest step to compare with.
    const double rounding =
        64.0 * std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
    return std::abs(a - b) <= rounding;
}

bool meets_output_time(double t_end, double t_out) {
    return std::abs(t_end - t_out) <= vr_data::deltamin / 2.0 || same_time(t_end, t_out);
}

}  // namespace tnw
