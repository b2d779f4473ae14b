// Outflow of surface water at the edge of the surface domains: "Critical depth" (type 20) and
// "Zero-depth gradient" (type 21) on overland segments, "Channel critical depth" (type 23) at
// nodes of the channel, well, tile and overland domains.
#include "velmora/bc/surfaceoutflow.h"

#include <array>
#include <cmath>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/flowbc_checks.h"
#include "velmora/flow/channel_sections.h"
#include "velmora/flow/overland_friction.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/segments/segments.h"

namespace tnw {

namespace {

// Critical-depth discharge of effective depth d through width w, reduced by obstruction height ho.
double critical(double d, double ho, double w) {
    // Critical flow carries sqrt(g d^3) per unit width, and the minus sign makes it leave the
    // model. With grav 9.81, d = 0.1 and w = 2 this is -0.198 before the reduction. d must not be
    // negative, which the callers' rill storage tests ensure.
    return -relative_k_olf(d, ho) * w * std::sqrt(vr_data::grav * d * d * d);
}

// Manning discharge of effective depth d with coefficient k, reduced by obstruction height ho.
double manning(double d, double ho, double k) {
    // Discharge grows with d to the power 5/3: d = 0.125 gives 0.03125, so k = 2 yields -0.0625
    // before the reduction.
    return -relative_k_olf(d, ho) * k * std::pow(d, 5.0 / 3.0);
}

void track(int domain, int node, double q) {
    if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(domain, node, q);
}

// Walks the segments of a surface outflow condition: for each node with depth above the rill
// storage, node(u, node, d, ho, lhalf, friction) with the effective depth d.
template <class F>
void segmentwalk(int ibc, const std::string& nofacetext, F&& node) {
    using namespace vr_data;
    const auto& list = bc_data::bc_seglist(ibc);
    for (int s = 1; s <= list.size; ++s) {
        const int e = list.element(s);
        int count = 0;
        std::array<int, 2> nodes{};
        double x = 0.0, y = 0.0, z = 0.0, length = 0.0, hlength = 0.0;
        segments::getsegmentinfo(e, list.seg(s), count, nodes, x, y, z, length, hlength);
        const int o = ipm_olf_elem_map(e);
        // The element number indexes the zone and storage arrays below, so a segment without an
        // overland element has to be caught first.
        if (o == 0) fatalerror(nofacetext);
        const double ho = obstsh(iolf_id_elem(o));
        const double hr = getrillstorage(o);
        double fx = 0.0, fy = 0.0;
        // Friction is looked up for the zero-depth gradient alone, whose callbacks divide by fx;
        // for critical depth it stays 0 and unused.
        if (bc_data::bc_type(ibc) == bct::zerodepthgradient) get_friction(o, fx, fy);
        for (int n : nodes) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), n);
            // hnew is a water depth at these nodes, and water level with the storage does not
            // flow. The storage belongs to the element, so a shared node can drain through one
            // segment and not the other.
            if (u == 0 || !(hnew(u) > hr)) continue;
            node(u, n, hnew(u) - hr, ho, hlength, fx);
        }
    }
}

std::string bcname(int ibc) {
    return rt::rtrim(bc_data::bc_name(ibc));
}

// Adds an outflow q (with the derivative from qe) at unknown u.
void addoutflow(int u, double q, double qe) {
    vr_data::gb(u) += q;
    // q falls as the depth grows, so the forward difference is negative and subtracting it
    // strengthens the diagonal: q = -0.20, qe = -0.21 and epsilon = 0.01 add 1.
    bcrows::diag(u) -= (qe - q) / vr_data::epsilon;
}

}  // namespace

