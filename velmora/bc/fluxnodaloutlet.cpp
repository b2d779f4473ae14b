// "Flux nodal from outlet" (type 26): the outflow of another condition put back at this
// condition's nodes, optionally through a buffer store of limited delivery rate.
#include "velmora/bc/fluxnodaloutlet.h"

#include <algorithm>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/bc/surfaceoutflow.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

// Reached from the default case of outletnodeflux, so an outlet type without a flux formula there
// ends the run. Being noreturn, it lets that switch finish without a return value.
[[noreturn]] void unsupported(int ibc, int o) {
    fatalerror("Flux nodal from outlet BC: " + rt::rtrim(bc_data::bc_name(ibc)) +
               " does not support outlet BC: " + rt::rtrim(bc_data::bc_name(o)));
}

// Parameter 1 stores the index of the outlet condition as a double.
int outletof(int ibc) {
    return static_cast<int>(bc_data::bc_parameters(1, ibc));
}

// Flux (negative = leaving the model) of outlet node position i, node n, unknown u of outlet o.
double outletnodeflux(int ibc, int o, int op, int i, int n, int u) {
    using namespace vr_data;
    const int t = bc_data::bc_type(o);
    // Held-head types have no formula here: their flux is whatever qbc_head holds for the unknown,
    // so it is only as recent as the last update of that array.
    if (bc_data::heldhead(t)) return qbc_head(u);
    switch (t) {
        case bct::fluxnodal: {
            // The kernel updates both flags, so it gets local copies; evaluating the flux here
            // leaves the outlet's own head_rising and head_falling unchanged.
            bool inj = bc_data::head_rising(o) != 0, ext = bc_data::head_falling(o) != 0;
            double f = 0.0, df = 0.0;
            fluxnodalkernel(o, op, i, u, inj, ext, f, df);
            return f;
        }
        case bct::fluxnodalpressure: {
            double q = 0.0, qe = 0.0;
            fluxnodalpressurevalue(o, n, u, q, qe);
            return q;
        }
        case bct::simpledrain: {
            double dl = 0.0, cd = 0.0;
            getbc2pointvalue(o, op, i, x(n), y(n), z(n), dl, cd);
            // The drain level is relative to the node's elevation. With level 0.5, elevation 10,
            // head 11 and cd 2, the excess is 0.5 and the flux -1.
            const double excess = bcrows::head(u, n) - (dl + elev(n));
            return excess > 0.0 ? -cd * excess : 0.0;
        }
        case bct::criticaldepthchan:
            return criticaldepthchanflux(bc_data::bc_domain(o), n, u, true);
        default:
            unsupported(ibc, o);
    }
}

double share(int ibc, int i, int n) {
    return fluxnodaloutletshare(ibc, i, n);
}

}  // namespace

double fluxnodaloutletshare(int ibc, int i, int n) {
    return bc_data::bc_uniform_cv_weight(ibc) ? bc_data::bc_flux_weight(ibc)(i) : 1.0 / n;
}

double fluxnodaloutletbufferrate(int ibc) {
    using namespace vr_data;
    // Slot 1 is the store at the start of the step, slot 2 the store setbc_fluxnodaloutlet
    // computed for its end. A positive rate means filling: 4 to 10 over a delta of 2 gives 3.
    return bc_data::bc_parameters(2, ibc) > 0.0 ? (fnoreservoir(ibc, 2) - fnoreservoir(ibc, 1)) / delta : 0.0;
}

bool fluxnodaloutletdelivered(int ibc, int panel, double& q) {
    q = 0.0;
    if (activebcpanel(outletof(ibc)) == 0) return false;
    double f = 0.0;
    // The outlet flux is summed again from current values, while the buffer rate relies on slot 2
    // already being set for this step. An f of -5 with the buffer filling at 2 gives q = 3.
    setbc_fluxnodaloutletflux(ibc, panel, f);
    q = -f - fluxnodaloutletbufferrate(ibc);
    return true;
}

