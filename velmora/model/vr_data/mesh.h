// Porous-medium mesh geometry of the global model state: node coordinates, element kind, layer
// structure, the mesh's bounding box and the nodal volumes of every domain.
#pragma once

#include <array>
#include <cstdint>

#include "rt/array.h"

namespace tnw::vr_data {

// Node coordinates (nn), filled by the mesh reader.
extern rt::Array<double> x;
extern rt::Array<double> y;
extern rt::Array<double> z;
// Count of changes to x, y, z: every writer of the coordinates after the mesh is read bumps it
// (coordinates_moved), so that geometry derived from them and kept is known to be stale.
inline std::uint64_t coordinate_version = 1;
inline void coordinates_moved() {
    ++coordinate_version;
}
// Element geometry derived from the coordinates is computed once per coordinate_version and kept
// (the run's time loop sets it; models built or edited by hand leave it off).
inline bool keep_element_geometry = false;
// Node elevation (nn): the datum between head and pressure head; mesh reader.
extern rt::Array<double> elev;
// The 3-D elements are 8-node blocks (mesh reader).
inline bool blockel = false;
// The model's vertical axis is y instead of z (model file).
inline bool yvert = false;
// Number of node sheets of the layered mesh; nn / nz nodes per sheet (array-size file).
inline int nz = 0;
// Elements of one layer of the layered mesh (mesh reader).
inline int ne2d = 0;
// Overland nodes with unknowns of their own (model file).
inline int nnolf = 0;
// x min, x max, y min, y max, z min, z max of the porous-medium mesh, set after the mesh is read.
extern std::array<double, 6> meshaabb;
// Nodal volumes of each domain, by node number (compute_nodal_volumes).
extern rt::Array<double> nodal_3d_volume;
extern rt::Array<double> nodal_frac_volume;
extern rt::Array<double> nodal_olf_volume;
extern rt::Array<double> nodal_chan_volume;
extern rt::Array<double> nodal_well_volume;
extern rt::Array<double> nodal_tile_volume;

}  // namespace tnw::vr_data
