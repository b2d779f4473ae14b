// Grid Courant and Peclet numbers of the porous-medium elements and the warnings written when
// they exceed their prescribed maxima.
#pragma once

#include <string>

namespace tnw {

// Courant numbers of element e in x, y, z from its lengths, water content theta and
// retardation r: |v_d| / (theta r) * delta / L_d.
void updatecourantnum(int e, double lx, double ly, double lz, double theta, double r, double cr[3]);
// Peclet numbers of element e in x, y, z: |v_d| L_d / D_dd (0 where v_d is 0 or at round-off of
// the element's fastest component; infinite where water flows without dispersion). On the first
// time step with output_peclet the element arrays of the dispersion and diffusion numbers are
// filled.
void updatepecletnum(int e, double lx, double ly, double lz, double dxx, double dyy, double dzz, double dmx,
                     double dmy, double dmz, double pe[3]);
// Warnings after a species' balance: per species, or as one summary on the last mobile species.
// Either raises courantwarning (pecletwarning) for the end-of-run report.
void writecourantwarning(int isp);
void writepecletwarning(int isp);
// The largest Peclet number of the warnings written so far in the run (0 before the first;
// infinite where water flows without any dispersion), and the end-of-run note that names it
// (empty before the first warning).
double largest_peclet_reported();
std::string peclet_warning_note();

}  // namespace tnw
