// Hydrostatic lists: columns of porous-medium nodes held at the head of a static fluid column.
// Constrained specified flux: nodes of specified-flux faces whose head may not exceed a limit; a
// step whose solution exceeds one is redone with the offending nodes held at their limits.
#include "velmora/bc/heldlists.h"

#include "velmora/bc/bcrows.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

void hydrostatic_flow_bc() {
    using namespace vr_data;
    // The pressure head of a hydraulic head h at node n (the unknown of a porous-medium node).
    auto holdlist = [](int n, double h) {
        ic(n) = 1;
        bcrows::hold(n, bcrows::penalty_head, h, h - elev(n));
    };
    for (int i = 1; i <= nhs; ++i) {
        const int m = nvnod(i);
        if (m < 1) continue;
        // Walk the list from its top node down with the hydraulic head of each node.
        double hprev = hs_bc(i);
        holdlist(vnodlst(i, m), hprev);
        for (int k = m - 1; k >= 1; --k) {
            const int n = vnodlst(i, k);
            const int np = vnodlst(i, k + 1);
            const double c = cold.allocated() && gamdens != 0.0 ? 0.5 * (cold(n) + cold(np)) : 0.0;
            const double h = hprev + gamdens * c * (z(np) - z(n));
            holdlist(n, h);
            hprev = h;
        }
    }
}

namespace {

// Constraint of node j of face f at sim_time in panel k, interpolated in time when asked.
double constraint(int f, int k, int j) {
    using namespace vr_data;
    double c = fflux_constr(f, k, j);
    if (interpolate_constraint) {
        const double ton = ton_ffch(f, k), toff = toff_ffch(f, k);
        const double cnext = k < npanel_ffch(f) ? fflux_constr(f, k + 1, j) : c;
        if (toff != ton) c += (sim_time - ton) / (toff - ton) * (cnext - c);
    }
    return c;
}

// First panel of face f covering sim_time whose flag is set for node j; 0 when none.
int checkedpanel(int f, int j) {
    using namespace vr_data;
    for (int k = 1; k <= npanel_ffch(f); ++k)
        if (ton_ffch(f, k) <= sim_time && sim_time <= toff_ffch(f, k) && fflux_constr_flag(f, k, j)) return k;
    return 0;
}

}  // namespace

void constrained_specified_flux(int mode) {
    using namespace vr_data;
    if (mode == 1) {
        const bool redoing = redo_timestep;
        if (!redoing && h_constr.allocated()) h_constr.fill(0);
        if (num_ffch_faces <= 0) {
            redo_timestep = false;
            redo_max_diff = 0.0;
            redo_count = 0;
            redo_failed = false;
            return;
        }
        double maxd = 0.0;
        bool redo = false;
        int nconstrained = 0;
        for (int f = 1; f <= num_ffch_faces; ++f) {
            for (int j = 1; j <= nnodes_ffch(f); ++j) {
                const int k = checkedpanel(f, j);
                if (k == 0) continue;
                ++nconstrained;
                const double d = hnew(ffch_node(f, j)) - constraint(f, k, j);
                if (d > bcrows::tol_single) {
                    if (d > maxd) {
                        maxd = d;
                        redo_node = ffch_node(f, j);
                    }
                    h_constr(f, j) = 1;
                    redo = true;
                }
            }
        }
        redo_max_diff = maxd;
        redo_timestep = redo;
        // Each repeat holds every node marked so far, so a step needs at most one repeat per
        // constrained node; one more asks for the step to be failed instead of repeated.
        redo_count = redo ? redo_count + 1 : 0;
        redo_failed = redo && redo_count > nconstrained;
        if (redo_failed) {
            redo_timestep = false;
            redo_count = 0;
            reduce_delta = -1;
        }
        return;
    }
    if (mode != 2 || num_ffch_faces <= 0) return;
    for (int f = 1; f <= num_ffch_faces; ++f) {
        for (int j = 1; j <= nnodes_ffch(f); ++j) {
            if (!h_constr(f, j)) continue;
            // Hold at the panel the check used for this node.
            const int k = checkedpanel(f, j);
            if (k == 0) continue;
            const double c = constraint(f, k, j);
            bcrows::hold(ffch_node(f, j), bcrows::penalty_seepage, c, c);
        }
    }
}

}  // namespace tnw