void setbc_fluxnodaloutletflux(int ibc, int, double& f) {
    f = 0.0;
    const int o = outletof(ibc);
    const int op = activebcpanel(o);
    if (op == 0) return;
    const auto& list = bc_data::bc_nodelist(o);
    for (int i = 1; i <= list.size; ++i) {
        const int n = list.node(i);
        int u = 0;
        pm_node_to_nunk(bc_data::bc_domain(o), n, u);
        if (u == 0) continue;
        f += outletnodeflux(ibc, o, op, i, n, u);
    }
}

void setbc_fluxnodaloutlet(int ibc, int panel) {
    using namespace vr_data;
    double f = 0.0;
    setbc_fluxnodaloutletflux(ibc, panel, f);
    const double cap = bc_data::bc_parameters(2, ibc);
    if (cap > 0.0) {
        const double qin = -f;
        const double v0 = fnoreservoir(ibc, 1);
        // Volume the store would have to add to bring delivery up to the cap; negative when the
        // outlet yields more than the cap.
        const double excess = (cap - qin) * delta;
        double rate = 0.0;
        if (qin >= cap) {
            rate = cap;
            // Surplus goes into the store: cap 5, qin 8, delta 2 and v0 3 give excess -6 and a new
            // store of 9. Reading slot 1 and writing slot 2 keeps a repeated call in the same step
            // from counting the volume twice.
            fnoreservoir(ibc, 2) = v0 - excess;
        } else {
            // The draw is limited to what is stored. With cap 5, qin 2, delta 2 and v0 3, excess
            // is 6 but draw is 3, so the rate is 3.5 and the store ends at 0.
            const double draw = std::min(v0, excess);
            fnoreservoir(ibc, 2) = v0 - draw;
            rate = qin + draw / delta;
        }
        f = -rate;
    }
    const auto& list = bc_data::bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int u = bcrows::unknown(bc_data::bc_domain(ibc), list.node(i));
        if (u == 0) continue;
        const double g = -f * share(ibc, i, list.size);
        qbc_fluxnodaloutlet(u) += g;
        gb(u) += g;
        bc_data::bc_flow(ibc).assignbcflowdata(i, g);
    }
}

void fbalbc_fluxnodaloutletflux(int ibc, int, double& inflow, double& outflow) {
    using namespace vr_data;
    inflow = outflow = 0.0;
    const int o = outletof(ibc);
    const int op = activebcpanel(o);
    if (op == 0) return;
    const bool held = bc_data::heldhead(bc_data::bc_type(o));
    const auto& list = bc_data::bc_nodelist(o);
    double s = 0.0;
    for (int i = 1; i <= list.size; ++i) {
        const int n = list.node(i);
        int u = 0;
        pm_node_to_nunk(bc_data::bc_domain(o), n, u);
        if (u == 0) continue;
        // The same flux as the application, so that what is delivered is what is reported.
        const double f = outletnodeflux(ibc, o, op, i, n, u);
        if (dobdlinktrans) update_bdlink_flux(u, f);
        // Held nodes can carry flux of either sign, so they are netted first and the sign of the
        // sum picks the side: -3 gives inflow 3, 2 gives outflow -2. Other types go straight to
        // inflow.
        if (held)
            s += f;
        else
            inflow -= f;
    }
    if (held) {
        if (s < 0.0)
            inflow = -s;
        else
            outflow = -s;
    }
}

void fbalbc_fluxnodaloutlet(int ibc, int panel, double& inflow, double& outflow) {
    using namespace vr_data;
    fbalbc_fluxnodaloutletflux(ibc, panel, inflow, outflow);
    if (bc_data::bc_parameters(2, ibc) > 0.0) {
        const double r = fluxnodaloutletbufferrate(ibc);
        // One of the two terms is zero here, so the sum is the net delivery before the buffer
        // takes its share. The storage total grows by r on each call, so a repeated call counts it
        // again.
        inflow = inflow + outflow - r;
        outflow = 0.0;
        totmacc_flux_nodal_outlet += r;
    }
    if (polygontrackingmod::dopolygontracking) {
        const auto& list = bc_data::bc_nodelist(ibc);
        for (int i = 1; i <= list.size; ++i)
            polygontrackingmod::polygontrackingbc(bc_data::bc_domain(ibc), list.node(i),
                                                  inflow * share(ibc, i, list.size));
    }
}

}  // namespace tnw
