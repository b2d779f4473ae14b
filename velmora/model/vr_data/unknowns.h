// Per-unknown state arrays and the block ranges of the unknown numbering set in section 4.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Head change of each unknown in the last iteration (flow solution)
extern rt::Array<double> delu;
// Unknown is held by a first-type condition (set-up)
extern rt::Array<std::uint8_t> ic;
// Unknown is inactive (set-up)
extern rt::Array<std::uint8_t> inactnode;
// Unknown belongs to a fracture or to the overland domain, own or shared unknown (set-up)
extern rt::Array<std::uint8_t> fracnode;
// Overland-node flag per unknown; allocated and cleared, nothing sets or reads it (model reader)
extern rt::Array<std::uint8_t> olfnode;
// Unknown belongs to a well, own or shared unknown (set-up)
extern rt::Array<std::uint8_t> wellnode;
// Inflow into each unknown from its neighbours and boundaries, with n_flow_check (flow solution)
extern rt::Array<double> n_flow_pos;
// Pore volume of each node, added up by the 3-D element assembly with n_flow_check (flow solution)
extern rt::Array<double> n_vol;
// First porous-medium unknown, 1 (model reader)
inline int pm_s = 0;
// Last porous-medium unknown, nn (model reader)
inline int pm_e = 0;
// First dual-continuum unknown (model reader)
inline int dual_s = 0;
// Last dual-continuum unknown (model reader)
inline int dual_e = -1;
// First overland unknown (model reader)
inline int olf_s = 0;
// Last overland unknown (model reader)
inline int olf_e = -1;
// 3-D element below the first overland element (model reader)
inline int olfe_s = 0;
// 3-D element below the last overland element (model reader)
inline int olfe_e = 0;
// First fracture unknown (model reader)
inline int frac_s = 0;
// Last fracture unknown (model reader)
inline int frac_e = -1;
// First channel unknown (model reader)
inline int chanstartnunk = 0;
// Last channel unknown (model reader)
inline int chanendnunk = -1;
// First well unknown (model reader)
inline int wellstartnunk = 0;
// Last well unknown (model reader)
inline int wellendnunk = -1;
// First tile unknown (model reader)
inline int tilestartnunk = 0;
// Last tile unknown (model reader)
inline int tileendnunk = -1;

}  // namespace tnw::vr_data
