// Hydrostatic initial heads: the given head of each vertical node column is put on its top node
// and the heads below follow from the weight of the fluid between neighbouring nodes, including
// the density excess of the dissolved species.
#include "velmora/setup/hydrostatic_heads.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

void collect_vertically_aligned_nodes(int node, int& count, int /*capacity*/, rt::Array<int>& list) {
    count = 1;
    list(1) = node;
    if (vd::nz < 2) return;
    const int c = vd::nn / vd::nz;
    for (int k = 1; k <= vd::nz - 1; ++k) {
        const std::int64_t next = node + static_cast<std::int64_t>(k) * c;
        if (next > vd::nn) continue;
        list(++count) = static_cast<int>(next);
    }
}

void initial_hydrostatic() {
    const int nn = vd::nn;
    const int nz = std::max(vd::nz, 1);
    // Each column must start in the first sheet and find its head there.
    if (nn % nz != 0 || vd::ci_hs.size() < nn / nz) {
        fatalerror("Hydrostatic initial heads need " + std::to_string(nz) +
                   " node sheets of equal size and " + "one head per column: nn = " + std::to_string(nn) +
                   ", columns given = " + std::to_string(vd::ci_hs.size()));
    }

    rt::Array<int> done;
    rt::Array<int> column;
    const int capacity = 2 * nz;
    int status = done.allocate(std::max(nn, 0));
    if (status == 0) status = column.allocate(capacity);
    check_alloc(status, "hydrostatic condition arrays");
    done.fill(0);
    column.fill(0);

    // A model without species has no concentration field: its fluid carries no density excess.
    const bool have_conc = vd::cold.allocated() && vd::cold.lbound() == 1 && vd::cold.size() >= nn;
    auto conc = [have_conc](int n) { return have_conc ? vd::cold(n) : 0.0; };

    for (int i = 1; i <= nn; ++i) {
        if (done(i) != 0) continue;
        int m = 0;
        collect_vertically_aligned_nodes(i, m, capacity, column);
        for (int j = 1; j <= m; ++j) done(column(j)) = 1;
        vd::hold(column(m)) = vd::ci_hs(i);
        for (int j = m - 1; j >= 1; --j) {
            const int lo = column(j), hi = column(j + 1);
            vd::hold(lo) = vd::hold(hi) + vd::gamdens * 0.5 * (vd::z(hi) - vd::z(lo)) * (conc(lo) + conc(hi));
        }
    }

    const char* line = " ** Initial condition modified for hydrostatic equilibrium";
    rt::write_list(rt::stdout_unit);
    rt::write_list(rt::stdout_unit, line);
    if (vd::ilst > 0) rt::write_list(vd::ilst, line);
}

}  // namespace tnw
