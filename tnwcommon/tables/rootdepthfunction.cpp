// Root (or soil-evaporation) density against relative depth u = z / L as the polynomial
// (k + 1)(1 - u)^k of order k = 0..3, which integrates to 1 over [0, 1].
#include "tnwcommon/tables/rootdepthfunction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"

namespace tnw::rootdepthfunctionmod {

void RootDepthFunction::init(int k) {
    *this = RootDepthFunction{};
    if (k < 0 || k > 3) input_error("RootDepthFunction: expected order between 0 and 3");
    order = k;
}

double RootDepthFunction::getvalue(double z, double l) const {
    if (l <= 0.0 || z < 0.0 || z > l) return 0.0;
    if (order < 0 || order > 3) return 0.0;
    const double u = z / l;
    return (order + 1) * std::pow(1.0 - u, order);
}

// Uses the antiderivative -(1 - u)^(k + 1), so order 2 from 0 to l/2 gives 1 - 0.125 = 0.875. The
// depths may come in either order.
double RootDepthFunction::area(double z1, double z2, double l) const {
    if (l <= 0.0) return 0.0;
    double lo = std::min(z1, z2) / l;
    double hi = std::max(z1, z2) / l;
    // Must precede the clamping: an interval from 1.2 to 1.5 would otherwise become 1.2 to 1 and
    // give -0.2 for order 0.
    if (lo == hi || lo >= 1.0 || hi <= 0.0) return 0.0;
    lo = std::max(lo, 0.0);
    hi = std::min(hi, 1.0);
    if (order == 0) return hi - lo;
    if (order < 1 || order > 3) return 0.0;
    return std::pow(1.0 - lo, order + 1) - std::pow(1.0 - hi, order + 1);
}

void RootDepthFunction::serialize(int unit) const {
    using namespace serialrecords;
    const FileForm form = formof(unit);
    if (form == FileForm::undefined)
        input_error("RootDepthFunction: serialize failed: unassociated file unit");
    // The order is the whole record, written as 32 bits; deserialize reads the same width.
    write_record(unit, form, static_cast<std::int32_t>(order));
}

void RootDepthFunction::deserialize(int unit) {
    using namespace serialrecords;
    const FileForm form = formof(unit);
    if (form == FileForm::undefined)
        input_error("RootDepthFunction: deserialize failed: unassociated file unit");
    std::int32_t k = 0;
    read_record(unit, form, k);
    order = k;
}

}  // namespace tnw::rootdepthfunctionmod
