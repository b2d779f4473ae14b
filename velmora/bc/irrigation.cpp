// "Irrigation on demand" (type 37), "Makeup water" (type 31) and "Flux from TNW run" (type 30).
#include "velmora/bc/irrigation.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

using bc_data::param;

// Passes q on with its sign, positive into the model, and does nothing unless polygon tracking is
// on.
void track(int ibc, int node, double q) {
    if (polygontrackingmod::dopolygontracking)
        polygontrackingmod::polygontrackingbc(bc_data::bc_domain(ibc), node, q);
}

// Calls node(u, n, q) for every face node of an irrigation condition with its share q of the rate.
template <class F>
void irrigationwalk(int ibc, F&& node) {
    // Parameter 3 is the water depth of the event and parameter 4 its duration. Depth 0.02 over 4
    // gives 0.005; a face of area 100 with node weight 0.25 then adds 0.125 at that node.
    const double rate = param(ibc, 3) / param(ibc, 4);
    const auto& list = bc_data::bc_facelist(ibc);
    for (int f = 1; f <= list.size; ++f) {
        int count = 0;
        std::array<int, 4> nodes{};
        double x = 0.0, y = 0.0, z = 0.0, area = 0.0, parea = 0.0;
        std::array<float, 4> w{};
        faces::getfaceinfo(list.element(f), list.face(f), count, nodes, x, y, z, area, parea, w);
        for (int j = 0; j < count; ++j) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), nodes[j]);
            if (u == 0) continue;
            node(u, nodes[j], area * rate * w[j]);
        }
    }
}

void applyirrigation(int ibc) {
    irrigationwalk(ibc, [](int u, int, double q) {
        vr_data::qbc_irrigation(u) += q;
        vr_data::gb(u) += q;
        // A node shared by several faces is visited once per face, so flows are scattered by
        // unknown during the walk and gathered once after it.
        bc_data::scatterbcflowdata(u, q);
    });
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

}  // namespace

void gettargettimedelta(double& dt) {
    using namespace vr_data;
    // Smallest of delta and the gaps to the neighbouring target times; a missing neighbour counts
    // as delta. Targets 10, 12 and 17 at k = 2 with delta 3 give min(2, 5, 3) = 2.
    const int k = ntloop_target;
    const double a = k < nts ? target_time(k + 1) - target_time(k) : delta;
    const double c = k >= 2 ? target_time(k) - target_time(k - 1) : delta;
    dt = std::min(c, std::min(a, delta));
}

void getirrigationwaterdepth(int ibc, double h, double& depth) {
    const int n = bc_data::bc_npanel_pq(ibc);
    // Without a table the caller's depth stays as it was.
    if (n == 0) return;
    const auto& ps = bc_data::bc_tab_p;
    const auto& ds = bc_data::bc_tab_q;
    if (h > ps(1, ibc)) {
        depth = 0.0;
        return;
    }
    if (h <= ps(n, ibc)) {
        depth = ds(n, ibc);
        return;
    }
    // The table must run from the highest p to the lowest. The search starts at the low end and
    // stops at the nearest entry at or above h: p -1 and -3 with depths 1 and 3 give 2 at h = -2.
    for (int i = n - 1; i >= 1; --i) {
        if (ps(i, ibc) >= h) {
            depth =
                ds(i, ibc) + (h - ps(i, ibc)) / (ps(i + 1, ibc) - ps(i, ibc)) * (ds(i + 1, ibc) - ds(i, ibc));
            return;
        }
    }
}

void setbc_irrigationondemand(int ibc) {
    using namespace vr_data;
    auto& season = bc_data::bc_ton_toff(ibc);
    season.cachetimepanel(sim_time);
    const bool on = season.queryon(sim_time);
    // Parameter 6 marks a running event, 7 and 8 its start and end. A running event continues
    // whatever the control head does, with the depth fixed at its start, as long as the season
    // stays on.
    if (on && param(ibc, 6) != 0.0 && param(ibc, 7) <= sim_time && sim_time <= param(ibc, 8)) {
        applyirrigation(ibc);
        return;
    }
    // Reached when no event is running, its window has passed or the season is off; clearing the
    // three values lets a new event start below.
    param(ibc, 6) = param(ibc, 7) = param(ibc, 8) = 0.0;
    if (!on) return;
    const int control = static_cast<int>(param(ibc, 1));
    // A new event needs the head at the control node at or below the threshold in parameter 2, and
    // a target time.
    if (!(param(ibc, 2) >= hnew(control) && at_target_time)) return;
    const double t0 = season.tfirst();
    // Finds the check time nearest to now, at multiples of parameter 5 from the season start. With
    // t0 10, period 7 and time 23.5, 1.93 rounds to 2 and ts is 24.
    double n = std::round((sim_time - t0) / param(ibc, 5));
    if (n < 1.0) n = 0.0;
    const double ts = t0 + param(ibc, 5) * n;
    double dt = 0.0;
    gettargettimedelta(dt);
    // The target time need not hit ts exactly. With dt 1, a time 0.5 away passes the 0.9 limit,
    // while one a full dt away does not.
    if (!(season.queryon(ts) && 0.9 * dt >= std::abs(sim_time - ts))) return;
    getirrigationwaterdepth(ibc, hnew(control), param(ibc, 3));
    // With start and flag set, a repeated call at the same time takes the running-event branch, so
    // neither the head nor the depth is evaluated again.
    param(ibc, 7) = sim_time;
    param(ibc, 6) = 1.0;
    param(ibc, 8) = sim_time + param(ibc, 4);
    applyirrigation(ibc);
}

