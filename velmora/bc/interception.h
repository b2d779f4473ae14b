// Canopy interception of the evapotranspiration surfaces: once per step the store on each surface
// element's vegetation is filled by the precipitation of the conditions on its land-surface face
// and emptied by evaporation, giving the canopy evaporation rate, the effective precipitation that
// reaches the ground and the change of storage.
#pragma once

#include "rt/array.h"

namespace tnw {

// Updates the interception storage of each evapotranspiration surface element for the step.
void driver_interceptionstorage();
// Adds to p(element) the rates of the active "Flux", "Rain" and "Rain and snowmelt" conditions on
// land-surface faces that feed the canopy, and counts those faces in nfaces(element).
void precipetbc(rt::Array<double>& p, rt::Array<int>& nfaces);
// Adds to e(element) the rates of the active potential evapotranspiration conditions.
void evapetbc(rt::Array<double>& e);
// Plain scheme for one element: store s, precipitation p, potential rate e over step dt.
void interceptionstorage(double cint, double lai, double s, double p, double e, double dt, double& s_new,
                         double& ecan, double& peff);
// Interval scheme for one element, using and updating its state and interval clock.
void interceptionstoragecycle(int element, double cint, double lai, double s, double p, double e, double dt,
                              double& s_new, double& ecan, double& peff);

// Face `face` (local number) of element e feeds the canopy: interception is simulated, the element
// carries evapotranspiration under an overland element and the face is its top face.
bool canopy_face(int e, int face);
// Rate per area that a precipitation condition of value q applies at a canopy face of element e:
// its share q / P of the element's effective precipitation, P the sum of the feeding values (an
// equal share per feeding face when P is 0).
double canopy_share(int e, double q);
// Rate per area that a "Flux" (rain false) or "Rain" (rain true) condition of value q applies at
// local face `face` of element e: its canopy share on a face that feeds the canopy, else its own
// value (a negative rain counts 0).
double applied_face_rate(int e, int face, double q, bool rain);

}  // namespace tnw
