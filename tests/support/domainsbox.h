// A small model with every flow domain the test model writer offers, fit for a run: a closed
// 3 x 3 x `sheets`-node box (5 node sheets unless asked otherwise) of one van Genuchten soil with a
// dual continuum in every element, a fracture on the second sheet, a well through the first node
// column, a tile drain along the bottom, a cut-off wall with leakage, overland flow on the top sheet
// and a channel along its first row. (From 14 sheets on, the well's top lies more than its
// smallest head of -10 m above the water table: the Newton iteration holds it at that head.)
#pragma once

#include <vector>

namespace tnw::testing {

// Builds the box in the model state with the settings of a plain run (steady_state off, no time
// steps set) and resets what the writer leaves unfit for a run: the dual continuum in every
// element, the wall between elements of its two sides, the fracture's relative permeability, the
// line domains' coupling lengths, friction and smallest heads, and no downward exchange from a dry
// surface. The buried domains start at head water_table, the surface water dry (its heads at the
// ground of its porous-medium node). The channel shares the porous-medium unknowns under it unless
// channel_scheme is 1 (unknowns of its own).
void every_domain_box(double water_table, int sheets = 5, int channel_scheme = 2);

// The box taken out of rest: targets every dt up to `targets` x dt, steps starting at 1 and cut
// where the Newton iteration does not settle (head changes up to 1 m), results written at the
// output times, and the buried porous-medium heads (all but the top sheet) scattered by 0.3 m about
// the water table, driving flows in the porous medium and into every buried domain.
void stirred_every_domain_box(double water_table, int sheets, int targets, double dt,
                              const std::vector<double>& output_times);

}  // namespace tnw::testing
