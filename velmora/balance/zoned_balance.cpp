// Zoned fluid balance: per overland zone, the balance of the ground columns below its surface
// elements layer by layer and of the surface water on them.
#include "velmora/balance/zoned_balance.h"

#include <algorithm>
#include <array>
#include <vector>

#include "rt/text.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/evapotranspiration.h"
#include "velmora/bc/interception.h"
#include "velmora/bc/potentialet.h"
#include "velmora/faces/faces.h"
#include "velmora/flow/assembly_element_2d.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Column and sheet numbers rest on nodes being numbered sheet by sheet with equal counts. With nn
// = 300 and nz = 3 a sheet has 100 nodes, and node 205 is in column 5 of sheet 3.
int nodes_per_sheet() {
    return vd::nz > 0 ? vd::nn / vd::nz : vd::nn;
}
int column_of(int n) {
    return (n - 1) % nodes_per_sheet() + 1;
}
int sheet_of(int n) {
    return (n - 1) / nodes_per_sheet() + 1;
}
// Number of element layers, 0 when there are no 2-D elements, which makes the layer loops below
// empty. The surface water uses the row after the last layer.
int layers() {
    return vd::ne2d > 0 ? vd::ne / vd::ne2d : 0;
}
// A zero fourth node marks a triangle.
int olf_count(int k) {
    return vd::inolf(4, k) == 0 ? 3 : 4;
}

// Zones of every node column: the zones (or only zone `only`) of the surface elements holding a
// node of the column, sorted.
struct ColumnZones {
    // Offsets into zones: column col owns the entries from start[col - 1] up to, but not
    // including, start[col].
    std::vector<int> start;
    std::vector<int> zones;
    // The span points into this object's own vector, so it must not outlive the object.
    std::span<const int> of(int col) const {
        return {zones.data() + start[static_cast<std::size_t>(col - 1)],
                static_cast<std::size_t>(start[static_cast<std::size_t>(col)] -
                                         start[static_cast<std::size_t>(col - 1)])};
    }
    // The binary search relies on the sorting done in column_zones.
    bool has(int col, int z) const {
        const auto s = of(col);
        return std::binary_search(s.begin(), s.end(), z);
    }
};

// Collects the zones per column without duplicates, sorts them and packs them into one array. A
// column touched by elements of zones 3, 1 and 3 gets {1, 3}, or {3} when only is 3. Columns
// inside a zone hold one entry and those on a border between zones hold several, which is how
// on_edge and lateral find the borders.
ColumnZones column_zones(int only) {
    const int nnl = nodes_per_sheet();
    std::vector<std::vector<int>> per(static_cast<std::size_t>(nnl));
    for (int k = 1; k <= vd::nolfe; ++k) {
        const int z = vd::iolf_id_elem(k);
        if (only != 0 && z != only) continue;
        for (int j = 1; j <= olf_count(k); ++j) {
            auto& v = per[static_cast<std::size_t>(column_of(vd::inolf(j, k)) - 1)];
            if (std::find(v.begin(), v.end(), z) == v.end()) v.push_back(z);
        }
    }
    ColumnZones c;
    // One entry more than there are columns, so the last column also has an end offset.
    c.start.assign(static_cast<std::size_t>(nnl) + 1, 0);
    for (int i = 0; i < nnl; ++i) {
        auto& v = per[static_cast<std::size_t>(i)];
        std::sort(v.begin(), v.end());
        c.start[static_cast<std::size_t>(i) + 1] =
            c.start[static_cast<std::size_t>(i)] + static_cast<int>(v.size());
        c.zones.insert(c.zones.end(), v.begin(), v.end());
    }
    return c;
}

// Splits a flow into the non-negative and negative accumulators.
void split(double q, double& pos, double& neg) {
    if (q < 0.0)
        neg += q;
    else
        pos += q;
}

using vr_data::head_of;

// Lateral flows of one element's pairs: for every zone of local node i's column that local node
// j's column lacks, A(i, j) (h(i) - h(j)) is the flow into that zone at row r.
template <class Mat>
void lateral(const ColumnZones& cz, int n, const IVec8& col, const Mat& a, const Vec8& h, int r) {
    // Ordered pairs are visited both ways, so each side books its own view of a flow. If column i
    // holds zones {1, 2} and column j holds {2}, the pair (i, j) adds to zone 1 and the pair (j,
    // i) adds nothing, because zone 2 is on both sides.
    for (int i = 1; i <= n; ++i) {
        const auto zi = cz.of(col(i));
        if (zi.empty()) continue;
        for (int j = 1; j <= n; ++j) {
            if (j == i || col(j) == col(i)) continue;
            const double q = a(i, j) * (h(i) - h(j));
            for (int z : zi)
                if (!cz.has(col(j), z))
                    split(q, vd::zoned_mbal_hflux_pos(z, r), vd::zoned_mbal_hflux_neg(z, r));
        }
    }
}

