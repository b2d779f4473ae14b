// Unknowns of the global system and the element incidences and links of every domain that
// decide which unknowns are coupled.
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Number of unknowns of the global system (rows of the sparse system).
inline int nunk = 0;
// Number of porous-medium nodes.
inline int nn = 0;
// Number of 3-D elements.
inline int ne = 0;
// Nodes per 3-D element (8 bricks, 6 prisms).
inline int nln = 8;
// 3-D elements are tetrahedra (4 nodes each).
inline bool tetramesh = false;
// Finite-difference stencil instead of the full element coupling.
inline bool finite_diff = false;
// 3-D incidences: in(local node, element), porous-medium node numbers.
extern rt::Array2<int> in;

// A dual continuum is present.
inline bool dual_continuum = false;
// Dual-continuum zone of each 3-D element (0: none).
extern rt::Array<int> iprop_dual;
// Dual-continuum unknown of each porous-medium node.
extern rt::Array<int> link_pm2d;

// Subsurface cut-off walls are present.
inline bool cutoffwallpm = false;
// Wall duplicate unknowns of each porous-medium node by wall side; column 1 <= 0: no duplicate.
extern rt::Array2<int> linkpmwallnode;
// Wall side of each 3-D element.
extern rt::Array<int> linkpmwallelem;
// Leakage across subsurface walls couples each wall unknown to its porous-medium node.
inline bool usewallleakage = false;
// First and last subsurface wall unknown.
inline int wallnodestartpm = 0;
inline int wallnodeendpm = -1;
// Porous-medium node duplicated by each wall unknown (position within the wall block).
extern rt::Array<int> linkwallnodepm;

// Overland flow is simulated.
inline bool overland_flow = false;
// 1: the overland domain has unknowns of its own.
inline int olf_scheme = 0;
// Number of overland elements.
inline int nolfe = 0;
// Overland incidences: inolf(1..4, element), porous-medium node numbers; node 4 is 0 on triangles.
extern rt::Array2<int> inolf;
// Overland unknown of each porous-medium node (0: none).
extern rt::Array<int> link_pm2olf;
// Surface cut-off walls are present.
inline bool olf_wall = false;
// Overland unknown lies on a surface wall (4-byte logical, non-zero true), by unknown.
extern rt::Array<int> is_wallnode;
// Wall duplicate of an overland unknown by wall element index: link_olf2wall(unknown, index).
extern rt::Array2<int> link_olf2wall;
// Wall element index of each overland element.
extern rt::Array<int> wallelemid;
// 3-D element under each overland element.
extern rt::Array<int> iolf_3d_elem_map;

// 1: the fracture domain has unknowns of its own.
inline int frac_scheme = 0;
// Number of fracture elements.
inline int nfe = 0;
// Fracture incidences: inf(1..4, element), porous-medium node numbers; node 4 is 0 on triangles.
extern rt::Array2<int> inf;
// Fracture unknown of each porous-medium node.
extern rt::Array<int> link_pm2frac;

// 1: channels, wells and tile drains have unknowns of their own.
inline int chancplscheme = 0;
inline int wellcplscheme = 0;
inline int tilecplscheme = 0;
// Number of channel, well and tile-drain segments.
inline int channe = 0;
inline int wellne = 0;
inline int tilene = 0;
// Segment incidences (2, segments), porous-medium node numbers.
extern rt::Array2<int> chanin;
extern rt::Array2<int> wellin;
extern rt::Array2<int> tilein;
// Channel, well and tile-drain unknown of each porous-medium node.
extern rt::Array<int> pmchanlink;
extern rt::Array<int> pmwelllink;
extern rt::Array<int> pmtilelink;

}  // namespace tnw::vr_data
