// Nodal elevations, switching zones and the initial heads: the datum between hydraulic and
// pressure heads, the zone of each switching unknown, the conversion of a fresh run's initial
// heads to pressure heads and the copy into the current heads.
#pragma once

namespace tnw {

// elev := y (yvert) or z of every porous-medium node.
void set_elevations();
// zone_node: the zone of the last element (porous medium, then dual) touching a switching unknown.
void set_switching_zones();
// Hydraulic heads in hold to pressure heads (overland unknowns to depths of at least min_depth),
// in a fresh run whose heads come from the flow restart file or are hydraulic heads of an
// unsaturated model.
void convert_initial_heads();
// hnew := hold.
void copy_initial_heads();

}  // namespace tnw
