// Detection of flat finite-element bricks at set-up and the warning that names the remedy.
#include "velmora/setup/thin_elements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tnwcommon/error/error.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

ThinBricks positive_sheet_couplings() {
    ThinBricks t;
    if (vd::nln != 8 || vd::tetra || vd::finite_diff) return t;
    for (int e = 1; e <= vd::ne; ++e) {
        const int kidx = vd::k_variable ? e : vd::iprop(e);
        if (kidx < 1 || kidx > vd::kxx.size()) continue;
        double dx = 0.0, dy = 0.0, dz = 0.0;
        elemdim(e, dx, dy, dz);
        if (!(dx > 0.0 && dy > 0.0 && dz > 0.0)) continue;
        // The element's conductance between local nodes i and j, as the element routine forms it.
        const double cx = 0.5 * vd::kxx(kidx) * dy * dz / dx, cy = 0.5 * vd::kyy(kidx) * dx * dz / dy,
                     cz = 0.5 * vd::kzz(kidx) * dx * dy / dz;
        const double scale = std::fabs(cx * vd::edxx(1, 1) + cy * vd::edyy(1, 1) + cz * vd::edzz(1, 1));
        bool positive = false;
        // Nodes 1..4 form the lower sheet; the upper sheet's couplings are the same.
        for (int i = 1; i <= 4 && !positive; ++i)
            for (int j = i + 1; j <= 4; ++j)
                if (cx * vd::edxx(i, j) + cy * vd::edyy(i, j) + cz * vd::edzz(i, j) > 1.0e-12 * scale) {
                    positive = true;
                    break;
                }
        if (!positive) continue;
        ++t.count;
        t.aspect = std::max(t.aspect, std::max({dx, dy, dz}) / std::min({dx, dy, dz}));
    }
    return t;
}

void warn_thin_elements() {
    if (!vd::upstream) return;
    const ThinBricks t = positive_sheet_couplings();
    if (t.count == 0) return;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.4g", t.aspect);
    warningmsg(std::to_string(t.count) +
               " finite-element bricks couple the nodes of a node sheet through positive off-diagonal "
               "entries (largest aspect ratio " + ratio +
               "). With upstream weighting of the relative permeability the Newton iteration can stop "
               "with a fatally small diagonal in the preconditioner. The control-volume (finite-difference) "
               "form of the elements avoids this.");
}

}  // namespace tnw
