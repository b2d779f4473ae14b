#include "velmora/bc/reservoirbc.h"

#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/fluxnodal.h"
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
        if (bc_data::bc_type(ibc) != 28 || bc_data::bc_equation(ibc) != 1) continue;
        reservoir_storage_old(ibc) = reservoir_storage(ibc);
        reservoir_schedule_s(ibc) += reservoir_schedule_dsdt(ibc) * delta;
        reservoir_schedule_dsdt(ibc) = 0.0;
    }
}

}  // namespace tnw
