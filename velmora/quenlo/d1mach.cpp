// Machine constants of IEEE double precision used by the solver package.
#include "velmora/quenlo/d1mach.h"

#include <limits>

#include "rt/format.h"
#include "rt/stop.h"
#include "rt/units.h"

namespace tnw {

double d1mach(int i) {
    switch (i) {
        case 1:
            return std::numeric_limits<double>::min();
        case 2:
            return std::numeric_limits<double>::max();
        case 3:
            return 0.5 * std::numeric_limits<double>::epsilon();
        case 4:
            return std::numeric_limits<double>::epsilon();
        case 5:
            return 0.3010299956639812;
        default:
            break;
    }
    rt::write_line(rt::stdout_unit, rt::fmt("(a,i10)", " D1MACH - I OUT OF BOUNDS", i));
    // A bad index is a fault of the program: the run ends as an error, not as a normal stop.
    rt::stop(1);
}

double dmach(int job) {
    // Halve until 1 + eps no longer differs from 1, then step back once: the machine epsilon.
    volatile double eps = 1.0;
    for (;;) {
        volatile double sum = 1.0 + eps;
        if (!(sum > 1.0)) break;
        eps = eps / 2.0;
    }
    eps = eps * 2.0;
    volatile double s = 1.0;
    for (;;) {
        volatile double next = s / 16.0;
        if (next == 0.0) break;
        s = next;
    }
    switch (job) {
        case 1:
            return eps;
        case 2:
            return 100.0 * s / eps;
        case 3:
            return eps / (100.0 * s);
        default:
            return 0.0;
    }
}

}  // namespace tnw
