// Detailed evapotranspiration output that is not available yet.
#pragma once

namespace tnw {

// Writes the detailed evapotranspiration balance of the debug control file.
void et_detailed_massbalance_debug();

}  // namespace tnw
