// The set-up check of flat finite-element bricks: their element matrices couple the nodes of one
// node sheet through positive off-diagonal entries, which upstream weighting of the relative
// permeability turns into rows the incomplete factorisation cannot take.
#pragma once

namespace tnw {

struct ThinBricks {
    int count = 0;        // bricks with a positive coupling inside a node sheet
    double aspect = 0.0;  // largest ratio of a brick's longest to its shortest side among them
};

// The bricks of the porous medium (8-node elements in the finite-element form) whose in-sheet
// couplings are positive, from their sides and conductivities. Needs the unit tables (coeffe).
ThinBricks positive_sheet_couplings();

// Writes one warning when finite-element bricks with upstream weighting have such couplings.
void warn_thin_elements();

}  // namespace tnw
