// The element-to-matrix position tables and element gathers of the threaded 3-D and 2-D assembly
// passes, shared by the flow and the transport assembly (both scatter into the same pattern).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "velmora/flow/element_local.h"

namespace tnw::assembly_positions {

// The first and last pass index of the elements that add into one row (0 and 0 for none).
struct RowSpan {
    int first = 0, last = 0;
};

// Matrix positions of the element entries of one domain: entry (k, m) of element j at
// pos[((j - 1) * 8 + k - 1) * width + m - 1], built for the pattern identified by key. The 3-D
// tables also keep, per unknown, the span of the elements that add into its row.
struct PositionTable {
    std::uint64_t key = 0;
    int count = -1;
    int width = 0;
    std::vector<int> pos;
    std::vector<RowSpan> rows;
    int at(int j, int k, int m) const {
        return pos[(static_cast<std::size_t>(j - 1) * 8 + static_cast<std::size_t>(k - 1)) * width + m - 1];
    }
    // Whether only the elements first..last add into row u: then no other thread touches the row
    // while a thread runs that block, and plain additions give what atomic ones give.
    bool row_within(int u, int first, int last) const {
        const RowSpan s = rows[static_cast<std::size_t>(u)];
        return s.first >= first && s.last <= last;
    }
};

// 3-D pass of vr_data::processing_3d: assembled elements (tetrahedra under the split) and nodes
// per element; the element whose properties apply to pass index j.
int count_3d();
int nodes_3d();
int element_3d(int j);
// Element number, nodes, unknowns and partners of pass index j (partners: dual unknowns on the
// porous-medium pass, porous-medium nodes on the dual pass); false when the element is skipped
// (inactive, or without dual zone on the dual pass).
bool gather_3d(int j, int n, int& iel, IVec8& node, IVec8& unk, IVec8& partner);
// The span of the elements adding into each row (unknown) of the 3-D pass over e elements of n
// nodes: an element adds into the rows of its unknowns and, in the porous-medium pass, into those
// of their dual partners and of the nodes their wall unknowns leak to. Skipped elements count as
// well, so that the spans hold whatever the pass skips.
void row_spans_3d(int e, int n, std::vector<RowSpan>& rows);
// The positions of the 3-D pass, rebuilt when the pattern changed; entries (k, m) are the
// element's couplings jloop(k, m).
const PositionTable& positions_3d();

// 2-D pass of vr_data::processing_2d (2 fractures, 4 overland): elements, and the nodes,
// unknowns and porous partners of element m; gather_2d is false for an inactive overland element.
int count_2d();
void unknowns_2d(int m, int& n, IVec8& node, IVec8& unk, IVec8& partner);
bool gather_2d(int m, int& n, IVec8& node, IVec8& unk, IVec8& partner);
// The positions of the 2-D pass (entries (k, l), l = 1..4), for every element.
const PositionTable& positions_2d();

// Hydraulic heads of the n nodes of an element for the balance sums: of a 3-D element (hnew,
// elevation added unless saturated, pressure turned into head by the local fluid density in a
// fluid-pressure run) and of a 2-D element (elevation scaled by the element's mean relative
// density in a variable-density run).
void heads_3d(int n, const IVec8& node, const IVec8& unk, Vec8& h);
// Scales the element terms of a 3-D element with a dual zone by the share of its volume in the
// domain of the pass (vr_data::processing_3d): the coupled matrix entries, right-hand side,
// storage terms and time-volume factor.
void domain_share_3d(int iel, int n, Mat8& a, Vec8& b, Vec8& stor, Vec8& vol, Vec8& diag, double& vdt);
void heads_2d(int n, const IVec8& node, const IVec8& unk, Vec8& h);

}  // namespace tnw::assembly_positions
