// Age-mass control of the travel-time analysis and the third-type age terms of fracture and
// overland faces, as transport calls them.
#pragma once

namespace tnw {

// Age-mass control over the elements of code 3 (porous medium), 2 (fractures) or 22 (overland).
// The pass run with vr_data::mass_fract_notdone false normalises the sources of every pass of
// the sequence and writes the listing summary.
void age_mass_control(int code, int age_species);
// Third-type age terms of fracture faces (code 1) or overland faces (code 2) for species s.
void fract_hbc3(int code, int s);
// Derivative at x of the Lagrange polynomial of order n through the table points from the last
// abscissa not above x (X ascending, an abscissa above x and n + 1 points from there on).
void pderive(int unused, int n, const double* X, const double* Y, double x, double& result);

}  // namespace tnw
