// Head and fluid-density values of the nodal result writer: the head of an unknown as the head
// result files hold it (with the point-water correction of a variable-density run), its freshwater
// head, and whether the fluid-density result is written.
#pragma once

namespace tnw {

// Head of global unknown i as the head result files hold it. Elevation and, with the point-water
// correction, the fluid density come from the unknown's porous-medium node; the solution value and,
// with a relative-concentration density, the concentration are the unknown's own.
double headpmoutput(int i);
// Freshwater head of global unknown i.
double freshwaterheadpm(int i);

namespace save_nprop {

// The fluid-density result is written: a variable-density run with "fluid_density" switched on,
// whose relative-concentration species (if any) enters the fluid properties.
bool outputfluiddensity();

}  // namespace save_nprop

}  // namespace tnw
