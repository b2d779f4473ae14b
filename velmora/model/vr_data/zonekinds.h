// The kinds of relation a zone of the model file names by code, named once: the unsaturated
// relation of a porous-medium, interface or fracture zone, and the cross-section of a channel zone.
// Every switch and comparison over these codes uses the names.
#pragma once

// Unsaturated relation of a zone (mprops_unsat_type, dprops_int_unsat_type, fprops_unsat_type).
namespace tnw::unsat {
// Saturation falls linearly from 1 at zero pressure head to the transition pressure head.
inline constexpr int pseudo_soil = 1;
// Saturation and relative permeability interpolated in the zone's tables.
inline constexpr int tables = 2;
// Saturation and relative permeability from a functional form (unsat_functype).
inline constexpr int functions = 3;
}  // namespace tnw::unsat

// Cross-section of a channel zone (chantype).
namespace tnw::chansec {
inline constexpr int rectangle = 1;
inline constexpr int trapezoid = 2;
// Round bottom with vertical walls above the centre.
inline constexpr int circle = 3;
// Flow area and top width interpolated in the zone's tables of depth.
inline constexpr int table = 4;
}  // namespace tnw::chansec
