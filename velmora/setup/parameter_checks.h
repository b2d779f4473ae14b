// The check of the flow parameters at the start of set-up: values no physical model can have
// (negative or non-finite conductivity, porosity outside (0, 1], ...) stop the run, all at once.
#pragma once

namespace tnw {

// Checks the conductivities, porosities, specific storages and unsaturated functions of the
// porous-medium zones and elements in use, the initial heads of a fresh run, the values and times
// of the boundary conditions and their time tables, and the target times. Every value found
// meaningless is listed with its parameter, its zone, element, node or condition and the value,
// in one input error; nothing is changed.
void check_flow_parameters();

}  // namespace tnw
