// One attempt of the parallel ordering: the unknowns are coloured into nb subdomains (from the
// colour file, by grid lines of a brick grid or by slabs of a layered mesh) and renumbered level
// by level into the per-thread layout of the threaded solve.
#pragma once

#include "rt/array.h"
#include "velmora/solver/level_order.h"

namespace tnw {

// Colours and renumbers for nb subdomains (vr_data::numthread, block_node and remain_node and
// the layout arrays of the attempt are set by the caller). color receives the colouring, g the
// colouring order and the group list. failed is set (with the warning of the step that rejected
// it) when the attempt cannot be used.
void w1anly_multicolor_private(int nb, rt::Array<int>& color, GroupList& g, bool& failed);

// Creates the layout arrays of vr_data for an attempt with nb subdomains: tid_start 0,
// tid_end -1, the others unset.
void allocate_attempt_layout(int nb);

}  // namespace tnw
