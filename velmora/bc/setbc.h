// The flow boundary conditions in every assembly of the flow system: the driver that clears the
// per-iteration records and applies every active flow condition, then the held rows that the flow
// assembly adds after it (active seepage unknowns, hydrostatic lists, held constrained-flux nodes);
// the head conditions that hold their unknowns at a given head, and the flux through those nodes.
#pragma once

#include <vector>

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

// ---- first-type flow conditions: the six head types ----
// Type 1: the panel value (a hydraulic head when hydhead is set, else a pressure head).
void setbc_head(int ibc, int panel);
// Type 2: the node's vertical coordinate.
void setbc_headequalselevation(int ibc);
// Type 3: the unknown at the end of the last accepted step.
void setbc_headequalsinitial(int ibc);
// Type 29: a hydraulic head from another run, always read with panel 1.
void setbc_headtnw(int ibc);
// Type 40: a pressure head.
void setbc_pressurehead(int ibc, int panel);
// Type 32: equivalent freshwater head of a static column, walked down each vertical column.
void setbc_headvstatic(int ibc, int panel);
// Adds the flux through the held nodes of condition ibc (from qbc_head) to inflow and outflow.
// Within a listing pass a node that several acting records list is counted by the one that held
// it, the last of them; outside a pass every record counts each of its nodes.
void fbalbc_head(int ibc, double& inflow, double& outflow);

// One listing pass of the boundary flux balance, for as long as the object lives. qbc_head holds a
// held row's whole flux once, and of the records that list the row the last one acting wrote the
// head it was held at (a later hold of a row wins), so that record alone books the node's flux,
// in/out hooks included. acting(ibc) (1..nbc) tells whether condition ibc acts in this pass.
class held_head_listing {
  public:
    explicit held_head_listing(const std::vector<char>& acting);
    ~held_head_listing();
    held_head_listing(const held_head_listing&) = delete;
    held_head_listing& operator=(const held_head_listing&) = delete;
};

}  // namespace tnw
