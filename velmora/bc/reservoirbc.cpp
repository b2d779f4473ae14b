// Storage reservoirs at a node: "Reservoir" (type 28), a scheduled store between a minimum and a
// maximum volume, and "Reservoir with spillway" (type 39) on the surface flow.
#include "velmora/bc/reservoirbc.h"

#include "tnwcommon/error/error.h"
#include "tnwcommon/reservoir/reservoir.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

// Flux g into the model at the reservoir node from the storage at the start of the step, with the
// derivative of a taking (0 for a release); u receives the node's unknown and q the scheduled rate.
double reservoirrate(int ibc, int panel, int& u, double& sched, double& dg) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    if (list.size != 1) fatalerror("Reservoir BC must be defined at a single node.");
    const int n = list.node(1);
    u = bcrows::unknown(bc_data::bc_domain(ibc), n);
    getbcpointvalue(ibc, panel, 1, x(n), y(n), z(n), sched);
    const double v = sched * delta;
    const double s = reservoir_storage_old(ibc);
    dg = 0.0;
    if (v < 0.0) {
        const double room = reservoir_min_storage(ibc) - s;
        return v > room ? -sched : -room / delta;
    }
    const double room = reservoir_max_storage(ibc) - s;
    const double q = room > v ? -sched : -room / delta;
    const double p = getpressurehead(bc_data::bc_domain(ibc), n);
    const double h1 = bc_data::bc_parameters(5, ibc), h2 = bc_data::bc_parameters(6, ibc);
    const double f = nodalfluxreduction(h1, h2, p);
    if (!saturated) dg = (nodalfluxreduction(h1, h2, p + epsilon) - f) / epsilon * q;
    return f * q;
}

}  // namespace

void setbc_reservoir(int ibc, int panel) {
    using namespace vr_data;
    int u = 0;
    double sched = 0.0, dg = 0.0;
    const double g = reservoirrate(ibc, panel, u, sched, dg);
    if (u == 0) return;
    bcrows::diag(u) -= dg;
    gb(u) += g;
    qbc_reservoir(u) += g;
    bc_data::bc_flow(ibc).assignbcflowdata(1, g);
}

void fbalbc_reservoir(int ibc, int panel, double&, double&) {
    using namespace vr_data;
    // The balance only reads the state: the new storage follows from the storage at the start of
    // the step, and is committed when the step is accepted, so a retried step or a second balance
    // starts from the same storage.
    int u = 0;
    double sched = 0.0, dg = 0.0;
    const double g = reservoirrate(ibc, panel, u, sched, dg);
    reservoir_schedule_dsdt(ibc) = sched;
    if (u != 0) reservoir_head(ibc) = hnew(u);
    reservoir_dsdt(ibc) = -g;
    reservoir_storage(ibc) = reservoir_storage_old(ibc) - g * delta;
    totmacc_reservoir += reservoir_dsdt(ibc);
}

void commit_reservoir_storage() {
    using namespace vr_data;
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc) {
        if (bc_data::bc_type(ibc) != bct::reservoir || bc_data::bc_equation(ibc) != 1) continue;
        reservoir_storage_old(ibc) = reservoir_storage(ibc);
        reservoir_schedule_s(ibc) += reservoir_schedule_dsdt(ibc) * delta;
        reservoir_schedule_dsdt(ibc) = 0.0;
    }
}

}  // namespace tnw

// ---- reservoir with spillway ----