void irrigationflows(int ibc, const bcrows::FluxSink& node) {
    // Depends on the flag left by setbc_irrigationondemand; the flows are recomputed from the
    // stored depth and duration, not read from qbc_irrigation.
    if (param(ibc, 6) == 0.0) return;
    irrigationwalk(ibc, [&](int u, int n, double q) { node(u, n, q); });
}

void fbalbc_irrigationondemand(int ibc, double& inflow, double& outflow) {
    inflow = outflow = 0.0;
    irrigationflows(ibc, [&](int, int n, double q) {
        if (q >= 0.0)
            inflow += q;
        else
            outflow += q;
        track(ibc, n, q);
    });
}

namespace {

// Makeup flow of list position i (node k, unknown u): the deficit below the target level times the
// coefficient; 0 (and the level) when the head is at or above the level.
bool makeupdeficit(int ibc, int panel, int i, int k, int u, double& level, double& coef, double& deficit) {
    using namespace vr_data;
    double a = 0.0;
    getbc2pointvalue(ibc, panel, i, x(k), y(k), z(k), a, coef);
    // The condition's value is relative to the node's elevation; adding it gives a level
    // comparable with the head. The deficit is negative below that level.
    level = a + elev(k);
    deficit = bcrows::head(u, k) - level;
    return deficit < 0.0;
}

}  // namespace

double makeupwaterflux(int ibc, int panel, int i, int k, int u) {
    double level = 0.0, coef = 0.0, d = 0.0;
    // The sign makes the flow positive into the model: coef 2, level 5 and head 4.5 give a deficit
    // of -0.5 and a flow of 1.
    return makeupdeficit(ibc, panel, i, k, u, level, coef, d) ? -coef * d : 0.0;
}

void setbc_makeupwater(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        if (u == 0) continue;
        double level = 0.0, coef = 0.0, d = 0.0;
        if (!makeupdeficit(ibc, panel, i, k, u, level, coef, d)) {
            makeupwater_nodeactive(u) = 0;
            continue;
        }
        makeupwater_nodeactive(u) = 1;
        const double q = -coef * d;
        qbc_makeupwater(u) = q;
        bc_data::bc_flow(ibc).assignbcflowdata(i, q);
        // Here coef * (level - head) is split, with the known part on the right-hand side and coef
        // on the diagonal, because the unknown is the head.
        if (saturated) {
            gb(u) += level * coef;
            bcrows::diag(u) += coef;
        } else {
            gb(u) += q;
            // Subtracts the difference quotient of the flow, which is -coef, so the diagonal gains
            // coef in this branch too, while gb takes the flow itself.
            bcrows::diag(u) -= (-coef * (d + epsilon) - q) / epsilon;
        }
    }
}

void fbalbc_makeupwater(int ibc, int panel, double& inflow, double& outflow) {
    using namespace vr_data;
    inflow = outflow = 0.0;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        // The flag from the last setbc_makeupwater selects the nodes, but the flow uses the
        // current head, so a node that has since risen to the level adds 0.
        if (u == 0 || !makeupwater_nodeactive(u)) continue;
        const double q = makeupwaterflux(ibc, panel, i, k, u);
        inflow += q;
        track(ibc, k, q);
    }
}

void setbc_fluxtnw(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        double w = 0.0;
        getbcpointvalue(ibc, 1, i, x(k), y(k), z(k), w);
        if (u == 0) continue;
        // The sign is reversed: a value of 3 takes 3 out of the model. Contributions accumulate,
        // so a node listed more than once gets the sum.
        qbc_fluxtnw(u) -= w;
        gb(u) -= w;
        bc_data::bc_flow(ibc).assignbcflowdata(i, -w);
    }
}

void fbalbc_fluxtnw(int ibc, double& inflow, double& outflow) {
    inflow = outflow = 0.0;
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int k = list.node(i);
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), k);
        if (u == 0) continue;
        // Reads the flux stored by setbc_fluxtnw instead of evaluating the value again, so the
        // balance matches what was applied. Outflow keeps its negative sign.
        const double f = vr_data::qbc_fluxtnw(u);
        if (f > 0.0)
            inflow += f;
        else
            outflow += f;
        track(ibc, k, f);
    }
}

}  // namespace tnw
