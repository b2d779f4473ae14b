// The boundary conditions of the model as parallel arrays over the conditions 1..nbc: identity,
// time panels, parameters, tables, node, face and segment lists, weights and per-iteration flows.
#include "velmora/bc/bc_data.h"

#include <array>
#include <span>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/faces/faces.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/segments/segments.h"

namespace tnw::bc_data {

namespace {

// The sign rule of every flow record: a positive flux is inflow, anything else (0 and NaN
// included) outflow with its sign.
inline void storeflux(bcflowdata& f, int k, double q) {
    if (q > 0.0) {
        f.inflow(k) = q;
    } else {
        f.outflow(k) = q;
    }
}

}  // namespace

void bcflowdata::initbcflowdata(const bcnodelist& nodelist, int domain) {
    const int n = nodelist.size > 0 ? nodelist.size : 0;
    int st = node.allocate(n);
    if (st == 0) st = inflow.allocate(n);
    if (st == 0) st = outflow.allocate(n);
    check_alloc(st, "bcFlowData inflow/outflow arrays");
    for (int k = 1; k <= n; ++k) pm_node_to_nunk(domain, nodelist.node(k), node(k));
}

void bcflowdata::clearbcflowdata() {
    inflow.fill(0.0);
    outflow.fill(0.0);
}

void bcflowdata::assignbcflowdata(int k, double q) {
    storeflux(*this, k, q);
}

void bcflowdata::assignbcflowdatanodelist(const rt::Array<double>& qnunk) {
    for (int k = 1; k <= size(); ++k) {
        const int u = node(k);
        if (u == 0) continue;
        storeflux(*this, k, qnunk(u));
    }
}

void bcflowdata::gatherbcflowdata() {
    for (int k = 1; k <= size(); ++k) {
        const int u = node(k);
        if (u == 0) continue;
        inflow(k) = bc_flow_inflow(u);
        bc_flow_inflow(u) = 0.0;
        outflow(k) = bc_flow_outflow(u);
        bc_flow_outflow(u) = 0.0;
    }
}

void scatterbcflowdata(int u, double q) {
    if (q > 0.0) {
        bc_flow_inflow(u) += q;
    } else {
        bc_flow_outflow(u) += q;
    }
}

std::string bctypetostring(int code) {
    const bctypeinfo* t = bctypeof(code);
    return t != nullptr ? std::string(t->name) : "Unknown bc type";
}

std::string bcwithtype(int ibc) {
    return rt::rtrim(bc_name(ibc)) + " of type " + bctypetostring(bc_type(ibc)) + " (code " +
           std::to_string(bc_type(ibc)) + ")";
}

bool sametext(std::string_view a, std::string_view b) {
    return rt::rtrim(a) == rt::rtrim(b);
}

namespace {

using stringhelpersmod::tostring_i4;

// Reports the outcome of a trim: stop when nothing is kept, warn when something was dropped.
// what: "node", "face" or "segment".
void trimreport(std::string_view name, std::string_view what, int kept, int size) {
    const std::string n = rt::rtrim(name);
    const std::string w(what);
    if (kept == 0) {
        if (w == "node") input_error("All nodes in BC " + n + " are outside BC domain");
        input_error("All " + w + "s in BC " + n + " " + w + " set are outside BC domain");
    }
    if (kept < size) {
        warningmsg("BC " + n + " " + w + " set has " + tostring_i4(size - kept) + " " + w +
                   "(s) outside BC domain -> trimming set to BC domain\nNew " + w +
                   " set size: " + tostring_i4(kept));
    }
}

}  // namespace

void trimbcnodelist(std::string_view name, int domain, bcnodelist& list) {
    int m = 0;
    for (int k = 1; k <= list.size; ++k) {
        if (!vr_data::nodesindomain1(domain, list.node(k))) continue;
        ++m;
        list.node(m) = list.node(k);
    }
    trimreport(name, "node", m, list.size);
    list.size = m;
}

namespace {

// Keeps the (element, local item) pairs of a face or segment list whose nodes all lie in the
// domain, in order and in place. nodesof(k, nodes) stores the nodes of entry k, returns their count.
template <class List, class NodesOf>
void trimpairs(std::string_view name, int domain, List& list, rt::Array<int>& local, std::string_view what,
               NodesOf nodesof) {
    int m = 0;
    std::array<int, 4> nodes{};
    for (int k = 1; k <= list.size; ++k) {
        const int count = nodesof(k, nodes);
        if (!vr_data::nodesindomain2(domain,
                                     std::span<const int>(nodes.data(), static_cast<std::size_t>(count))))
            continue;
        ++m;
        local(m) = local(k);
        list.element(m) = list.element(k);
    }
    trimreport(name, what, m, list.size);
    list.size = m;
}

}  // namespace

void trimbcfacelist(std::string_view name, int domain, bcfacelist& list) {
    trimpairs(name, domain, list, list.face, "face", [&](int k, std::array<int, 4>& nodes) {
        std::array<int, 4> pos{};
        const int count = faces::facepositions(list.face(k), pos);
        for (int p = 0; p < count; ++p) nodes[p] = vr_data::in(pos[p], list.element(k));
        return count;
    });
}

void trimbcseglist(std::string_view name, int domain, bcseglist& list) {
    trimpairs(name, domain, list, list.seg, "segment", [&](int k, std::array<int, 4>& nodes) {
        const std::array<int, 2> pos = segments::segmentpositions(list.seg(k));
        nodes[0] = vr_data::in(pos[0], list.element(k));
        nodes[1] = vr_data::in(pos[1], list.element(k));
        return 2;
    });
}

void computebcuniformcvweights(const rt::Array<double>& volume, const bcnodelist& list,
                               rt::Array<double>& weights) {
    const int n = list.size;
    double s = 0.0;
    for (int k = 1; k <= n; ++k) {
        weights(k) = volume(list.node(k));
        s += weights(k);
    }
    if (s > 0.0) {
        for (int k = 1; k <= n; ++k) weights(k) /= s;
    } else {
        weights.fill(0.0);
    }
}

}  // namespace tnw::bc_data
