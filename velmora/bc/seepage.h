// Seepage faces (type 4) and seepage nodes (type 16): nodes held at atmospheric pressure while
// water leaves through them, switched from the back-calculated nodal flux.
#pragma once

#include <vector>

namespace tnw {

// Switching of a seepage face in every assembly (released where the flux is not outflow).
void setbc_seepage(int ibc);
// Switching of seepage nodes by head in every assembly; the panel is not used.
void setbc_seepagenode(int ibc, int panel);
// Nodal flux of the seepage-face (seepage-node) unknowns from the element equations around them.
void backcalc_seepage();
void backcalc_seepagenode();
// The back-calculation of faces (true) or nodes (false); with scale, also the sum of the
// magnitudes of the terms each unknown's flux adds up (scale[u], u = 1..nunk).
void backcalc_seepage_scaled(bool faces, std::vector<double>* scale);
// After a solve: outflow of a face, whose outflow nodes become active; sums of a node condition.
void fbalbc_seepage(int ibc, double& outflow);
void fbalbc_seepagenode(int ibc, int panel, double& inflow, double& outflow);
// The switching of one condition from the fluxes in qbc_seepage (qbc_seepagenode) as they stand;
// a flux within a round-off share of its scale (empty: none) counts as no flow.
void seepage_switch_face(int ibc, const std::vector<double>& scale = {});
void seepage_switch_node(int ibc, const std::vector<double>& scale = {});
// Releases every node of a seepage condition that does not act in this assembly.
void seepage_release(int ibc);

// The largest change of a head that the seepage switching of the present assembly made by holding
// a node at its seepage value (update form; reset by setbc). The solve has not seen it yet: a
// Newton iteration whose assembly moved a head by more than the head tolerance is not accepted.
inline double seepage_head_change = 0.0;

}  // namespace tnw
