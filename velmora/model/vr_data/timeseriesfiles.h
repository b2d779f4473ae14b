// Units and buffers of the run's time-series files opened at set-up (Newton and step-control
// files, water balance, wall leakage) and the exit texts of the Newton flow solution.
#pragma once

#include <string>

#include "rt/array.h"
#include "velmora/output/filebuffers.h"

namespace tnw::vr_data {

// The units of the Newton and divergence files and the Newton exit texts are kept with the Newton
// state (newton.h), the water balance row buffer with the fluid balance state (mbalflow.h).
// Unit of the water balance file (output-file opening; flow balance writes rows).
inline int iwatbal = 0;
// One row buffer per reported cut-off wall (output-file opening).
extern rt::Array<filebuffermod::FileBuffer> wallleakbuf;

}  // namespace tnw::vr_data
