// The starting nodal redox capacity of every mobile species.
#include "velmora/transport/initial_redox_capacity.h"

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/nodal_volumes.h"

namespace tnw {

void compute_initial_nodal_redox_capacity() {
    using namespace vr_data;
    redox_capacity_nodal.fill(0.0);
    // On the tetrahedral split of a block or prism mesh each element's pore volume reaches the nodes
    // through its tetrahedra (intet), as the nodal pore volumes do; the capacity, by zone or by
    // element, is the element's.
    const int per_split = tetra && !tetramesh ? (nln == 8 ? 6 : nln == 6 ? 3 : 0) : 0;
    for (int isp = 1; isp <= nspeciesmob; ++isp) {
        const int base = (isp - 1) * nunk;
        for (int e = 1; e <= ne; ++e) {
            const double capacity = redox_capacity(isp, redox_capacity_variable ? e : iprop(e));
            if (per_split == 0) {
                const double share = capacity * elemental_3d_volume_voids(e) / nln;
                for (int i = 1; i <= nln; ++i) redox_capacity_nodal(base + in(i, e)) += share;
                continue;
            }
            const double v = elemental_3d_volume(e);
            if (!(v > 0.0)) continue;
            const double per_volume = capacity * elemental_3d_volume_voids(e) / v;
            for (int t = per_split * (e - 1) + 1; t <= per_split * e; ++t) {
                const double share =
                    per_volume * tetra_volume(intet(1, t), intet(2, t), intet(3, t), intet(4, t)) / 4.0;
                for (int i = 1; i <= 4; ++i) redox_capacity_nodal(base + intet(i, t)) += share;
            }
        }
        // A node no element touches has no pore volume and keeps 0.
        for (int n = 1; n <= nn; ++n) {
            const double voids = nodal_3d_volume_voids(n);
            redox_capacity_nodal(base + n) = voids > 0.0 ? redox_capacity_nodal(base + n) / voids : 0.0;
        }
    }
    redox_capacity_nodal_old = redox_capacity_nodal;
}

}  // namespace tnw
