// Boundary fluxes of the interpreted flow: the dispatch by condition type, the shared recording
// and the conditions whose node fluxes the flow solution leaves per unknown (held heads, seepage).
#include <string>
#include <vector>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/flow_interpreter/tnw_bcflux_walks.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::tnw_routines {

namespace vd = vr_data;

namespace {
// Conditions already named for a node outside the domain they were recorded in.
std::vector<char> warned;
}  // namespace

void recordbcflux(tnwdomaintype* d, int u, int c, double q, bool add) {
    if (!d) return;
    if (u < 1 || u > d->unknownnode.size() || d->getnode(u) == 0) {
        if (static_cast<int>(warned.size()) <= c) warned.resize(static_cast<std::size_t>(c) + 1, 0);
        if (!warned[static_cast<std::size_t>(c)]) {
            warned[static_cast<std::size_t>(c)] = 1;
            warningmsg("Boundary condition " + rt::rtrim(bc_data::bc_name(c)) + " acts at unknowns outside the " +
                       d->getdomainname() + " domain; the interpreter does not record its flux there.");
        }
        return;
    }
    if (add)
        d->updatebcflux(u, c, q);
    else
        d->setbcflux(u, c, q);
}

bool conditionof(int c, int code) {
    using namespace interface_flow_model_mod;
    if (bc_data::bc_type(c) == 22) return code == kind_pm || code == kind_olf;
    const int d = bc_data::bc_domain(c);
    return d == code || (code == kind_pm && sharespm(d));
}

void bccolumnsofdomain(int code, rt::Array<bool>& used) {
    using namespace bc_data;
    used.allocate(nbc);
    for (int c = 1; c <= nbc; ++c)
        used(c) = bc_equation(c) == 1 && conditionof(c, code);
}

namespace bcwalk {

void nodelist(int c, const NodeVisit& visit) {
    const auto& list = bc_data::bc_nodelist(c);
    const int dom = bc_data::bc_domain(c);
    for (int i = 1; i <= list.size; ++i) {
        const int n = list.node(i);
        int u = 0;
        pm_node_to_nunk(dom, n, u);
        visit(i, n, u);
    }
}

void Adding::operator()(int u, int, double q) const {
    tally(q, qin, qout);
    recordbcflux(d, u, c, q, true);
}

}  // namespace bcwalk

namespace {

// Held-head family and seepage nodes: every node flux the solution left; seepage faces: outflow only.
void perunknown(int c, const rt::Array<double>& flux, bool outflowonly, double& qin, double& qout,
                tnwdomaintype* d) {
    qin = qout = 0.0;
    bcwalk::nodelist(c, [&](int, int, int u) {
        if (u == 0) return;
        const double q = flux(u);
        if (outflowonly && !(q < 0.0)) return;
        bcwalk::tally(q, qin, qout);
        recordbcflux(d, u, c, q, false);
    });
}

}  // namespace

void flowbcspecifiedhead(int c, double& qin, double& qout, tnwdomaintype* d) {
    perunknown(c, vd::qbc_head, false, qin, qout, d);
}
void flowbcseepage(int c, double& qin, double& qout, tnwdomaintype* d) {
    perunknown(c, vd::qbc_seepage, true, qin, qout, d);
}
void flowbcseepagenode(int c, double& qin, double& qout, tnwdomaintype* d) {
    perunknown(c, vd::qbc_seepagenode, false, qin, qout, d);
}

void get_flux_bc(int iloc, model_components& model) {
    using namespace bc_data;
    const int dcode = model.loctnwdomainmap(iloc);
    tnwdomaintype* d = &model.domains(iloc);
    const int n = nbc;
    for (int c = 1; c <= n; ++c) {
        if (!conditionof(c, dcode) || bc_equation(c) != 1) continue;
        const int p = getbctimepanel(c, vd::sim_time);
        if (p == 0) continue;
        bool skip = false;
        getbcdata(c, p, skip);
        if (skip) continue;
        double qin = 0.0, qout = 0.0;
        switch (bc_type(c)) {
            case 1: case 2: case 3: case 29: case 32: case 40: flowbcspecifiedhead(c, qin, qout, d); break;
            case 4: flowbcseepage(c, qin, qout, d); break;
            case 10: flowbcflux(c, p, qin, qout, d); break;
            case 11: flowbcfluxnodal(c, p, qin, qout, d); break;
            case 12: flowbcrain(c, p, qin, qout, d); break;
            case 13: flowbcfreedrainage(c, qin, qout, d); break;
            case 14: flowbcsimpleriver(c, p, qin, qout, d); break;
            case 15: flowbcsimpledrain(c, p, qin, qout, d); break;
            case 16: flowbcseepagenode(c, qin, qout, d); break;
            case 17: flowbcfluidtransfer(c, p, qin, qout, d); break;
            case 20: flowbccriticaldepth(c, qin, qout, d); break;
            case 21: flowbczerodepthgradient(c, qin, qout, d); break;
            case 22: flowbcpotentialet(c, p, dcode, qin, qout, d); break;
            case 23: flowbccriticaldepthchan(c, qin, qout, d); break;
            case 25: flowbcsnowmelt(c, p, qin, qout, d); break;
            case 26: flowbcfluxnodaloutlet(c, p, qin, qout, d); break;
            case 27: flowbcrainsnowmelt(c, p, qin, qout, d); break;
            case 28: flowbcreservoir(c, qin, qout, d); break;
            case 30: flowbcfluxtnw(c, qin, qout, d); break;
            case 31: flowbcmakeupwater(c, p, qin, qout, d); break;
            case 33: flowbcfluxnodalpressure(c, qin, qout, d); break;
            case 36: flowbctunnel(c, p, qin, qout, d); break;
            case 37: flowbcirrigationondemand(c, qin, qout, d); break;
            case 39: flowbcreservoirspillway(c, qin, qout, d); break;
            default: fatalerror("HMC unsupported boundary condition type.");
        }
    }
}

}  // namespace tnw::tnw_routines
