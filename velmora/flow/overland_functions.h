// Overland storage and conductance: the bounded depth, the water volume per unit area of a surface
// with circular depressions, the conductance reduction among obstructions, the nodal volumes and
// conductances of one overland element and the conductance weight of each of its node pairs.
//
// Pure functions of their arguments and of read-only model state: no allocation, no reports, safe
// on the assembly threads. Boundary conditions, balances, transport and particles rely on exactly
// these formulas.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// max(d, vr_data::min_depth); a non-numeric d gives min_depth.
double comp_min_depth(double d);

// Water per unit area at depth d over depressions h deep: d itself when h <= 0, 0 for d <= 0, the
// circular segment below the rim and d - h + h pi / 4 above it.
double volume_depth(double d, double h);

// Conductance factor in [0, 1] at depth d among obstructions h high: 0 for d <= 0 (or not a
// number), 1 for h <= 0 or d > h, else (d / h)^(2 (1 - d / h)).
double relative_k_olf(double d, double h);

// Volumes and conductances of the n nodes of overland element e (zone z) at the current depths D,
// the old depths DO (volumes only) and, outside balance passes, the perturbed depths DP.
void compute_nlterms_olf(int e, int z, const Vec8& D, int n, Vec8& VO, Vec8& V, Vec8& C, const Vec8& DO,
                         const Vec8& DP, Vec8& VP, Vec8& CP);

// Conductance weight W of every node pair of overland element e from the depths D and the bed
// heights Z: upstream (U names the node with the higher water level, the larger local number on a
// tie; W(i, j) is formed with the row node upstream on a tie) or central from the nodal
// conductances C. X is returned zero.
void weighting_krw_olf(int e, const Vec8& D, const Vec8& Z, int n, IMat8& U, Mat8& W, const Vec8& C, Mat8& X);

}  // namespace tnw
