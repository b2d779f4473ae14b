// The set-up check of flat finite-element bricks and elongated finite-element overland
// rectangles: their element matrices couple nodes through positive off-diagonal entries, which
// upstream weighting turns into rows the incomplete factorisation cannot take.
#pragma once

namespace tnw {

struct ThinElements {
    int count = 0;        // elements with a positive coupling (bricks: inside a node sheet)
    double aspect = 0.0;  // largest ratio of an element's longest to its shortest side among them
};

// The bricks of the porous medium (8-node elements in the finite-element form) whose in-sheet
// couplings are positive, from their sides and conductivities. Needs the unit tables (coeffe).
ThinElements positive_sheet_couplings();

// The bricks whose couplings between the nodes of their lower and upper sheets are positive:
// those taller than wide in the conductivity-scaled sense, a zero vertical conductivity among
// them. Needs the unit tables (coeffe).
ThinElements positive_cross_sheet_couplings();

// The 4-node overland elements in the finite-element form whose couplings are positive, from
// their sides and their zone's x and y friction: with equal friction those longer than sqrt 2
// times their width. Needs the unit tables (coeffe).
ThinElements positive_overland_couplings();

// Writes one warning when finite-element bricks with upstream weighting have such couplings in a
// sheet, one when they have them between sheets, and one when overland elements have them.
void warn_thin_elements();

}  // namespace tnw
