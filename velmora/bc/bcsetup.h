// What read_bc does after the boundary-condition file is closed: scale factors and scaling rasters,
// outlet references, the set pass with the presence flags, the flow records and the per-type arrays
// of the global model state with their start values.
#pragma once

namespace tnw {

void bcsetupafterreading();

}  // namespace tnw
