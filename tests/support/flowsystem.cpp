/*
 * Sets up a small column mesh with a sparse matrix and repeatable arbitrary values in the global
 * model state, and finds what changes in that state. makecolumn comes first, because fillsystem
 * sizes the pattern and the vectors from its node, element and unknown counts. A test then takes a
 * snapshot, applies the code under test, takes a second snapshot and passes both to changes. entry
 * translates a row and column into the position in r that such a change reports.
 */
#include "support/flowsystem.h"

#include <algorithm>
#include <sstream>

#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"

namespace tnw::testing {

void makecolumn(ColumnKind kind, int layers) {
    using namespace vr_data;
    const bool block = kind == ColumnKind::block;
    const bool tetra = kind == ColumnKind::tetra;
    const int m = block ? 4 : 3;
    // The third corner is (1,1) for the square and (0,1) for the triangle; the fourth is read only
    // when a sheet has 4 nodes.
    const double px[4] = {0.0, 1.0, block ? 1.0 : 0.0, 0.0};
    const double py[4] = {0.0, 0.0, 1.0, 1.0};
    blockel = block;
    tetramesh = tetra;
    yvert = false;
    // The porous medium alone, whatever domains an earlier test added.
    dual_continuum = finite_diff = cutoffwallpm = usewallleakage = olf_wall = false;
    nfe = nolfe = channe = wellne = tilene = 0;
    nln = tetra ? 4 : 2 * m;
    nz = layers + 1;
    nn = m * nz;
    // The three tetrahedra of a layer count as elements of one sheet, so 2 layers make 6 elements.
    ne2d = tetra ? 3 : 1;
    ne = ne2d * layers;
    nunk = nn;
    x.allocate(nn);
    y.allocate(nn);
    z.allocate(nn);
    elev.allocate(nn);
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= m; ++j) {
            const int n = j + (k - 1) * m;
            x(n) = px[j - 1];
            y(n) = py[j - 1];
            z(n) = k - 1;
            elev(n) = k - 1;
        }
    in.allocate(nln, ne);
    for (int l = 1; l <= layers; ++l) {
        if (tetra) {
            // Bottom nodes 1-3 and top nodes 4-6 of the layer's prism, three to a tetrahedron.
            const int split[3][4] = {{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}};
            // Node numbers shift by m per layer and element numbers by 3. In layer 2, the second
            // tetrahedron is element 5 with nodes 5, 6, 7 and 8.
            for (int t = 0; t < 3; ++t)
                for (int j = 0; j < 4; ++j) in(j + 1, 3 * (l - 1) + t + 1) = split[t][j] + (l - 1) * m;
            continue;
        }
        for (int j = 1; j <= m; ++j) {
            // The bottom face comes first and the top face follows in the same corner order: block
            // 2 has nodes 5 to 8, then 9 to 12.
            in(j, l) = j + (l - 1) * m;
            in(j + m, l) = j + l * m;
        }
    }
    meshaabb = {0.0, 1.0, 0.0, 1.0, 0.0, static_cast<double>(layers)};
    link_pm2olf.allocate(nn);
    iprop.allocate(ne);
    // All elements share zone 1, which is why one entry per conductivity array is enough below.
    iprop.fill(1);
    inactive.allocate(2 * ne);
    for (auto* k : {&kxx, &kyy, &kzz}) {
        k->allocate(1);
        k->fill(1.0);
    }
}

namespace {

// A small deterministic generator of values in [lo, hi).
struct Lcg {
    unsigned s;
    double next(double lo, double hi) {
        // Unsigned arithmetic wraps without undefined behaviour, so a seed gives the same sequence
        // each time. The lowest 8 bits, the least random ones, are dropped; the other 24 divided
        // by 2^24 give a fraction in [0, 1).
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<double>(s >> 8) / static_cast<double>(1u << 24);
    }
};

}  // namespace

void fillsystem(bool headform, unsigned seed) {
    using namespace vr_data;
    // Room for the element couplings and those of any surface unknowns a test adds.
    nja = nln * nln * ne + 16 * nunk;
    precondmod::setup_iaja();
    saturated = headform;
    Lcg g{seed};
    for (int q = 1; q <= nja; ++q) r(q) = g.next(-1.0, 1.0);
    // Overwrites the diagonal, whose positions come from setup_iaja, with values well away from
    // zero. The order of the draws matters: an extra one changes every later value for the same
    // seed.
    for (int i = 1; i <= nunk; ++i) r(iadpiv(i)) = g.next(5.0, 10.0);
    for (auto* a : {&gb, &hnew, &hold, &delu}) {
        if (!a->allocated() || a->size() != nunk) a->allocate(nunk);
    }
    ic.allocate(nunk);
    for (int i = 1; i <= nunk; ++i) {
        gb(i) = g.next(-2.0, 2.0);
        // In the head form the elevation is added, so the pressure head stays within 0.5 of zero
        // at each node. Unknowns beyond nn have no elevation of their own here and take that of
        // the last node.
        hnew(i) = g.next(-0.5, 0.5) + (headform ? elev(std::min(i, nn)) : 0.0);
        hold(i) = g.next(-0.5, 0.5) + (headform ? elev(std::min(i, nn)) : 0.0);
        delu(i) = g.next(-0.1, 0.1);
    }
    epsilon = 1.0e-6;
    // A time step already set by the test is kept; only zero is replaced.
    if (delta == 0.0) delta = 1.0;
}