// True when an element with these node columns adds a lateral flow to some zone.
bool on_edge(const ColumnZones& cz, int n, const IVec8& col) {
    // Looks for a zone held by one of the columns and missing from another. An element outside the
    // selected zone also qualifies when it touches the zone's border.
    for (int i = 1; i <= n; ++i)
        for (int z : cz.of(col(i)))
            for (int j = 1; j <= n; ++j)
                if (!cz.has(col(j), z)) return true;
    return false;
}

// The pieces of 3-D element e assembled by the balance: the element itself, or its tetrahedra
// when the matrices are formed on a split.
int pieces_3d(int e, int& first) {
    // Tetrahedra are numbered element by element, six for an eight-node element and three
    // otherwise. Element 4 with eight nodes owns tetrahedra 19 to 24.
    if (vd::tetra && !vd::tetramesh) {
        const int per = vd::nln == 8 ? 6 : 3;
        first = (e - 1) * per + 1;
        return per;
    }
    first = e;
    return 1;
}

}  // namespace

// Refers to zone z's entries in the global table itself, so what fbalbc_potentialet_zoned_mbal
// subtracts through it lands in zoned_mbal_et.
ZoneRow zoned_et_row(int z) {
    return {&vd::zoned_mbal_et(z, 1), vd::zoned_mbal_et.size(1)};
}

// Reassembles the 3-D element matrices under each surface element, layer by layer, and turns them
// into storage, vertical and lateral flows per zone. Zone 0 in only means all zones. Results are
// added to the tables, which are not cleared here.
void global_assembly_3d_zoned_mbal(int only) {
    const ColumnZones cz = column_zones(only);
    const bool split_tets = vd::tetra && !vd::tetramesh;
    const int nodes = split_tets ? 4 : vd::nln;
    IVec8 node, unk, partner, col;
    Mat8 a;
    Vec8 b, stor, vol, diag, dualc, dualq, wallc, wallq, h;
    Mat8x2 dualdq, walldq;
    for (int layer = 1; layer <= layers(); ++layer) {
        for (int k = 1; k <= vd::nolfe; ++k) {
            const int zk = vd::iolf_id_elem(k);
            // Reduces the mapped 3-D element to its place within a layer and moves it to the
            // current layer. With ne2d = 50 and a mapped element 120, the place is 20, giving
            // element 20 in layer 1 and 70 in layer 2.
            const int e = (vd::iolf_3d_elem_map(k) - 1) % vd::ne2d + 1 + (layer - 1) * vd::ne2d;
            if (vd::inactive(e) != 0) continue;
            const bool own = only == 0 || zk == only;
            int first = 0;
            const int count = pieces_3d(e, first);
            for (int j = first; j < first + count; ++j) {
                for (int m = 1; m <= nodes; ++m) {
                    node(m) = split_tets ? vd::intet(m, j) : vd::in(m, e);
                    col(m) = column_of(node(m));
                }
                const bool edge = on_edge(cz, nodes, col);
                // An element of another zone is still assembled when it lies on an edge, because
                // its matrix carries part of the lateral flow across the border.
                if (!own && !edge) continue;
                for (int m = 1; m <= nodes; ++m) {
                    unk(m) = vd::getpmunknown(node(m), e);
                    partner(m) = vd::dual_continuum ? vd::link_pm2d(node(m)) : 0;
                    h(m) = head_of(unk(m), node(m));
                }
                double vdt = 0.0;
                assembly_element_3d(j, unk, a, b, stor, vol, vdt, diag, dualc, dualq, partner, dualdq, node,
                                    wallc, wallq, walldq);
                // Where a dual continuum shares the element, the porous medium's matrix and
                // storage are weighted by its volume fraction. Just these two are scaled, as they
                // are the only assembly results used below.
                if (vd::dual_continuum && vd::iprop_dual(e) >= 1) {
                    const double w = vd::getvolumefractionpm(e);
                    for (int m = 1; m <= nodes; ++m) {
                        for (int l = 1; l <= nodes; ++l) a(m, l) *= w;
                        stor(m) *= w;
                    }
                }
                if (own) {
                    double s = 0.0;
                    for (int m = 1; m <= nodes; ++m) s += stor(m);
                    vd::zoned_mbal_storage(zk, layer) += s;
                    // Vertical flow from the layer's lower sheet to its upper sheet.
                    for (int i = 1; i <= nodes; ++i) {
                        // Pairs every lower-sheet node with every upper-sheet node of the piece,
                        // not just those of one column. In layer 2 these are sheets 2 and 3. The
                        // product is the flow into the upper node, so upward flow goes to the
                        // positive accumulator.
                        if (sheet_of(node(i)) != layer) continue;
                        for (int u = 1; u <= nodes; ++u) {
                            if (sheet_of(node(u)) != layer + 1) continue;
                            split(a(u, i) * (h(u) - h(i)), vd::zoned_mbal_vflux_pos(zk, layer),
                                  vd::zoned_mbal_vflux_neg(zk, layer));
                        }
                    }
                }
                // Not tied to own: lateral books to the zones of the columns, whichever zone the
                // element belongs to.
                if (edge) lateral(cz, nodes, col, a, h, layer);
            }
        }
    }
}

