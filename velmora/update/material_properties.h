// New rock properties from the silica reactions of an accepted step.
#pragma once

namespace tnw {

// Porosity, reactive surface area and quartz fraction of every node, porosity and conductivity
// of every porous-medium element, and aperture and surface area of the fracture nodes and
// elements, from the nodal reaction rates; the previous values are kept.
void update_material_properties();

}  // namespace tnw
