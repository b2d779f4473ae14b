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
// Screen radius by well zone: the pipe section and the exchange perimeter (model file)
extern rt::Array<double> wellscreenradius;
// Casing radius by well zone; stored only (model file)
extern rt::Array<double> wellcasingradius;
// Conductance of the dual-node well exchange by zone, with wellcplscheme 1 (model file)
extern rt::Array<double> wellcplcond;
// Coupling length of the dual-node well exchange by zone (model file)
extern rt::Array<double> wellcpllngth;
// Dispersivity of the dual-node well solute exchange by zone (model file)
extern rt::Array<double> wellcpldispersivity;
// The well is filled with porous material, by zone (model file)
extern rt::Array<std::uint8_t> wellinfilled;
// Porous-medium zone whose properties a filled pipe takes, by well zone, with wellinfilled (model file)
extern rt::Array<int> wellinfilledzone;
// Flow law by well zone: 1 laminar pipe flow, 2 Hazen-Williams, 3 Manning (model file)
extern rt::Array<int> welltype;
// Manning friction coefficient by well zone (model file)
extern rt::Array<double> wellfrictn;
// Hazen-Williams coefficient by well zone (model file)
extern rt::Array<double> wellhwcoeff;
// Minimum head by well zone; lower heads are raised to it (model file)
extern rt::Array<double> wellminhead;
// Hazen-Williams unit factor; last zone wins (model file)
inline double wellhwfactor = 0.0;
// Length of the first well element list (model file)
inline int num_well_elem = 0;
// Length of the second well element list (model file)
inline int num_well_elem_f = 0;
// First well element list, or the tile element list when there is one; stored only (model file)
extern rt::Array<int> jq_elem;
// Second well element list; stored only (model file)
extern rt::Array<int> jq_elem_f;
// The tile domain is treated as saturated; stored only, unlike saturated_wells (model file)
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
// Screen radius by tile zone: the pipe section and the exchange perimeter (model file)
extern rt::Array<double> tilescreenradius;
// Casing radius by tile zone; stored only (model file)
extern rt::Array<double> tilecasingradius;
// Conductance of the dual-node tile exchange by zone, with tilecplscheme 1 (model file)
extern rt::Array<double> tilecplcond;
// Coupling length of the dual-node tile exchange by zone (model file)
extern rt::Array<double> tilecpllngth;
// The tile is filled with porous material, by zone (model file)
extern rt::Array<std::uint8_t> tileinfilled;
// Porous-medium zone whose properties a filled pipe takes, by tile zone, with tileinfilled (model file)
extern rt::Array<int> tileinfilledzone;
// Flow law by tile zone: 1 laminar pipe flow, 2 Hazen-Williams, 3 Manning (model file)
extern rt::Array<int> tiletype;
// Manning friction coefficient by tile zone (model file)
extern rt::Array<double> tilefrictn;
// Hazen-Williams coefficient by tile zone (model file)
extern rt::Array<double> tilehwcoeff;
// Minimum head by tile zone; lower heads are raised to it (model file)
extern rt::Array<double> tileminhead;
// Hazen-Williams unit factor of tiles; last zone wins (model file)
inline double tilehwfactor = 0.0;
// Length of the tile element list (model file)
inline int num_tile_elem = 0;

}  // namespace tnw::vr_data
