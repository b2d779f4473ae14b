// Boundary bookkeeping of the travel-time and age analyses, from the boundary fluxes of each
// converged flow step: the in/out nodes through which water leaves the model (enters it when run
// backward) with their flows, the zero-age markers of the age species in its old concentrations,
// and the discharge total of the cumulative mode.
#pragma once

namespace tnw {

// Prepares the in/out lists and the age markers for the step; called once per balance, before any
// recording.
void traveltimeinit();
// Records the outflow (q < 0) nodes of the outflow-only boundary kinds: free drainage, potential
// evapotranspiration, zero depth gradient, critical depth, simple drain, tunnel, simple river.
void travel_time_ident();
// Records unknown n with boundary flux q among the in/out nodes (nothing with mean age or before
// the lists exist).
void ident_inout_nodes(int n, double q);
// Zero-age bookkeeping of boundary unknown n with flux q for the age species (callers pass
// vr_data::age_isp).
void ident_age_ic_bc(int species, int n, double q);

}  // namespace tnw
