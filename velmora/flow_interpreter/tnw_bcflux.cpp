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
            warningmsg("Boundary condition " + rt::rtrim(bc_data::bc_name(c)) +
                       " acts at unknowns outside the " + d->getdomainname() +
                       " domain; the interpreter does not record its flux there.");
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
    if (bc_data::bc_type(c) == bct::potentialet) return code == kind_pm || code == kind_olf;
    const int d = bc_data::bc_domain(c);
    return d == code || (code == kind_pm && sharespm(d));
}

void bccolumnsofdomain(int code, rt::Array<bool>& used) {
    using namespace bc_data;
    used.allocate(nbc);
    for (int c = 1; c <= nbc; ++c) used(c) = bc_equation(c) == 1 && conditionof(c, code);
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
        if (heldhead(bc_type(c))) {
            flowbcspecifiedhead(c, qin, qout, d);
            continue;
        }
        switch (bc_type(c)) {
            case bct::seepage:
                flowbcseepage(c, qin, qout, d);
                break;
            case bct::flux:
                flowbcflux(c, p, qin, qout, d);
                break;
            case bct::fluxnodal:
                flowbcfluxnodal(c, p, qin, qout, d);
                break;
            case bct::rain:
                flowbcrain(c, p, qin, qout, d);
                break;
            case bct::freedrainage:
                flowbcfreedrainage(c, qin, qout, d);
                break;
            case bct::simpleriver:
                flowbcsimpleriver(c, p, qin, qout, d);
                break;
            case bct::simpledrain:
                flowbcsimpledrain(c, p, qin, qout, d);
                break;
            case bct::seepagenode:
                flowbcseepagenode(c, qin, qout, d);
                break;
            case bct::fluidtransfer:
                flowbcfluidtransfer(c, p, qin, qout, d);
                break;
            case bct::criticaldepth:
                flowbccriticaldepth(c, qin, qout, d);
                break;
            case bct::zerodepthgradient:
                flowbczerodepthgradient(c, qin, qout, d);
                break;
            case bct::potentialet:
                flowbcpotentialet(c, p, dcode, qin, qout, d);
                break;
            case bct::criticaldepthchan:
                flowbccriticaldepthchan(c, qin, qout, d);
                break;
            case bct::snowmelt:
                flowbcsnowmelt(c, p, qin, qout, d);
                break;
            case bct::fluxnodaloutlet:
                flowbcfluxnodaloutlet(c, p, qin, qout, d);
                break;
            case bct::rainsnowmelt:
                flowbcrainsnowmelt(c, p, qin, qout, d);
                break;
            case bct::reservoir:
                flowbcreservoir(c, qin, qout, d);
                break;
            case bct::fluxtnw:
                flowbcfluxtnw(c, qin, qout, d);
                break;
            case bct::makeupwater:
                flowbcmakeupwater(c, p, qin, qout, d);
                break;
            case bct::fluxnodalpressure:
                flowbcfluxnodalpressure(c, qin, qout, d);
                break;
            case bct::tunnel:
                flowbctunnel(c, p, qin, qout, d);
                break;
            case bct::irrigation:
                flowbcirrigationondemand(c, qin, qout, d);
                break;
            case bct::reservoirspillway:
                flowbcreservoirspillway(c, qin, qout, d);
                break;
            default:
                fatalerror("Flow interpreter: boundary condition " + bcwithtype(c) + " has no flux pass.");
        }
    }
}

}  // namespace tnw::tnw_routines
