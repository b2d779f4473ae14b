// Nodal volumes of every flow domain: the volume and pore volume of each 3-D element and the share
// of it that belongs to each porous-medium node, the area share of each node in the overland and
// fracture faces, and the length share of each node in the well, tile-drain and channel segments.
// Every measure is divided equally among the nodes of its element.
#pragma once

namespace tnw {

// Recomputes every nodal volume from the current coordinates (set-up, and again after the
// time-varying topography has moved nodes). Leaves vr_data::processing_3d at 1.
void compute_nodal_volumes();

// The 3-D pass: elemental_3d_volume(_voids) and nodal_3d_volume(_voids).
void compute_3d_elemental_nodal_volumes();
// Area shares of the overland and fracture faces.
void compute_olf_nodal_volumes();
void compute_frac_nodal_volumes();
// Length shares of the well, tile-drain and channel segments.
void compute_well_nodal_volumes();
void compute_tile_nodal_volumes();
void compute_chan_nodal_volumes();

// Volume of the tetrahedron p1..p4: the triple product of its edges from p1 over 6, unsigned, so
// that a tetrahedron numbered against the usual orientation still counts positively.
double tetra_volume(int p1, int p2, int p3, int p4);

}  // namespace tnw
