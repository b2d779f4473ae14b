// Node-by-node check of the subsurface balance before a Newton convergence is accepted: the
// residual of each porous-medium, cut-off-wall and dual unknown against the water reaching it.
#include "velmora/flow/nodal_flow_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmora/bc/seepage.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// The supply is compared with itself plus the residual, so the result is relative. Supply 10 with
// residual 0.1 gives |1 - 10 / 10.1|, about 0.0099, and with residual -0.1 about 0.0101. No supply
// but a nonzero residual gives 1.
double n_flow_error(double supply, double residual) {
    const double den = residual + supply;
    if (supply == 0.0 && den == 0.0) return 0.0;
    return std::fabs(1.0 - supply / den);
}

void backcalc_1d_flux() {}

// Adds onto n_flow_pos without clearing it, so the caller zeroes the array and raises the balance
// flags first, as compute_n_flow_error does. The processing codes select each assembly pass and
// keep their last value on return.
void compute_n_flow_pos() {
    using namespace vr_data;
    if (dual_continuum) flexch_flux.fill(0.0);
    processing_3d = 1;
    global_assembly_3d();
    if (!impmat && dual_continuum) {
        processing_3d = 3;
        global_assembly_3d();
    }
    if (fractures) {
        processing_2d = 2;
        global_assembly_2d();
    }
    if (overland_flow) {
        processing_2d = 4;
        global_assembly_2d();
    }
    const std::pair<bool, int> lines[] = {{wellsexist, 6}, {tilesexist, 7}, {channelsexist, 5}};
    for (const auto& [present, code] : lines) {
        if (!present) continue;
        processing_1d = code;
        global_assembly_1d();
        backcalc_1d_flux();
    }
    if (existbc_seepage) backcalc_seepage();
    if (existbc_seepagenode) backcalc_seepagenode();
    // What a dual node gains its linked porous-medium node loses, so the exchange leaves the total
    // over both unchanged.
    if (dual_continuum) {
        for (int d = 1; d <= nndual; ++d) {
            n_flow_pos(nn + d) += flexch_flux(d);
            n_flow_pos(link_d2pm(d)) -= flexch_flux(d);
        }
    }
    const std::pair<bool, rt::Array<double>*> fluxes[] = {{existbc_flux, &qbc_flux},
                                                          {existbc_potentialet, &qbc_potentialet},
                                                          {existbc_snowmelt, &qbc_snowmelt},
                                                          {existbc_fluidtransfer, &qbc_fluidtransfer},
                                                          {existbc_rainsnowmelt, &qbc_rainsnowmelt}};
    for (const auto& [present, q] : fluxes) {
        if (!present) continue;
        for (int i = 1; i <= nunk; ++i) {
            // Only inflow counts as supply: an entry of 2 adds 2, an entry of -2 adds nothing.
            if ((*q)(i) > 0.0) n_flow_pos(i) += (*q)(i);
        }
    }
    for (int k = 1; k <= n_riv; ++k) {
        // A river head of 12 over a node head of 10 with constant 0.5 supplies 1; a node head
        // above the river's gives a negative q, which is skipped.
        const double q = (head_river(k) - hnew(j_river(k))) * river_constant(k);
        if (q > 0.0) n_flow_pos(j_river(k)) += q;
    }
}

void compute_n_flow_error(bool& ok) {
    using namespace vr_data;
    ok = true;
    n_vol.fill(0.0);
    n_flow_pos.fill(0.0);
    do_n_flow_check = true;
    do_mass_balance = true;
    compute_n_flow_pos();
    do_n_flow_check = false;
    do_mass_balance = false;
    if (impmat) return;
    // Nodal errors are never negative, so this start value survives only when no node is examined.
    double err = std::numeric_limits<double>::lowest();
    const bool per_density = density && oberbeck_boussinesq != 1;
    auto pm_error = [&](int i, double a) {
        const double p = n_flow_pos(i);
        if (per_density) return n_flow_error(p / rho + a, gb(i) / rho);
        return n_flow_error(a + p, gb(i));
    };
    // The water held at the old time counts as supply, spread over the step: volume 2 at
    // saturation 0.5 with delta 10 adds 0.1.
    for (int i = pm_s; i <= pm_e; ++i) err = std::max(err, pm_error(i, n_vol(i) * satpm_nod_old(i) / delta));
    for (int i = wallnodestartpm; i <= wallnodeendpm && numwallnodepm > 0; ++i) {
        // A wall node borrows the volume of its linked node but keeps its own old saturation.
        const int c = linkwallnodepm(i - wallnodestartpm + 1);
        err = std::max(err, pm_error(i, n_vol(c) * satpm_nod_old(i) / delta));
    }
    for (int i = dual_s; i <= dual_e && nndual > 0; ++i) {
        // Dual unknowns are numbered after the first nn, while satpmd_nod_old starts at 1, hence
        // the shift for that array alone.
        const double a = n_vol(i) * satpmd_nod_old(i - nn) / delta;
        err = std::max(err, n_flow_error(a + n_flow_pos(i), gb(i)));
    }
    ok = err <= n_flow_check_tol;
}

}  // namespace tnw
