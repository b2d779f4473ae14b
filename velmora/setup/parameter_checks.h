// The check of the flow and transport parameters at the start of set-up: values no physical model
// can have (negative or non-finite conductivity, porosity outside (0, 1], negative decay, ...) stop
// the run, all at once.
#pragma once

namespace tnw {

// Checks the conductivities (one direction at least conducting), porosities, specific storages and
// unsaturated functions of the porous-medium zones and elements in use, the initial heads of a
// fresh run, the values and times of the boundary conditions and their time tables, the target
// times and the first and smallest adaptive steps; in a run with transport also the decay
// constants, distribution coefficients, decay chains (parents and yield fractions), initial
// concentrations, boundary-zone values and the time weighting. Every value found meaningless is
// listed with its parameter, its species, zone, element, node or condition and the value, in one
// input error; nothing is changed.
void check_flow_parameters();

}  // namespace tnw
