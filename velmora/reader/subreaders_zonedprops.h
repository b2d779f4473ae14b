// Reader of the zoned overrides of element-wise conductivity, porosity and specific storage.
#pragma once

namespace tnw {

// Reads the override switches, masks, zone values and element factors from the general model
// file (unit vr_data::igen). Needs ne, nzones_prop, k_variable, por_variable, stor_variable and
// kxterms.
void readzonedmprops();

}  // namespace tnw
