// Seepage faces (type 4) and seepage nodes (type 16): nodes held at atmospheric pressure while
// water leaves through them, switched from the back-calculated nodal flux.
#pragma once

namespace tnw {

// Switching of a seepage face in every assembly (released where the flux is not outflow).
void setbc_seepage(int ibc);
// Switching of seepage nodes by head in every assembly; the panel is not used.
void setbc_seepagenode(int ibc, int panel);
// Nodal flux of the seepage-face (seepage-node) unknowns from the element equations around them.
void backcalc_seepage();
void backcalc_seepagenode();
// After a solve: outflow of a face, whose outflow nodes become active; sums of a node condition.
void fbalbc_seepage(int ibc, double& outflow);
void fbalbc_seepagenode(int ibc, int panel, double& inflow, double& outflow);
// The switching of one condition from the fluxes in qbc_seepage (qbc_seepagenode) as they stand.
void seepage_switch_face(int ibc);
void seepage_switch_node(int ibc);
// Releases every node of a seepage condition that does not act in this assembly.
void seepage_release(int ibc);

}  // namespace tnw
