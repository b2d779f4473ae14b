// Scaling of sorption by the concentration of a controlling species, and the check of its tables.
#include "velmora/transport/kd_scaling.h"

#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

double kd_scale_at(int isp, double c) {
    using namespace vr_data;
    const int m = nkdsc(isp);
    if (c <= kd_scaling_c(isp, 1)) return kd_scale(isp, 1);
    if (c >= kd_scaling_c(isp, m)) return kd_scale(isp, m);
    // The set-up check makes the concentrations increase; at an interior table point the later of
    // the two enclosing segments gives the value.
    double s = 0.0;
    for (int k = 1; k < m; ++k) {
        const double c0 = kd_scaling_c(isp, k), c1 = kd_scaling_c(isp, k + 1);
        if (c0 <= c && c <= c1)
            s = kd_scale(isp, k) + (kd_scale(isp, k + 1) - kd_scale(isp, k)) * (c - c0) / (c1 - c0);
    }
    return s;
}

void kd_scaling_by_c(int isp, int n, const int* u, double& s_new, double& s_old) {
    using namespace vr_data;
    s_new = 1.0;
    s_old = 1.0;
    // The tables belong to the mobile species; an immobile one is never scaled.
    if (max_nkdsc == 0 || isp > nspeciesmob || nkdsc(isp) == 0 || kd_scaling_species(isp) == 0) return;
    const int base = (kd_scaling_species(isp) - 1) * nunk;
    double cn = 0.0, co = 0.0;
    for (int i = 0; i < n; ++i) {
        cn += cnew(base + u[i]);
        co += cold(base + u[i]);
    }
    s_new = kd_scale_at(isp, cn / n);
    s_old = kd_scale_at(isp, co / n);
}

void check_kd_scaling_tables() {
    using namespace vr_data;
    if (max_nkdsc == 0) return;
    // One table per mobile species, as the model file holds them.
    for (int i = 1; i <= nspeciesmob; ++i) {
        const int m = nkdsc(i);
        if (m == 0) continue;
        const std::string who =
            "Kd scaling of species " + std::to_string(i) + " (" + rt::rtrim(spname(i)) + ")";
        const int g = kd_scaling_species(i);
        if (g < 0 || g > nsptot)
            input_error(who + ": controlling species " + std::to_string(g) + " is outside 0.." +
                        std::to_string(nsptot) + ".");
        for (int j = 2; j <= m; ++j)
            if (!(kd_scaling_c(i, j) > kd_scaling_c(i, j - 1)))
                input_error(
                    who + ": concentration " + std::to_string(j) +
                    " of the table does not exceed the one before it; the concentrations must increase.");
    }
}

}  // namespace tnw
