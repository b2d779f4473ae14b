// The restart part of the hydraulic mixing-cell analysis, as the restart state file calls it.
#pragma once

namespace tnw::hmc_mod {

// Write or read the mixing-cell fractions on the open restart stream unit.
void writerestartdata(int unit);
void readrestartdata(int unit);

}  // namespace tnw::hmc_mod
