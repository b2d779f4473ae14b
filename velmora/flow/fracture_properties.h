// Fracture properties: the storage porosity of a fracture zone, the fracture conductivity from the
// depth tables, and the relative permeability of each node pair of a fracture element. Pure
// functions of read-only model state (the depth tables stop the run on a depth no panel holds);
// balances and transport rely on exactly these formulas.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// Porosity of fracture zone z: with vr_data::fpor_perm the cubic-law aperture fraction c of the
// transmissivity t plus (1 - c) of the matrix porosity, otherwise the zone's fzpor.
double fracture_porosity(int z, double t);

// Conductivity at depth d from the depth table (ends held outside it), and from column c of the
// percentile tables.
double frack_depth_from_table(double d);
double frack_depth_from_table_perc(int c, double d);

// Pair values W and upstream nodes U of the n nodes of a fracture element from the heads h, the
// elevation terms z and the nodal relative permeabilities kr: upstream (U(i, j) is the node of the
// higher total head, the row node on a tie; W the weighted harmonic mean, upstream value first)
// or central (U zero).
void weighting_krw_frac(const Vec8& h, const Vec8& z, int n, IMat8& U, Mat8& W, const Vec8& kr);

}  // namespace tnw
