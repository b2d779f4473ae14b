// Evapotranspiration services that the per-step updates call and that are not available yet.
#pragma once

namespace tnw {

// The leaf-area index of every evapotranspiration zone at vr_data::sim_time into vr_data::zalai.
void compute_lai_et_time();
// The root depth of every evapotranspiration element at the current time.
void compute_rootdepth_et_time();
// The evapotranspiration distribution of every element.
void global_eval_edf_et_el();
// Writes the detailed evapotranspiration balance of the debug control file.
void et_detailed_massbalance_debug();

}  // namespace tnw
