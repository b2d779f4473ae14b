// Time-varying topography: the schedule of node elevations read from "o.time_varying_topo".
#pragma once

#include "rt/array.h"

namespace tnw::vr_data {

// Number of topography changes, panels of all changes together and nodes moved by each change
// (topography file).
inline int ntvtopo = 0;
inline int tvtoponpanel = 0;
inline int ntopond = 0;
// First panel of each change; entry ntvtopo + 1 is one past the last panel (topography file).
extern rt::Array<int> tvtopotonindx;
// First porous-medium node of the block that each change moves (topography file).
extern rt::Array<int> pmtopondstr;
// Time of each panel (topography file).
extern rt::Array<double> tvtopoton;
// Elevation of node i of a change's block at panel p, tvtopoval(p, i) (topography file).
extern rt::Array2<double> tvtopoval;
// Smallest layer thickness the topography update keeps (topography file).
inline double tvtopominlyrthick = 0.0;
// The topography update also updates element zones, spaces layers evenly, keeps a fixed range
// of layers (topography file).
inline bool gotvtopoupdatezone = false;
inline bool gotvtopoevenvertlyr = false;
inline bool gotvtopofixvertlyr = false;
// Lowest and highest layer of the fixed range and their thickness (topography file).
inline int tvtopofixlyrbot = 0;
inline int tvtopofixlyrtop = 0;
inline double tvtopofixthick = 0.0;

}  // namespace tnw::vr_data
