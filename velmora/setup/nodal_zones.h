// Zone numbers of the nodes: for every porous-medium and dual-continuum unknown, the first zone
// of the elements met at it and, where it borders another zone, one further, different zone.
#pragma once

namespace tnw {

// Refreshes vr_data::iprop_nd when vr_data::update_iprop_nd is set (and clears the flag); does
// nothing otherwise. Column 1 keeps the first zone ever met, column 2 takes the latest different
// zone, also across refreshes.
void updatenodalzonenumbers();

}  // namespace tnw
