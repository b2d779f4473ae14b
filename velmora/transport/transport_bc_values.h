// Boundary values of the first-, second- and third-type transport zones at the current time, and the
// set-up checks of the transport boundary input.
#pragma once

#include "rt/array.h"

namespace tnw {

// Brings the zones of all three kinds to the current time for species isp.
void set_concentrations_transport_bc(int isp);
// First-type zones: activity, current values, node types and the imposed concentrations.
void setconctransportbc1(int isp);
// Second-type zones: activity and current rates (interpolated and logged when asked to).
void setconctransportbc2(int isp);
// Third-type zones: activity and current inflow values (or flushing rates).
void setconctransportbc3(int isp);

// The value that holds the k-th node entry of first-type zone z for species isp: the node's own
// perturbed value when random first-type values are used, otherwise the zone's current value.
double bc1_entry_value(int z, int k, int isp);

// First-type values of species isp are written into the concentrations (not relaxed).
bool bc1_imposed(int isp);

// The first panel k = 1..n of (zone, species) whose start <= t <= end; 0 when none.
int zone_panel_inclusive(int n, const rt::Array3<double>& starts, const rt::Array3<double>& ends, int zone,
                         int isp, double t);

// Checks the transport boundary input once at set-up and stops with an input error naming the
// item: zone node entries above nunk, third-type zones acting on no known domain, fracture edges
// outside their element, decay-chain parents outside the mobile species and uniform-removal
// records with an estimator option outside 1..3.
void check_transport_bc_input();

}  // namespace tnw