// Surface counterpart of the 3-D routine, with the same rule for own and edge elements. Its
// results go to the row above the top layer: with 5 layers, row 6.
void global_assembly_2d_zoned_mbal(int only) {
    const ColumnZones cz = column_zones(only);
    const int r = layers() + 1;
    IVec8 node, unk, partner, dual, col;
    Mat8 a;
    Vec8 b, stor, vol, ds, cx, qx, cf, qf, cd, qd, h;
    Mat8x2 jx, jf, jd;
    for (int k = 1; k <= vd::nolfe; ++k) {
        if (vd::inactive_olfe(k) != 0) continue;
        const int zk = vd::iolf_id_elem(k);
        const bool own = only == 0 || zk == only;
        const int n = olf_count(k);
        for (int m = 1; m <= n; ++m) {
            node(m) = vd::inolf(m, k);
            col(m) = column_of(node(m));
        }
        const bool edge = on_edge(cz, n, col);
        if (!own && !edge) continue;
        for (int m = 1; m <= n; ++m) {
            // With olf_scheme 0 the surface shares the porous-medium unknown below it; otherwise
            // the linked overland unknown replaces it. A wall node has separate unknowns per wall
            // element, so the one belonging to element k must be looked up.
            partner(m) = vd::getpmunknown(node(m), vd::iolf_3d_elem_map(k));
            int u = partner(m);
            if (vd::olf_scheme != 0) {
                u = vd::link_pm2olf(node(m));
                if (vd::olf_wall && vd::is_wallnode(u) != 0) u = vd::link_olf2wall(u, vd::wallelemid(k));
            }
            unk(m) = u;
            h(m) = head_of(u, node(m));
        }
        double vdt = 0.0;
        assembly_element_2d(k, node, unk, n, a, b, stor, vol, vdt, ds, jx, cx, qx, jf, cf, qf, dual, jd, cd,
                            qd);
        if (own) {
            double s = 0.0;
            for (int m = 1; m <= n; ++m) {
                s += stor(m);
                // The nodal exchange terms qx stand in the vertical flux columns of the surface
                // row.
                split(qx(m), vd::zoned_mbal_vflux_pos(zk, r), vd::zoned_mbal_vflux_neg(zk, r));
            }
            vd::zoned_mbal_storage(zk, r) += s;
        }
        if (edge) lateral(cz, n, col, a, h, r);
    }
}

namespace {

// Geometry of one boundary face: its 3-D element, the overland element mapped to it, and up to
// four nodes with their weights. Only the first count entries of nodes and w are used.
struct Face {
    int element = 0, face = 0, surface = 0, count = 0;
    std::array<int, 4> nodes{};
    double x = 0, y = 0, z = 0, area = 0, parea = 0;
    std::array<float, 4> w{};
};

Face face_of(int ibc, int f) {
    const auto& list = bc_data::bc_facelist(ibc);
    Face g;
    g.element = list.element(f);
    g.face = list.face(f);
    faces::getfaceinfo(g.element, list.face(f), g.count, g.nodes, g.x, g.y, g.z, g.area, g.parea, g.w);
    g.surface = vd::ipm_olf_elem_map(g.element);
    return g;
}

// The meaning of selection depends on the run. In a zoned balance it holds one zone number per
// surface element, so surface element 5 reads selection[4]. With an area selection it is a bit set
// tested at s. With neither, every face passes, even one without a surface element.
bool selected(int z, int s, std::span<const std::int32_t> selection) {
    if (vd::zoned_flow_mass_balance) return s > 0 && selection[static_cast<std::size_t>(s - 1)] == z;
    if (!vd::gomassbalanceselectarea) return true;
    if (s < 1) return false;
    const bitarraymod::ConstBitWords bits(selection.data(), static_cast<std::int64_t>(selection.size()));
    return bitarraymod::bitarraytest(bits, s);
}

bool seeping(int u) {
    return (vd::existbc_seepage && vd::seepage_nodeactive(u)) ||
           (vd::existbc_seepagenode && vd::seepagenode_nodeactive(u));
}

}  // namespace

