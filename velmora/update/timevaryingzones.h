// Zonations that change during a run: the porous-medium zones replaced panel by panel from
// zonation files (with the zoned properties of the changed elements), and the
// evapotranspiration zones replaced panel by panel from rasters sampled at the surface elements.
#pragma once

namespace tnw {

// The porous-medium zonation of the panel holding t, read when the panel changes.
void timevaryingpmzones(double t);
// Element conductivity, porosity and storage from the zoned tables, for changed or masked elements.
void setelementalpropsfromzoned();
// The evapotranspiration zones of the panel holding t, sampled when the panel changes.
void timevaryingetzonesraster(double t);

}  // namespace tnw
