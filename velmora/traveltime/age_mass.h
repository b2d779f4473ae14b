// Age-mass control of the travel-time analysis and the third-type age terms of fracture and
// overland faces, as transport calls them.
#pragma once

namespace tnw {

// Age-mass control over the elements of code 3 (porous medium), 2 (fractures) or 22 (overland).
void age_mass_control(int code, int age_species);
// Third-type age terms of fracture faces (code 1) or overland faces (code 2) for species s.
void fract_hbc3(int code, int s);

}  // namespace tnw
