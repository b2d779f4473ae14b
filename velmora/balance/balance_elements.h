// One element of the porous medium or of the overland domain assembled in balance mode for the
// area and volume balances, which visit chosen elements one at a time after the threaded passes:
// the element's nodes, unknowns and heads, its conductance matrix A (the flow from local node o
// into local node n is -(h(o) - h(n)) A(n, o)), and per local node the storage change rate, the
// water volume and, on the land surface, the exchange with the porous medium (positive into the
// surface water). Each call works on its own record only.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw::balanceelements {

struct ElementBalance {
    int n = 0;
    IVec8 node, unk;
    Mat8 a;
    Vec8 storage, volume, exchange, h;
};

// Flow from local node o into local node n of the element.
inline double flow(const ElementBalance& b, int n, int o) {
    return -(b.h(o) - b.h(n)) * b.a(n, o);
}

// 3-D element e of the porous medium (vr_data::processing_3d 1): unknowns as e sees its nodes, the
// dual-continuum partners passed to the element, and A, storage and volumes scaled by the
// porous-medium volume fraction of an element with a dual zone. Heads are hnew plus the node
// elevation, hnew alone in a fully saturated run. False for an inactive element.
bool pm_element(int e, ElementBalance& b);

// Overland element g (vr_data::processing_2d 4) on the porous-medium nodes inolf: surface unknowns
// (the node itself under common-node coupling, its cut-off-wall duplicate on the element's side of a
// surface wall), heads from the depths held at min_depth or above when mindepth is set, plus the
// node elevation unless the run is fully saturated. False for an inactive element.
bool olf_element(int g, bool mindepth, ElementBalance& b);

}  // namespace tnw::balanceelements
