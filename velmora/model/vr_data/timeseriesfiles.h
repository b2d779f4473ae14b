// Units and buffers of the run's time-series files opened at set-up that no other state area
// keeps (water balance, wall leakage, flux nodes, node sets, balances by part of the model, snow,
// water volumes, soil balance).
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

// Flux at output nodes: units of "o.flu", "o.flu_sg" and "o.flu_b" (their buffers are in
// mbalflow.h), and of the element velocity listings "o.wvo", "o.tvo" and "o.cvo" of the wells,
// tiles and channels (output-file opening; the 1-D flux computation writes the lines).
inline int iofc = 0;
inline int iofsg = 0;
inline int iofcb = 0;
inline int iwelv = 0;
inline int itilev = 0;
inline int ichanv = 0;
// One row buffer per CSV flux node set, bound to "o.flux_node." of the set; units of the
// mass-flux files (set, mobile species) (output-file opening).
inline rt::Array<filebuffermod::FileBuffer> csvfluxnodebuf;
inline rt::Array2<int> iflmcsv;
// Units of the overland mass-exchange files (node set, mobile species) (output-file opening).
inline rt::Array2<int> iexolfmassnodes;
// Row buffers of the fluid balance by volume, by overland zone and by mass-balance area, one
// per item (output-file opening; the flow balance writes the rows).
inline rt::Array<filebuffermod::FileBuffer> slicefluxbuf;
inline rt::Array<filebuffermod::FileBuffer> zonedmbalbuf;
inline rt::Array<filebuffermod::FileBuffer> areambalbuf;
// Row buffers of the reservoir storage files, one per "Reservoir" condition (output-file opening).
inline rt::Array<filebuffermod::FileBuffer> reservoirbuf;
// Snow balance and rain and snowmelt balance: units and row buffers (output-file opening).
inline int isnowbal = 0;
inline filebuffermod::FileBuffer snowbalbuf;
inline int irainsnowbal = 0;
inline filebuffermod::FileBuffer rainsnowbalbuf;
// Water volume by porous-medium zone, overland zone, porous-medium area and overland area, and
// the fluid exchange by overland zone: units and row buffers (output-file opening).
inline int wvzpunit = 0;
inline filebuffermod::FileBuffer watervolzonepmbuf;
inline int wvzounit = 0;
inline filebuffermod::FileBuffer watervolzoneolfbuf;
inline int wvapunit = 0;
inline filebuffermod::FileBuffer watervolareapmbuf;
inline int wvaounit = 0;
inline filebuffermod::FileBuffer watervolareaolfbuf;
inline int iexolfwater = 0;
inline filebuffermod::FileBuffer fluidexcholfbuf;
// Soil balance: unit and row buffer (output-file opening).
inline int isoilbal = 0;
inline filebuffermod::FileBuffer soilbalbuf;

}  // namespace tnw::vr_data
