// The water-age state as the model file leaves it, for tests and benchmarks of the update.
#pragma once

namespace tnw::testing {

// Water age on for nunk unknowns (vr_data::nunk and nn set to it): ages and counts 0, every
// unknown active, levels up to maxsubtimesteps, no storage floors, the given mixing ratio
// coefficient and threshold, and no step advanced yet.
void wateragestate(int nunk, int maxsubtimesteps, double coeff = 1.0, double threshold = 1e30);

// Water age and its output definitions as before any model file: off, settings at their start
// values, no arrays and no selections.
void clearwateragestate();

}  // namespace tnw::testing
