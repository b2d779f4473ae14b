// Units and buffers of the run's time-series files opened at set-up (Newton and step-control
// files, water balance, wall leakage) and the exit texts of the Newton flow solution.
#pragma once

#include <array>
#include <string>

#include "rt/array.h"
#include "velmora/output/filebuffers.h"

namespace tnw::vr_data {

// Units of the Newton summary, detailed Newton and flow divergence files (output-file opening).
inline int inewtoninfo = 0;
inline int iruntimeinfo = 0;
inline int iflowdiv = 0;
// Unit and row buffer of the water balance file (output-file opening; flow balance writes rows).
inline int iwatbal = 0;
extern filebuffermod::FileBuffer waterbalbuf;
// One row buffer per reported cut-off wall (output-file opening).
extern rt::Array<filebuffermod::FileBuffer> wallleakbuf;
// Texts of the Newton exit codes 1..12, 80 characters blank-padded (flow solution).
extern std::array<std::string, 13> nrerrormsg;

}  // namespace tnw::vr_data
