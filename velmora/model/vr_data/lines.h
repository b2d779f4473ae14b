// Well and tile-drain domains of section 3 of the general model file.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// The well domain is treated as saturated (model file)
inline bool saturated_wells = false;
// Well unknowns of their own; well node count with shared unknowns (model reader)
inline int wellnnshared = 0;
// Porous-medium node of each well node (well node file)
extern rt::Array<int> wellpmlink;
// Nodes per well element; stored only (well element file)
inline int wellnln = 0;
// Well zone of each well element (well element file)
extern rt::Array<int> wellzonenum;
// Longitudinal velocity of each well element (flow balance)
extern rt::Array<double> wellvlong;
// Units of the element velocity listings "o.wvo", "o.tvo" and "o.cvo"; 0 while not open
// (output-file opening)
inline int iwelv = 0;
inline int itilev = 0;
inline int ichanv = 0;
// Number of well zones (model file)
inline int wellnzones = 0;
// Well zone radii and dual-node coupling (model file)
extern rt::Array<double> wellscreenradius;
// Well zone radii and dual-node coupling (model file)
extern rt::Array<double> wellcasingradius;
// Well zone radii and dual-node coupling (model file)
extern rt::Array<double> wellcplcond;
// Well zone radii and dual-node coupling (model file)
extern rt::Array<double> wellcpllngth;
// Well zone radii and dual-node coupling (model file)
extern rt::Array<double> wellcpldispersivity;
// The well is filled with porous material, by zone (model file)
extern rt::Array<std::uint8_t> wellinfilled;
// Porous-medium zone of the infill; flow law by zone (model file)
extern rt::Array<int> wellinfilledzone;
// Porous-medium zone of the infill; flow law by zone (model file)
extern rt::Array<int> welltype;
// Friction, Hazen-Williams coefficient and minimum head by well zone (model file)
extern rt::Array<double> wellfrictn;
// Friction, Hazen-Williams coefficient and minimum head by well zone (model file)
extern rt::Array<double> wellhwcoeff;
// Friction, Hazen-Williams coefficient and minimum head by well zone (model file)
extern rt::Array<double> wellminhead;
// Hazen-Williams unit factor; last zone wins (model file)
inline double wellhwfactor = 0.0;
// Lengths of the two well element lists (model file)
inline int num_well_elem = 0;
// Lengths of the two well element lists (model file)
inline int num_well_elem_f = 0;
// Well (or tile) element lists; stored only (model file)
extern rt::Array<int> jq_elem;
// Well (or tile) element lists; stored only (model file)
extern rt::Array<int> jq_elem_f;
// Stored only (model file)
inline bool saturated_tiles = false;
// Tile unknowns of their own; tile node count with shared unknowns (model reader)
inline int tilennshared = 0;
// Porous-medium node of each tile node (tile node file)
extern rt::Array<int> tilepmlink;
// Nodes per tile element; stored only (tile element file)
inline int tilenln = 0;
// Tile zone of each tile element (tile element file)
extern rt::Array<int> tilezonenum;
// Longitudinal velocity of each tile element (flow balance)
extern rt::Array<double> tilevlong;
// Number of tile zones (model file)
inline int tilenzones = 0;
// Tile zone radii and dual-node coupling (model file)
extern rt::Array<double> tilescreenradius;
// Tile zone radii and dual-node coupling (model file)
extern rt::Array<double> tilecasingradius;
// Tile zone radii and dual-node coupling (model file)
extern rt::Array<double> tilecplcond;
// Tile zone radii and dual-node coupling (model file)
extern rt::Array<double> tilecpllngth;
// The tile is filled with porous material, by zone (model file)
extern rt::Array<std::uint8_t> tileinfilled;
// Porous-medium zone of the infill; flow law by zone (model file)
extern rt::Array<int> tileinfilledzone;
// Porous-medium zone of the infill; flow law by zone (model file)
extern rt::Array<int> tiletype;
// Friction, Hazen-Williams coefficient and minimum head by tile zone (model file)
extern rt::Array<double> tilefrictn;
// Friction, Hazen-Williams coefficient and minimum head by tile zone (model file)
extern rt::Array<double> tilehwcoeff;
// Friction, Hazen-Williams coefficient and minimum head by tile zone (model file)
extern rt::Array<double> tileminhead;
// Hazen-Williams unit factor of tiles; last zone wins (model file)
inline double tilehwfactor = 0.0;
// Length of the tile element list (model file)
inline int num_tile_elem = 0;

}  // namespace tnw::vr_data
