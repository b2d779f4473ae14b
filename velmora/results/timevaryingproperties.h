// Result files of porous-medium properties that change during a run, one binary array file per
// output time and kind, each listed in the output catalogue. A file is written only when its output
// variable is on and the property can vary in this run; its own counter numbers the files.
#pragma once

namespace tnw {

// Material zone of every element ("o.tv_zone_pm.").
void outputtimevaryingpmzones();
// Kxx, Kyy, Kzz of every element in single precision ("o.tvk_pm.").
void outputtimevaryingk();
// Porosity of every element ("o.tv_por_pm.").
void outputtimevaryingporosity();
// Specific storage of every element ("o.tv_stor_pm.").
void outputtimevaryingspecstorage();
// Mine-advance state of every element ("o.mine_advance_pm.").
void outputminingprogress();

}  // namespace tnw
