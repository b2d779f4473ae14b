// Working arrays of the line and surface domains, created once with their final bounds and zeroed:
// nodal lengths, leakages, fluid masses and solute exchange of wells, tiles and channels, element
// water volumes of the porous medium and the overland domain, and the overland flow rates.
#pragma once

namespace tnw {

// Wells, tile drains and channels, each with its solute exchange arrays when transport is on.
void allocate_line_domain_arrays();
// vwaterpmelem (without the impermeable matrix) and vwaterolfelem (with overland flow).
void allocate_element_water_volumes();
// flowrateolf, sized for either overland coupling scheme.
void allocate_overland_flow_rates();

}  // namespace tnw
