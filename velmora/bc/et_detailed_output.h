// Detailed evapotranspiration output: per potential evapotranspiration condition a plot-file time
// series of the potential total, the actual total and its split into canopy, surface-water and soil
// evaporation and transpiration. The buffered files hold the rows of accepted steps; the debug
// files, opened from the run-time debug control, get every balance as it happens.
#pragma once

namespace tnw {

// Opens the buffered detailed file of every type-22 condition when the model asks for them.
void et_detailed_massbalance();
// Opens the debug file of every type-22 condition.
void et_detailed_massbalance_debug();
// Title, variable header and zone line of condition bc's file on unit.
void writedetailedetheader(int bc, int unit);

}  // namespace tnw
