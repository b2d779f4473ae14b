// Units and buffers of the run's time-series files opened at set-up that no other state area
// keeps (water balance, wall leakage, flux nodes, node sets, balances by part of the model, snow,
// water volumes, soil balance).
#pragma once

#include <string>

#include "rt/array.h"
#include "tnwcommon/file_units/filebuffers.h"

namespace tnw::vr_data {

// The units of the Newton and divergence files and the Newton exit texts are kept with the Newton
// state (newton.h), the water balance row buffer with the fluid balance state (mbalflow.h).
// Unit of the water balance file (output-file opening; flow balance writes rows).
inline int iwatbal = 0;
// One row buffer per reported cut-off wall (output-file opening).
extern rt::Array<filebuffermod::FileBuffer> wallleakbuf;

// Flux at output nodes: units of "o.flu", "o.flu_sg" and "o.flu_b" (their buffers are in
// mbalflow.h; the units of the 1-D velocity listings are in lines.h) (output-file opening).
inline int iofc = 0;
inline int iofsg = 0;
inline int iofcb = 0;
// One row buffer per CSV flux node set, bound to "o.flux_node." of the set; units of the
// mass-flux files (set, mobile species) (output-file opening).
inline rt::Array2<int> iflmcsv;
// Units of the overland mass-exchange files (node set, mobile species) (output-file opening).
inline rt::Array2<int> iexolfmassnodes;
// Snow balance and rain and snowmelt balance: units (their row buffers, like those of every
// balance series, are in mbalflow.h) (output-file opening).
inline int isnowbal = 0;
inline int irainsnowbal = 0;
// Water volume by porous-medium zone, overland zone, porous-medium area and overland area, and
// the fluid exchange by overland zone: units (output-file opening).
inline int wvzpunit = 0;
inline int wvzounit = 0;
inline int wvapunit = 0;
inline int wvaounit = 0;
inline int iexolfwater = 0;
// Soil balance: unit (output-file opening).
inline int isoilbal = 0;

}  // namespace tnw::vr_data