// Adds to inflow and outflow without resetting them, so the caller supplies the starting values. A
// face rate is spread over the nodes by weight, and the sign of the rate decides which total it
// joins.
void fbalbc_flux_zoned_mbal(int z, int ibc, int panel, std::span<const std::int32_t> selection,
                            double& inflow, double& outflow) {
    const auto& list = bc_data::bc_facelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    const bool rain = bc_data::bc_type(ibc) == bct::rain;
    for (int f = 1; f <= list.size; ++f) {
        const Face g = face_of(ibc, f);
        if (!selected(z, g.surface, selection)) continue;
        double v = 0.0;
        getbcpointvalue(ibc, panel, f, g.x, g.y, g.z, v);
        const double a = rain ? g.parea : g.area;
        // The rate the condition applies: under interception its share of what passes the canopy.
        const double rate = applied_face_rate(g.element, g.face, v, rain);
        for (int i = 0; i < g.count; ++i) {
            int u = 0;
            pm_node_to_nunk(d, g.nodes[static_cast<std::size_t>(i)], u);
            // Leaves out nodes without an unknown in this domain, active seepage nodes and nodes
            // whose ic flag is set, so their share enters neither total.
            if (u < 1 || seeping(u) || vd::ic(u)) continue;
            // With weight 0.25, area 8 and rate 0.5 the node contributes 1.0.
            const double q = g.w[static_cast<std::size_t>(i)] * a * rate;
            if (q > 0.0)
                inflow += q;
            else
                outflow += q;
        }
    }
}

