// Per-unknown state arrays and the block ranges of the unknown numbering set in section 4.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Head change of each unknown in the last iteration (flow solution)
extern rt::Array<double> delu;
// Per-unknown flags (set-up)
extern rt::Array<std::uint8_t> ic;
// Per-unknown flags (set-up)
extern rt::Array<std::uint8_t> inactnode;
// Per-unknown flags (set-up)
extern rt::Array<std::uint8_t> fracnode;
// Per-unknown flags (set-up)
extern rt::Array<std::uint8_t> olfnode;
// Per-unknown flags (set-up)
extern rt::Array<std::uint8_t> wellnode;
// Newton flow-check accumulators per unknown (flow solution)
extern rt::Array<double> n_flow_pos;
// Newton flow-check accumulators per unknown (flow solution)
extern rt::Array<double> n_vol;
// First and last porous-medium unknown (model reader)
inline int pm_s = 0;
// First and last porous-medium unknown (model reader)
inline int pm_e = 0;
// First dual-continuum unknown (model reader)
inline int dual_s = 0;
// Last dual-continuum unknown (model reader)
inline int dual_e = -1;
// First overland unknown (model reader)
inline int olf_s = 0;
// Last overland unknown (model reader)
inline int olf_e = -1;
// 3-D elements below the first and last overland element (model reader)
inline int olfe_s = 0;
// 3-D elements below the first and last overland element (model reader)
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