int entry(int i, int j) {
    return precondmod::getmatrixindex(i, j);
}

namespace {

template <class T>
void put(Snapshot& s, const std::string& name, const rt::Array<T>& a) {
    // An unallocated array gets no entry in the snapshot, which changes later treats as nothing to
    // compare.
    if (!a.allocated()) return;
    std::vector<double> v(static_cast<std::size_t>(a.size()));
    for (int i = 1; i <= a.size(); ++i) v[static_cast<std::size_t>(i - 1)] = static_cast<double>(a(i));
    s.arrays[name] = std::move(v);
}

}  // namespace

Snapshot snapshot() {
    using namespace vr_data;
    Snapshot s;
    put(s, "r", r);
    put(s, "gb", gb);
    put(s, "hnew", hnew);
    put(s, "delu", delu);
    put(s, "ic", ic);
// The array's own name becomes its key, so the two cannot drift apart.
#define TNW_SNAP(a) put(s, #a, a)
    TNW_SNAP(qbc_head);
    TNW_SNAP(qbc_flux);
    TNW_SNAP(qbc_fluxnodal);
    TNW_SNAP(qbc_fluxnodalpressure);
    TNW_SNAP(qbc_fluxnodaloutlet);
    TNW_SNAP(qbc_fluxtnw);
    TNW_SNAP(qbc_irrigation);
    TNW_SNAP(qbc_potentialet);
    TNW_SNAP(qbc_npet);
    TNW_SNAP(qbc_freedrainage);
    TNW_SNAP(qbc_simpledrain);
    TNW_SNAP(qbc_tunnel);
    TNW_SNAP(qbc_makeupwater);
    TNW_SNAP(qbc_simpleriver);
    TNW_SNAP(qbc_seepagenode);
    TNW_SNAP(qbc_seepage);
    TNW_SNAP(qbc_zerodepthgradient);
    TNW_SNAP(qbc_criticaldepth);
    TNW_SNAP(qbc_criticaldepthchan);
    TNW_SNAP(qbc_snowmelt);
    TNW_SNAP(qbc_fluidtransfer);
    TNW_SNAP(qbc_rainsnowmelt);
    TNW_SNAP(qbc_reservoir);
    TNW_SNAP(qbc_reservoirspillway);
    TNW_SNAP(rainbcflux);
    TNW_SNAP(simpledrain_nodeactive);
    TNW_SNAP(tunnel_nodeactive);
    TNW_SNAP(makeupwater_nodeactive);
    TNW_SNAP(seepagenode_nodeactive);
    TNW_SNAP(seepage_nodeactive);
#undef TNW_SNAP
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc) {
        // Conditions without a flow record are skipped, but the keys keep the condition number.
        if (!bc_data::bc_flow.allocated() || bc_data::bc_flow(ibc).size() == 0) continue;
        put(s, "flow.in." + std::to_string(ibc), bc_data::bc_flow(ibc).inflow);
        put(s, "flow.out." + std::to_string(ibc), bc_data::bc_flow(ibc).outflow);
    }
    return s;
}

// The comparison is exact, with no tolerance, so even a change in the last bit is reported, and a
// NaN is reported even when it was there before. Arrays present in only one snapshot are passed
// over, and arrays of different length are compared over their common part.
std::vector<Change> changes(const Snapshot& before, const Snapshot& after) {
    std::vector<Change> c;
    for (const auto& [name, b] : before.arrays) {
        auto it = after.arrays.find(name);
        if (it == after.arrays.end()) continue;
        const auto& a = it->second;
        for (std::size_t i = 0; i < b.size() && i < a.size(); ++i)
            if (a[i] != b[i]) c.push_back({name, static_cast<int>(i + 1), b[i], a[i]});
    }
    return c;
}

std::string describe(const std::vector<Change>& c) {
    std::ostringstream o;
    // 17 significant digits tell any two different doubles apart, so a reported change never
    // prints as two equal numbers.
    o.precision(17);
    for (const auto& x : c) o << x.name << "(" << x.index << "): " << x.before << " -> " << x.after << "\n";
    return o.str();
}

}  // namespace tnw::testing