void setbc_criticaldepth(int ibc) {
    using namespace vr_data;
    segmentwalk(ibc, "Critical depth BC " + bcname(ibc) + " must be applied to the surface domain.",
                [](int u, int, double d, double ho, double l, double) {
                    // Each of the two nodes takes half the length as its width, 5 for a length of
                    // 10; a node between two segments collects from both.
                    const double q = critical(d, ho, l / 2.0);
                    const double qe = critical(d + epsilon, ho, l / 2.0);
                    qbc_criticaldepth(u) += q;
                    addoutflow(u, q, qe);
                    bc_data::scatterbcflowdata(u, q);
                });
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

void criticaldepthwalk(int ibc, const bcrows::FluxSink& node) {
    segmentwalk(
        ibc, "Critical depth BC " + bcname(ibc) + " must be applied to the surface domain.",
        [&](int u, int n, double d, double ho, double l, double) { node(u, n, critical(d, ho, l / 2.0)); });
}

void fbalbc_criticaldepth(int ibc, double& outflow) {
    outflow = 0.0;
    const int dom = bc_data::bc_domain(ibc);
    criticaldepthwalk(ibc, [&](int, int n, double q) {
        outflow += q;
        track(dom, n, q);
    });
}

void setbc_zerodepthgradient(int ibc) {
    using namespace vr_data;
    const double s = std::sqrt(bc_data::bc_parameters(1, ibc));
    segmentwalk(ibc, "Zero depth gradient BC " + bcname(ibc) + " must be applied to the surface domain.",
                [&](int u, int, double d, double ho, double l, double fr) {
                    // Gathers the factors held fixed while the depth is shifted by epsilon: l =
                    // 10, s = 0.02 (a parameter of 0.0004) and friction 0.05 give 2.
                    const double k = l * s / (2.0 * fr);
                    const double q = manning(d, ho, k);
                    const double qe = manning(d + epsilon, ho, k);
                    qbc_zerodepthgradient(u) += q;
                    addoutflow(u, q, qe);
                    bc_data::scatterbcflowdata(u, q);
                });
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

void zerodepthgradientwalk(int ibc, const bcrows::FluxSink& node) {
    const double s = std::sqrt(bc_data::bc_parameters(1, ibc));
    segmentwalk(ibc, "Zero depth gradient BC " + bcname(ibc) + " must be applied to the surface flow domain.",
                [&](int u, int n, double d, double ho, double l, double fr) {
                    node(u, n, manning(d, ho, l * s / (2.0 * fr)));
                });
}

void fbalbc_zerodepthgradient(int ibc, double& outflow) {
    outflow = 0.0;
    const int dom = bc_data::bc_domain(ibc);
    zerodepthgradientwalk(ibc, [&](int, int n, double q) {
        outflow += q;
        track(dom, n, q);
    });
}

double criticaldepthchanflux(int domain, int node, int u, bool incision, double* dq) {
    using namespace vr_data;
    const double d = hnew(u);
    double hr = 0.0, ho = 0.0, w = 0.0, inc = 0.0;
    const int e = firstelementofnode(domain, node);
    switch (domain) {
        case 5: {
            const int z = chanzonenum(e);
            hr = chanrillstor(z);
            ho = chanobstructstor(z);
            w = chan_top_width(z, d);
            inc = chanincisiondepth(z);
            break;
        }
        case 6:
        case 7: {
            const int z = domain == 7 ? tilezonenum(e) : wellzonenum(e);
            // Wells and tiles use small fixed storage and obstruction heights; their width follows
            // from the screen radius and the current depth.
            hr = 1.0e-6;
            ho = 1.0e-5;
            w = tile_top_width(z, d, domain == 7 ? tilescreenradius(z) : wellscreenradius(z));
            break;
        }
        case 4:
            hr = getrillstorage(e);
            ho = obstsh(iolf_id_elem(e));
            // No segment length is known at a single overland node, so the discharge is that of a
            // unit width.
            w = 1.0;
            break;
        default:
            break;
    }
    // Cleared ahead of the early return, so the caller gets a defined derivative when nothing
    // flows.
    if (dq) *dq = 0.0;
    // The cap decides whether water flows, not how much: with inc = 0.2, d = 0.5 and hr = 0.3 the
    // test depth of 0.2 gives no flow, while without incision water flows with s = 0.2.
    const double test = incision && inc > bcrows::tol_single ? std::min(inc, d) : d;
    if (!(test > hr) || w == 0.0) return 0.0;
    const double s = d - hr;
    const double q = critical(s, ho, w);
    if (dq) *dq = (critical(s + epsilon, ho, w) - q) / epsilon;
    return q;
}

void setbc_criticaldepthchan(int ibc) {
    using namespace vr_data;
    const auto& list = bc_data::bc_nodelist(ibc);
    const int dom = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int n = list.node(i);
        const int u = bcrows::unknown(dom, n);
        if (u == 0) continue;
        double dq = 0.0;
        const double q = criticaldepthchanflux(dom, n, u, false, &dq);
        if (q != 0.0 || dq != 0.0) {
            gb(u) += q;
            // dq comes already divided by epsilon, so addoutflow, which does that division itself,
            // does not fit here.
            bcrows::diag(u) -= dq;
        }
        qbc_criticaldepthchan(u) += q;
        // Stored by position in the node list, one value per node, so the scatter and gather of
        // the segment conditions are not needed.
        bc_data::bc_flow(ibc).assignbcflowdata(i, q);
    }
}

void fbalbc_criticaldepthchan(int ibc, int, double& outflow) {
    const auto& list = bc_data::bc_nodelist(ibc);
    const int dom = bc_data::bc_domain(ibc);
    for (int i = 1; i <= list.size; ++i) {
        const int n = list.node(i);
        const int u = bcrows::unknown(dom, n);
        if (u == 0) continue;
        const double q = criticaldepthchanflux(dom, n, u, false);
        if (q != 0.0) track(dom, n, q);
        // Adds to the caller's total, while the two segment balances start theirs from 0. Leaving
        // out the incision matches the application.
        outflow += q;
    }
}

}  // namespace tnw