namespace tnw {

void reservoirspillwayinflow(int h, int domain, double& olf_in, double& chan_in) {
    using namespace vr_data;
    olf_in = chan_in = 0.0;
    for (int j = 1; j <= nnlist_hyd(h); ++j) {
        const int n = hydlist(h, j);
        if (n == 0) continue;
        olf_in += a_olf_flux(n);
        if (channelsexist && domain == 5) {
            int m = n;
            if (olf_scheme == 1) m = link_olf2pm(n - nn - nndual);
            if (chancplscheme == 1) {
                if (pmchanlink(m) != 0) chan_in += a_chan_flux(pmchanlink(m));
            } else {
                chan_in += a_chan_flux(m);
            }
        }
    }
}

int spillrecord(int ibc) {
    int k = 0;
    for (int i = 1; i <= ibc; ++i)
        if (bc_data::bc_type(i) == bct::reservoirspillway) ++k;
    return k;
}

namespace {

struct SpillStep {
    int node = 0, u = 0;
    double po = 0.0, pc = -9999.0, qin = 0.0;
    double vnew = 0.0, rate = 0.0, loss = 0.0, gate = 0.0, spill = 0.0, over = 0.0;
    double g = 0.0;  // flux into the model at the node
};

// One reservoir model step from the record's initial storage; dh raises the pressure heads of the
// inflow reduction and the gate depth (the derivative's second evaluation).
SpillStep spillstep(int ibc, double dh) {
    using namespace vr_data;
    auto& ctx = bc_data::bc_res_context(ibc);
    reservoirmod::RateCallback loss = nullptr, spill = nullptr, gate = nullptr;
    reservoirmod::setlosscallback(ctx.lossoption, loss);
    reservoirmod::setspillwaycallback(ctx.spillwayoption, spill);
    reservoirmod::setgatecallback(ctx.gateoption, gate);
    SpillStep s;
    const int dom = bc_data::bc_domain(ibc);
    s.node = bc_data::bc_nodelist(ibc).node(1);
    s.u = bcrows::unknown(dom, s.node);
    double olf_in = 0.0, chan_in = 0.0;
    reservoirspillwayinflow(static_cast<int>(bc_data::bc_parameters(8, ibc)), dom, olf_in, chan_in);
    const double h1 = bc_data::bc_parameters(5, ibc), h2 = bc_data::bc_parameters(6, ibc);
    s.po = getpressurehead(4, s.node);
    s.qin = olf_in * nodalfluxreduction(h1, h2, s.po + dh);
    if (dom == 5) {
        s.pc = getpressurehead(5, s.node);
        s.qin += chan_in * nodalfluxreduction(h1, h2, s.pc + dh);
    }
    if (dh != 0.0)
        ctx.setgatedischargedepth(hnew, dh);
    else
        ctx.setgatedischargedepth(hnew);
    ctx.setinflowrate(s.qin);
    const double v0 = resspilldata(spillrecord(ibc)).storage_init;
    reservoirmod::reservoirspillwayupdate(cur_time, sim_time, v0, ctx, loss, spill, gate, s.vnew, s.rate,
                                          s.loss, s.gate, s.spill, s.over);
    s.g = -(s.qin + s.gate) - s.spill - s.over;
    return s;
}

}  // namespace

void setbc_reservoirspillway(int ibc) {
    using namespace vr_data;
    const SpillStep s = spillstep(ibc, 0.0);
    if (s.u == 0) return;
    if (!saturated) {
        const SpillStep se = spillstep(ibc, epsilon);
        bcrows::diag(s.u) -= (se.g - s.g) / epsilon;
        // Leave the gate depth as the unperturbed state has it.
        bc_data::bc_res_context(ibc).setgatedischargedepth(hnew);
    }
    gb(s.u) += s.g;
    qbc_reservoirspillway(s.u) += s.g;
    bc_data::bc_flow(ibc).assignbcflowdata(1, s.g);
}

void fbalbc_reservoirspillway(int ibc, double& inflow, double& outflow) {
    using namespace vr_data;
    const SpillStep s = spillstep(ibc, 0.0);
    auto& rec = resspilldata(spillrecord(ibc));
    const auto& ctx = bc_data::bc_res_context(ibc);
    rec.filled = true;
    rec.olfhead = s.po;
    rec.chanhead = bc_data::bc_domain(ibc) == 5 ? s.pc : -9999.0;
    rec.storage_end = s.vnew;
    rec.dsdt = s.rate;
    if (ctx.elevationtable.empty()) {
        rec.elevation = rec.delevdt = -9999.0;
    } else {
        rec.elevation = ctx.elevationtable.queryvalue(s.vnew, true);
        rec.delevdt = (rec.elevation - ctx.elevationtable.queryvalue(rec.storage_init, true)) / delta;
    }
    rec.inflow = s.qin;
    rec.loss = s.loss;
    rec.gate = s.gate;
    rec.spillway = s.spill;
    rec.overflow = s.over;
    totmacc_reservoir_spill += s.rate;
    inflow = 0.0;
    outflow = s.loss;
    if (polygontrackingmod::dopolygontracking)
        polygontrackingmod::polygontrackingbc(bc_data::bc_domain(ibc), s.node, -s.rate);
}

}  // namespace tnw
