// Subsurface cut-off walls: duplicate nodes, wall properties and time-varying wall conductivity.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/namedindexlist/namedindexlistmod.h"
#include "tnwcommon/tables/timevaluetable.h"

namespace tnw::vr_data {

// Number of wall duplicate unknowns (wall mesh file)
inline int numwallnodepm = 0;
// Number of wall sides (wall mesh file)
inline int wallelemidmaxpm = 0;
// Wall surface area per wall duplicate node (model file)
extern rt::Array<double> wallssa;
// Wall conductivity per element; time-varying wall tables replace it (model file, wall tables)
extern rt::Array<double> wallk;
// Wall thickness per element (model file)
extern rt::Array<double> wallthickness;
// Leakage across walls into each porous-medium node (flow balance)
extern rt::Array<double> wallleakagein;
// Leakage across walls out of each porous-medium node (flow balance)
extern rt::Array<double> wallleakageout;
// Rows of each zone's wall pressure-saturation table (model file)
extern rt::Array<int> wallpstabsize;
// Rows of each zone's wall saturation-relative-permeability table (model file)
extern rt::Array<int> wallsktabsize;
// Pressure heads of the wall pressure-saturation tables (row, zone) (model file)
extern rt::Array2<double> wallpstabp;
// Saturations of the wall pressure-saturation tables (row, zone) (model file)
extern rt::Array2<double> wallpstabs;
// Saturations of the wall saturation-relative-permeability tables (row, zone) (model file)
extern rt::Array2<double> wallsktabs;
// Relative permeabilities of the wall saturation-relative-permeability tables (row, zone) (model file)
extern rt::Array2<double> wallsktabk;
// Number of named wall-leakage output sets (model file)
inline int numwallleakageoutput = 0;
// Element or node sets whose wall leakage is written (model file)
extern rt::Array<namedindexlistmod::NamedIndexList> wallleakageoutput;
// Number of time-varying wall conductivity tables (model file)
inline int tvwallkcount = 0;
// Time-varying wall conductivity tables (model file)
extern rt::Array<timevaluetablemod::TimeValueTable> tvwallk;
// Start of each table's elements in tvwallkelem; entry k+1 one past its end (model file)
extern rt::Array<int> tvwallkelemptr;
// Elements driven by each wall table, table after table (model file)
extern rt::Array<int> tvwallkelem;
// Panel time of the wall table value last given to each element (model reader, per-step update)
extern rt::Array<double> tvwallkbesttime;

}  // namespace tnw::vr_data
