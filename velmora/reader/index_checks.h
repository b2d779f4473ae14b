// The range check of the node, element and zone numbers the model files hold, in one pass right
// after the general model file is read: no number from a file reaches set-up unchecked.
#pragma once

namespace tnw {

// Stops the run with an input error naming the file, the item, the value and its range at the
// first element zone, overland, fracture, well or tile incidence, line-domain link or zone,
// observation node, hydrograph node, exchange-flux set node or boundary-condition node or face
// that is out of range.
void check_model_indices();

}  // namespace tnw
