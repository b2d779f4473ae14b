// The flow into and out of each selected volume of the model during a converged step, by flow
// domain and, for the porous medium, optionally by node sheet or element layer.
#include "velmora/balance/fluid_entering_volume.h"

#include "velmora/balance/balance_rows.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

void fluid_entering_volume() {
    namespace vd = vr_data;
    using balancerows::put;
    if (vd::n_fvol < 1) return;
    // Material columns: 1 porous medium, 2 fractures, 3 dual continuum, 4 overland, 5 channels,
    // 6 wells, 7 tiles; the row lists the domains in the order of the file's header.
    const struct {
        int m;
        bool present;
    } domains[] = {{3, vd::dual_continuum}, {2, vd::fractures},  {4, vd::overland_flow},
                   {5, vd::channelsexist},  {6, vd::wellsexist}, {7, vd::tilesexist}};
    const int nmat = static_cast<int>(vd::fluid_slice_mat.size(2));
    for (int k = 1; k <= vd::n_fvol; ++k) {
        filebuffermod::FileBuffer& row = vd::slicefluxbuf(k);
        balancerows::begin(row, vd::sim_time);
        const int nl = vd::fvolbysheet(k) != 0 ? vd::nz : vd::fvolbylayer(k) != 0 ? vd::nz - 1 : 0;
        if (nl == 0) {
            put(row, vd::fluid_slice_mat(k, 1));
            put(row, vd::fluid_slice_mat_neg(k, 1));
        }
        for (int l = 1; l <= nl; ++l) {
            put(row, vd::fluid_slice_layer_pm(k, l));
            put(row, vd::fluid_slice_layer_pm_neg(k, l));
        }
        for (const auto& d : domains) {
            if (!d.present) continue;
            put(row, vd::fluid_slice_mat(k, d.m));
            put(row, vd::fluid_slice_mat_neg(k, d.m));
        }
        double total = 0.0;
        for (int m = 1; m <= nmat; ++m) total += vd::fluid_slice_mat(k, m);
        for (int m = 1; m <= nmat; ++m) total += vd::fluid_slice_mat_neg(k, m);
        put(row, total);
    }
}

}  // namespace tnw
