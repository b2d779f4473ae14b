// Land uplift: series of land-surface uplift read from their own file and added to the node
// elevations step by step.
#pragma once

namespace tnw {

// Reads the uplift series (the problem prefix followed by "o.uplift_conditions"); called once by
// the model reader when the model has uplift.
void upliftread();

}  // namespace tnw
