// The interface domains of the model: which exist, their nodes and unknowns, neighbour and
// exchange connections, the boundary-condition record and the interpreted step.
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/flow/assembly_positions.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::tnw_routines {

namespace vd = vr_data;
using namespace interface_flow_model_mod;

namespace {

// One row of the table of domains, in local order.
struct DomainRow {
    // Kind code that domainmap and sharespm work with. It differs from the local number, which
    // counts only the existing domains and so shifts when one is absent.
    int code;
    const char* name;
    const char* tag;
    bool exists;
    int nodes;
    // First unknown of the domain, with node i at start + i - 1. The porous medium's wall nodes
    // break this run and are numbered from wallnodestartpm instead.
    int start;
    // Partner domains that setexchangeconnections can give the domain. With the porous medium, a
    // dual continuum and an overland domain present, each of the three gets 2.
    int capacity;
};

// A negative count is taken as zero, so the porous-medium node total never falls below nn and the
// loop over wall nodes stays empty.
int numwallpm() {
    return vd::numwallnodepm > 0 ? vd::numwallnodepm : 0;
}

// The order of the rows fixes the local numbers. Each exists flag must agree with the matching
// term of count_domains, because initmodel is given that count before the rows are walked.
void domainrows(DomainRow (&rows)[7], int ndomains) {
    using namespace vr_data;
    rows[0] = {kind_pm, "porous medium", "pm", true, nn + numwallpm(), pm_s, ndomains - 1};
    rows[1] = {kind_dual, "dual continuum", "dual", dual_continuum, nndual, dual_s, overland_flow ? 2 : 1};
    rows[2] = {kind_olf,
               "overland flow",
               "olf",
               overland_flow && olf_scheme == 1,
               nnolf,
               olf_s,
               1 + (dual_continuum ? 1 : 0) + (channelsexist ? 1 : 0)};
    rows[3] = {kind_frac, "fracture", "frac", fractures && frac_scheme == 1, nnfrac, frac_s, 1};
    rows[4] = {kind_chan,
               "channel",
               "chan",
               channelsexist && chancplscheme == 1,
               channn,
               chanstartnunk,
               overland_flow ? 2 : 1};
    rows[5] = {kind_well, "well", "well", wellsexist && wellcplscheme == 1, wellnn, wellstartnunk, 1};
    rows[6] = {kind_tile, "tile", "tile", tilesexist && tilecplscheme == 1, tilenn, tilestartnunk, 1};
}

// Adds b to a's exchange row and a to b's, each in the domain that holds it.
void exchangepair(tnwdomaintype* da, int a, tnwdomaintype* db, int b) {
    // The row is found by the local node of the domain's own unknown, while the entry stored is
    // the partner's global unknown. A null domain skips its own side only.
    if (da) da->exchconnections.setindex(da->getnode(a), b);
    if (db) db->exchconnections.setindex(db->getnode(b), a);
}

// The overland unknown of node k of overland element m on the element's side of a wall.
int olfunknown(int m, int node) {
    using namespace vr_data;
    // node is a porous-medium node number, mapped here to its overland unknown. Only a wall node
    // needs the element, whose wallelemid picks the second index of link_olf2wall.
    int u = link_pm2olf(node);
    if (olf_wall && is_wallnode(u) != 0) {
        // Zero means the element was given no side, so the run stops here instead of using 0 as an
        // index into link_olf2wall.
        if (wallelemid(m) == 0)
            input_error("Overland element " + std::to_string(m) + " has no wall side for wall node " +
                        std::to_string(node) + ".");
        u = link_olf2wall(u, wallelemid(m));
    }
    return u;
}

// 3-D element set of the neighbour and exchange rules: count, nodes per element, parent and nodes.
int count3d() {
    // The count goes with nodesof3d: with tetra set, t runs over tetrahedra, otherwise over the
    // mesh elements. Mixing one count with the other numbering would read the wrong incidences.
    return vd::tetra ? vd::netet : vd::ne;
}
int nodes3d() {
    return vd::tetra ? 4 : vd::nln;
}
// Fills node and returns the element whose properties apply to t. Where elements are split into
// tetrahedra, that is the parent from element_3d; otherwise it is t itself. Callers must index
// iprop_dual and the like with the returned number, not with t.
int nodesof3d(int t, IVec8& node) {
    using namespace vr_data;
    const int n = nodes3d();
    const bool split = tetra && !tetramesh;
    for (int k = 1; k <= n; ++k) node(k) = split ? intet(k, t) : in(k, t);
    return split ? assembly_positions::element_3d(t) : t;
}

// Nodes of a 2-D element: fracture triangles also on tetrahedral meshes, overland by the fourth node.
int nodesof2d(int code, int m, IVec8& node) {
    using namespace vr_data;
    int n = 0;
    if (code == kind_frac) {
        // A zero fourth node marks a triangle. On a tetrahedral mesh the fourth entry is not
        // relied on, and three nodes are taken whatever it holds.
        n = inf(4, m) == 0 || tetramesh ? 3 : 4;
        for (int k = 1; k <= n; ++k) node(k) = inf(k, m);
    } else {
        n = inolf(4, m) == 0 ? 3 : 4;
        for (int k = 1; k <= n; ++k) node(k) = inolf(k, m);
    }
    return n;
}

// Each ordered pair is set, so the pattern is symmetric: a 4-node element makes 12 calls. Both
// directions are needed because pairflux books a flux at both ends. Elements with a common edge
// hand in the same pair again.
void allpairs(tnwdomaintype& d, int n, const IVec8& u) {
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            if (b != a) d.setneighbor(u(a), u(b));
}

// Checks, before the first extraction, the condition data that its lookups rely on.
void checkconditions() {
    using namespace bc_data;
    for (int c = 1; c <= nbc; ++c) {
        // Conditions of other equations are passed over, so their parameters are not tested here.
        if (bc_equation(c) != 1) continue;
        const std::string name = rt::rtrim(bc_name(c));
        if (bc_type(c) == bct::fluxnodaloutlet) {
            // The outlet's condition number is stored as a real parameter and truncated to an
            // integer, so 3.0 names condition 3. It must lie in 1..nbc.
            const int o = static_cast<int>(bc_parameters(1, c));
            if (o < 1 || o > nbc)
                input_error("Flux nodal from outlet BC " + name + ": outlet condition " + std::to_string(o) +
                            " is not a boundary condition of the model (1.." + std::to_string(nbc) + ").");
        } else if (bc_type(c) == bct::rainsnowmelt) {
            const auto& list = bc_facelist(c);
            for (int f = 1; f <= list.size; ++f)
                if (vd::ipm_olf_elem_map(list.element(f)) == 0)
                    input_error("Rain and snowmelt BC " + name + ": face " + std::to_string(f) +
                                " has no overland element on top.");
        }
    }
}

}  // namespace

// Null means that the kind has no domain of its own, either because it is absent or because it
// lies on the porous-medium unknowns. Callers test for this before using the pointer.
tnwdomaintype* domainofkind(model_components& model, int code) {
    const int i = model.domainmap(code);
    return i > 0 ? &model.domains(i) : nullptr;
}

// The porous medium always counts, the others only when present and, apart from the dual
// continuum, with scheme 1. Overland flow with another scheme plus wells with wellcplscheme 1
// gives 2.
int count_domains() {
    using namespace vr_data;
    return 1 + (dual_continuum ? 1 : 0) + (overland_flow && olf_scheme == 1 ? 1 : 0) +
           (fractures && frac_scheme == 1 ? 1 : 0) + (channelsexist && chancplscheme == 1 ? 1 : 0) +
           (wellsexist && wellcplscheme == 1 ? 1 : 0) + (tilesexist && tilecplscheme == 1 ? 1 : 0);
}

// Builds the model's structure in a fixed order: domain count, conditions, then for each existing
// domain its unknowns, condition columns and neighbours. Exchange connections come last.
void get_model_details_tnw(model_components& model) {
    using namespace vr_data;
    const int n = count_domains();
    model.initmodel(n);
    model.bc.initbc(bc_data::nbc, bc_data::bc_name, bc_data::bc_type, bc_data::bc_domain);
    checkconditions();
    DomainRow rows[7];
    domainrows(rows, n);
    rt::Array<bool> used;
    int k = 0;
    for (const DomainRow& r : rows) {
        if (!r.exists) continue;
        // Absent domains use up no local number, so the numbers run 1..n without gaps.
        ++k;
        model.setdomainmapping(k, r.code);
        tnwdomaintype& d = model.domains(k);
        d.init(r.name, r.tag, r.code, k, r.nodes, nunk, r.capacity, bc_data::nbc);
        if (r.code == kind_pm) {
            for (int i = 1; i <= nn; ++i) d.setunknown(i, pm_s + i - 1);
            // The first wall node, i = nn + 1, gets unknown wallnodestartpm, and the rest follow
            // on from it.
            for (int i = nn + 1; i <= r.nodes; ++i) d.setunknown(i, wallnodestartpm + (i - nn) - 1);
        } else {
            for (int i = 1; i <= r.nodes; ++i) d.setunknown(i, r.start + i - 1);
        }
        bccolumnsofdomain(r.code, used);
        d.usebccolumns(used);
        // The neighbour routines name nodes by their unknowns, so they run after the setunknown
        // loops. Each one returns without effect for kinds it does not handle.
        setneighbornodes3d(k, model);
        setneighbornodes2d(k, model);
        setneighbornodes1d(k, model);
    }
    // Each connection is entered in two domains, so this waits until all of them are mapped and
    // have their unknowns.
    setexchangeconnections(model);
}

// True for a part that is present but has no domain of its own. Its elements then add to the
// porous medium's neighbour rows and fluxes. The porous medium and the dual continuum give false.
bool sharespm(int code) {
    using namespace vr_data;
    switch (code) {
        case kind_olf:
            return overland_flow && olf_scheme != 1;
        case kind_frac:
            return fractures && frac_scheme != 1;
        case kind_chan:
            return channelsexist && chancplscheme != 1;
        case kind_well:
            return wellsexist && wellcplscheme != 1;
        case kind_tile:
            return tilesexist && tilecplscheme != 1;
        default:
            return false;
    }
}

void setneighbornodes1d(int iloc, model_components& model) {
    using namespace vr_data;
    const int code = model.loctnwdomainmap(iloc);
    tnwdomaintype& d = model.domains(iloc);
    auto pairs = [&d](int count, const rt::Array2<int>& inc, const rt::Array<int>* link) {
        for (int e = 1; e <= count; ++e) {
            // With a link array the nodes become the domain's own unknowns. Without one, the
            // porous-medium node numbers are used as unknowns directly.
            const int a = link ? (*link)(inc(1, e)) : inc(1, e), b = link ? (*link)(inc(2, e)) : inc(2, e);
            d.setneighbor(a, b);
            d.setneighbor(b, a);
        }
    };
    switch (code) {
        case kind_chan:
            pairs(channe, chanin, &pmchanlink);
            break;
        case kind_well:
            pairs(wellne, wellin, &pmwelllink);
            break;
        case kind_tile:
            pairs(tilene, tilein, &pmtilelink);
            break;
        case kind_pm:
            // Line elements on the porous-medium unknowns, at their nodes.
            if (sharespm(kind_chan)) pairs(channe, chanin, nullptr);
            if (sharespm(kind_well)) pairs(wellne, wellin, nullptr);
            if (sharespm(kind_tile)) pairs(tilene, tilein, nullptr);
            break;
        default:
            break;
    }
}

void setneighbornodes2d(int iloc, model_components& model) {
    using namespace vr_data;
    const int code = model.loctnwdomainmap(iloc);
    tnwdomaintype& d = model.domains(iloc);
    IVec8 node, u;
    // Each element's unknowns as the 2-D assembly takes them: its own, or with nodes shared by the
    // porous medium, the porous-medium unknowns (the overland element's over its 3-D element).
    auto elements = [&](int kind) {
        // In the porous-medium pass the elements are those of a kind without its own domain, so
        // their nodes map to porous-medium unknowns.
        const bool shared = code == kind_pm;
        const int count = kind == kind_frac ? nfe : nolfe;
        for (int m = 1; m <= count; ++m) {
            const int n = nodesof2d(kind, m, node);
            for (int k = 1; k <= n; ++k) {
                if (kind == kind_frac)
                    u(k) = shared ? node(k) : link_pm2frac(node(k));
                else
                    u(k) = shared ? getpmunknown(node(k), iolf_3d_elem_map(m)) : olfunknown(m, node(k));
            }
            allpairs(d, n, u);
        }
    };
    if (code == kind_frac || code == kind_olf) elements(code);
    if (code == kind_pm) {
        if (sharespm(kind_frac)) elements(kind_frac);
        if (sharespm(kind_olf)) elements(kind_olf);
    }
}

void setneighbornodes3d(int iloc, model_components& model) {
    using namespace vr_data;
    const int code = model.loctnwdomainmap(iloc);
    if (code != kind_pm && code != kind_dual) return;
    tnwdomaintype& d = model.domains(iloc);
    const int count = count3d(), n = nodes3d();
    IVec8 node, u;
    // Every element takes part whatever its activity: an element switched on later brings no
    // connection that the packed rows lack.
    for (int t = 1; t <= count; ++t) {
        const int g = nodesof3d(t, node);
        // Elements without a dual zone have no dual flow, so their nodes are not connected through
        // them.
        if (code == kind_dual && iprop_dual(g) == 0) continue;
        for (int k = 1; k <= n; ++k) u(k) = code == kind_pm ? getpmunknown(node(k), g) : link_pm2d(node(k));
        allpairs(d, n, u);
    }
    // Wall leakage flows between a wall unknown and its linked partner, which need not share an
    // element. get_flux_3d books that flow as a neighbour flux, so the pair needs entries in both
    // rows.
    if (code == kind_pm && usewallleakage) {
        for (int w = wallnodestartpm; w <= wallnodeendpm; ++w) {
            const int p = linkwallnodepm(w - wallnodestartpm + 1);
            d.setneighbor(p, w);
            d.setneighbor(w, p);
        }
    }
}

void setexchangeconnections(model_components& model) {
    using namespace vr_data;
    tnwdomaintype* pm = domainofkind(model, kind_pm);
    tnwdomaintype* dual = domainofkind(model, kind_dual);
    tnwdomaintype* olf = domainofkind(model, kind_olf);
    IVec8 node;
    // Porous medium with the dual continuum, recorded by the porous-medium pass.
    if (dual) {
        const int count = count3d(), n = nodes3d();
        for (int t = 1; t <= count; ++t) {
            const int g = nodesof3d(t, node);
            if (iprop_dual(g) == 0) continue;
            for (int k = 1; k <= n; ++k) exchangepair(dual, link_pm2d(node(k)), pm, getpmunknown(node(k), g));
        }
    }
    // Overland flow with the porous medium and the dual continuum.
    if (olf) {
        for (int m = 1; m <= nolfe; ++m) {
            const int n = nodesof2d(kind_olf, m, node);
            const int e3 = iolf_3d_elem_map(m);
            for (int k = 1; k <= n; ++k)
                exchangepair(olf, olfunknown(m, node(k)), pm, getpmunknown(node(k), e3));
            // Overland elements exchange with the dual continuum only where the 3-D element e3 has
            // a dual zone, the same test get_flux_2d makes before booking the flux.
            if (dual && iprop_dual(e3) != 0)
                for (int k = 1; k <= n; ++k)
                    exchangepair(olf, olfunknown(m, node(k)), dual, link_pm2d(node(k)));
        }
    }
    if (tnwdomaintype* frac = domainofkind(model, kind_frac)) {
        for (int m = 1; m <= nfe; ++m) {
            const int n = nodesof2d(kind_frac, m, node);
            for (int k = 1; k <= n; ++k) exchangepair(frac, link_pm2frac(node(k)), pm, node(k));
        }
    }
    // Line elements: the channel's overland partner first, then the porous-medium partner. Without
    // an overland domain the channel's overland partners are porous-medium unknowns.
    struct Line {
        int code, count;
        const rt::Array2<int>* inc;
        const rt::Array<int>* link;
        // Whether the line exchanges with the porous medium and with overland flow. These match
        // couple_pm and couple_olf in get_flux_1d, so the fluxes booked there find their
        // connections.
        bool pmx, olfx;
    };
    const Line lines[] = {
        {kind_chan, channe, &chanin, &pmchanlink, !impmat, overland_flow},
        {kind_well, wellne, &wellin, &pmwelllink, !impmat, false},
        {kind_tile, tilene, &tilein, &pmtilelink, !impmat, false},
    };
    for (const Line& l : lines) {
        tnwdomaintype* d = domainofkind(model, l.code);
        if (!d) continue;
        for (int e = 1; e <= l.count; ++e) {
            for (int k = 1; k <= 2; ++k) {
                const int p = (*l.inc)(k, e);
                const int u = (*l.link)(p);
                if (l.olfx) {
                    // Without an overland domain w is p itself and the partner domain is the
                    // porous medium, so a channel with both flags set names the same pair twice.
                    const int w = olf_scheme == 1 ? link_pm2olf(p) : p;
                    exchangepair(d, u, olf ? olf : pm, w);
                }
                if (l.pmx) exchangepair(d, u, pm, p);
            }
        }
    }
}

void set_model_time_tnw(model_components& model) {
    // Hands over the step length and the simulation time as they stand at the call, so it has to
    // be called again for each step interpreted.
    model.settimecomponents(vd::delta, vd::sim_time);
}

}  // namespace tnw::tnw_routines
