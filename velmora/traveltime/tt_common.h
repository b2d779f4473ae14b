// Shared look-ups of the travel-time analysis: age values, the element blocks of the per-element
// arrays, node lists of the elements of each domain and the overland node mapping.
#pragma once

#include <cstdint>

#include "rt/array.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::traveltime {

namespace vd = vr_data;

// Domain codes of the analysis.
inline constexpr int code_pm = 3, code_frac = 2, code_olf = 22, code_chan = 21;

// Position of the age value of unknown i in a concentration vector of species s.
inline std::int64_t age_pos(int s, int i) {
    return static_cast<std::int64_t>(s - 1) * vd::nunk + i;
}

// Porous-medium elements of the per-element arrays: the tetrahedra of the split or the elements.
inline int npm() {
    return vd::tetra ? vd::netet : vd::ne;
}
// Nodes per porous-medium element.
inline int pm_nodes() {
    return vd::tetra ? 4 : vd::nln;
}
inline int pm_node(int k, int e) {
    return vd::tetra ? vd::intet(k, e) : vd::in(k, e);
}
// Element whose properties apply to porous-medium element e of the analysis.
inline int pm_parent(int e) {
    if (!vd::tetra || vd::tetramesh) return e;
    return vd::nln == 8 ? (e - 1) / 6 + 1 : (e - 1) / 3 + 1;
}
// Nodes of fracture element e: a triangle when slot 4 is 0 or the mesh is tetrahedral.
inline int frac_nodes(int e) {
    return vd::inf(4, e) == 0 || vd::tetramesh ? 3 : 4;
}
// Nodes of overland element e: a triangle when slot 4 is 0 or repeats slot 3.
inline int olf_nodes(int e) {
    return vd::inolf(4, e) == 0 || vd::inolf(4, e) == vd::inolf(3, e) ? 3 : 4;
}
// Overland nodes have unknowns of their own only with coupling scheme 1; otherwise they are the
// porous-medium nodes.
inline bool olf_own_nodes() {
    return vd::olf_scheme == 1;
}
// Unknown of the overland node stored as porous-medium node m.
inline int olf_unknown(int m) {
    return olf_own_nodes() ? vd::link_pm2olf(m) : m;
}
// Porous-medium node below overland unknown u.
inline int olf_pm_node(int u) {
    return olf_own_nodes() ? vd::link_olf2pm(u - vd::nn - vd::nndual) : u;
}
// Water depth at overland unknown u over porous-medium node p.
inline double olf_depth(int u, int p) {
    return vd::saturated ? vd::hnew(u) - vd::elev(p) : vd::hnew(u);
}

// Number of observation slots: one per well node, at least one per well.
inline int observation_slots() {
    int n = 0;
    for (int w = 1; w <= vd::nobsw; ++w) n += vd::nn_obsw(w) > 1 ? vd::nn_obsw(w) : 1;
    return n;
}

}  // namespace tnw::traveltime
