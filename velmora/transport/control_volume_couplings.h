// Elements whose control-volume pair couplings have the wrong sign, and the set-up warning that
// names them.
#pragma once

namespace tnw {

// The 3-D elements (the tetrahedra of a split counted as their own) with a pair whose control-
// volume conductance is positive beyond round-off, and the fracture and overland triangles with an
// angle above 90 degrees; the largest ratio of the longest to the shortest distance between two
// nodes of one of them. Without positive couplings removed, the bricks and prisms whose own
// dispersion form couples a pair positively for the zone's dispersivities along one of the axes
// or its diffusion count too. conductance, dispersion: how many of the elements counted do so by
// their control-volume conductance, by their dispersion (an element may do both).
struct WrongSignCouplings {
    int count = 0;
    int conductance = 0, dispersion = 0;
    double aspect = 0.0;
};
WrongSignCouplings wrong_sign_control_volume_couplings();

// With control-volume advection weighted upstream (or limited), one warning when any element
// couples a pair of its nodes with a positive conductance: that pair's flux runs from the lower
// head to the higher, and upstream weighting takes the downstream concentration for it; or whose
// dispersion does, where the warning names the removal of positive couplings.
void warn_control_volume_couplings();

}  // namespace tnw
