// First-type flow conditions: the six head types that hold their unknowns at a given head, and
// the flux through the held nodes after a solve.
#pragma once

namespace tnw {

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
void fbalbc_head(int ibc, double& inflow, double& outflow);

}  // namespace tnw