// Meets the potential evapotranspiration of a face in a fixed order: surface water first, then
// transpiration from the top layer down, then soil evaporation from the top layer down. All three
// work on the same avail, so whatever an earlier stage uses is lost to the later ones. Amounts are
// subtracted from et, so water leaving the zone appears as negative.
void fbalbc_potentialet_zoned_mbal(int z, int ibc, int panel, std::span<const std::int32_t> selection,
                                   ZoneRow et) {
    const int nzet = vd::nzones_etprop;
    rt::Array<double> mcc, bcc;
    // At least one entry is allocated even when there are no evapotranspiration zones.
    mcc.allocate(std::max(nzet, 1));
    bcc.allocate(std::max(nzet, 1));
    compute_mcc_et_time(nzet, mcc);
    compute_bcc_et_time(nzet, bcc);
    compute_rootdepth_et_time();

    const auto& list = bc_data::bc_facelist(ibc);
    const int d = bc_data::bc_domain(ibc);
    const int nln = vd::nln;
    // The upper face has the second half of the local nodes: 5 to 8 for an eight-node element, 4
    // to 6 for a six-node one.
    const int half = nln / 2;
    const int nl = layers();
    const int rsurf = nl + 1;
    for (int f = 1; f <= list.size; ++f) {
        const Face g = face_of(ibc, f);
        if (!selected(z, g.surface, selection)) continue;
        const int e = g.element;
        double v = 0.0;
        getbcpointvalue(ibc, panel, f, g.x, g.y, g.z, v);
        const double pet = std::max(0.0, v);
        const double lai = getlaivalue(e);
        const int zet = vd::ipm_et_id_elem(e);
        const double m = mcc(zet), c = bcc(zet);
        const double ecan = vd::ecan_et(e);
        // Nothing is left for the ground once ecan has used up the potential, or if the potential
        // was zero or negative to begin with.
        if ((pet - ecan) * g.area <= 0.0) continue;

        // Per upper local position of e: the face's share of area and the potential still open.
        Vec8 aw, avail;
        IVec8 top;
        for (int p = half + 1; p <= nln; ++p) {
            top(p) = vd::in(p, e);
            for (int i = 0; i < g.count; ++i) {
                if (g.nodes[static_cast<std::size_t>(i)] != top(p)) continue;
                const double w = g.w[static_cast<std::size_t>(i)];
                aw(p) = w * g.area;
                // With weight 0.25, pet 5, ecan 1 and area 10 the node starts with 10.
                avail(p) = w * (pet - ecan) * g.area;
            }
        }
        auto open = [&]() {
            double s = 0.0;
            for (int p = half + 1; p <= nln; ++p) s += avail(p);
            return s;
        };

        Vec8 krel;
        if (vd::overland_flow) {
            Vec8 depth, depth_p, es, es_p;
            for (int p = half + 1; p <= nln; ++p) {
                const int u = vd::olf_scheme == 0 ? top(p) : vd::link_pm2olf(top(p));
                // A dry or very shallow node is given min_depth. The second depth is larger by
                // epsilon and yields the second result es_p; the balance books es.
                depth(p) = std::max(vd::hnew(u), vd::min_depth);
                depth_p(p) = depth(p) + vd::epsilon;
            }
            compute_evaporation_olf(e, g.surface, half, aw, depth, depth_p, pet, avail, es, es_p, lai, m, c,
                                    krel);
            double s = 0.0;
            for (int p = half + 1; p <= nln; ++p) s += es(p);
            et(rsurf) -= s;
            if (open() <= 0.0) continue;
        }

        // Saturations at the upper nodes of the layer element ek, and its porosity.
        auto saturations = [&](int ek, Vec8& sw, Vec8& sw_p) {
            IVec8 u, n;
            layer_saturations(ek, d == 3, sw, sw_p, u, n);
            return vd::por(vd::iprop(ek));
        };

        double ttot = 0.0;
        // Goes down one layer per step and stops at the first layer without a root fraction. With
        // 5 layers, ne2d = 50 and e = 220, step 1 is element 170 and books to row 4. The row nl -
        // k is right only if e lies in the top layer.
        for (int k = 0; k < nl && vd::rdf_et_el(e - k * vd::ne2d) > 0.0; ++k) {
            const int ek = e - k * vd::ne2d;
            Vec8 sw, sw_p, t, t_p;
            const float por = saturations(ek, sw, sw_p);
            compute_transpiration(ek, nln, aw, por, sw, sw_p, pet, t, t_p, avail, lai, m, c);
            double s = 0.0;
            for (int p = half + 1; p <= nln; ++p) s += t(p);
            // The transpiration total over the layers is needed below, where compute_evaporation
            // takes it as an argument.
            ttot += s;
            et(nl - k) -= s;
            if (open() <= 0.0) break;
        }
        if (open() <= 0.0) continue;
        // Same descent as for transpiration, but governed by the evaporation fraction, so the two
        // may reach different depths.
        for (int k = 0; k < nl && vd::edf_et_el(e - k * vd::ne2d) > 0.0; ++k) {
            const int ek = e - k * vd::ne2d;
            Vec8 sw, sw_p, ev, ev_p;
            const float por = saturations(ek, sw, sw_p);
            compute_evaporation(ek, nln, aw, por, sw, sw_p, pet, ev, ev_p, avail, lai, ttot, m, c, krel);
            double s = 0.0;
            for (int p = half + 1; p <= nln; ++p) s += ev(p);
            et(nl - k) -= s;
            if (open() <= 0.0) break;
        }
    }
}

// Writes one record for zone z: time, precipitation, total evapotranspiration, then six values per
// row from row nz down to row 1. With nz = 4 that makes 27 numbers. Anything reading the record
// depends on this order.
void zoned_mbal_output(filebuffermod::FileBuffer& buffer, int z) {
    const int nz = vd::nz;
    double ettot = 0.0;
    for (int r = 1; r <= nz; ++r) ettot += vd::zoned_mbal_et(z, r);
    // Cleared first so the buffer holds this record alone.
    buffer.clearfilebuf();
    buffer.writereal8(vd::sim_time, "(ES23.15E3)");
    const char* f = "(ES20.10E3)";
    buffer.writereal8(vd::zoned_mbal_precip(z), f);
    buffer.writereal8(ettot, f);
    for (int r = nz; r >= 1; --r)
        for (double v :
             {vd::zoned_mbal_et(z, r), vd::zoned_mbal_storage(z, r), vd::zoned_mbal_hflux_pos(z, r),
              vd::zoned_mbal_hflux_neg(z, r), vd::zoned_mbal_vflux_pos(z, r), vd::zoned_mbal_vflux_neg(z, r)})
            buffer.writereal8(v, f);
}

}  // namespace tnw
