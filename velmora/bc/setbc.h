// The flow boundary conditions in every assembly of the flow system: the driver that clears the
// per-iteration records and applies every active flow condition, then the held rows that the flow
// assembly adds after it (active seepage unknowns, hydrostatic lists, held constrained-flux nodes).
#pragma once

namespace tnw {

// Clears the per-iteration flux arrays and flow records and applies every active flow condition in
// two passes (holding types first, then the flux types).
void setbc();

// Held rows (penalty 1e25) of every active seepage-face, respectively seepage-node, unknown.
void assign_seepage();
void assign_seepagenode();

// Holds every node of every hydrostatic list at the head of its static fluid column.
void hydrostatic_flow_bc();

// Mode 1: checks the heads of the constrained specified-flux nodes against their constraints after
// a solve and asks for the step to be redone on an excess. Mode 2: holds the marked nodes at their
// constraints while the step is redone. Any other mode does nothing.
void constrained_specified_flux(int mode);

}  // namespace tnw
