// Fluid mass balance of a converged step: the exchange totals between the flow domains, the in/out
// totals of the held-node rows of the balance report, and the row buffer of the whole-model water
// balance series (bound to its file by the output-file opening).
#pragma once

#include <string>

#include "rt/array.h"
#include "tnwcommon/file_units/filebuffers.h"

namespace tnw::vr_data {

// Overland to porous medium, overland to dual continuum and fractures to porous medium: inflow
// (>= 0) and outflow (<= 0) totals of the last balance.
inline double q_infilt = 0.0;
inline double q_exfilt = 0.0;
inline double q_infilt_dual = 0.0;
inline double q_exfilt_dual = 0.0;
inline double q_in_f = 0.0;
inline double q_ex_f = 0.0;
// Wells, tiles, channel to subsurface and channel to surface exchange totals of the last balance.
inline double q_in_well = 0.0;
inline double q_ex_well = 0.0;
inline double q_in_tile = 0.0;
inline double q_ex_tile = 0.0;
inline double q_in_chanpm = 0.0;
inline double q_ex_chanpm = 0.0;
inline double q_in_chanolf = 0.0;
inline double q_ex_chanolf = 0.0;
// Dual-continuum exchange: sum of the values >= 0 and sum of the negative values of flexch_flux.
inline double q_in_dual = 0.0;
inline double q_ex_dual = 0.0;
// River-type nodes, constrained-flux faces and hydrostatic columns: inflow and outflow totals.
inline double q_in_riv = 0.0;
inline double q_ex_riv = 0.0;
inline double q_in_ffch = 0.0;
inline double q_ex_ffch = 0.0;
inline double q_in_hs = 0.0;
inline double q_ex_hs = 0.0;

// Row of "o.water_balance.dat" of the step under way.
extern filebuffermod::FileBuffer waterbalbuf;
// Rows of the hydrographs (nhyd) and of the flux-at-node files "o.flu", "o.flu_sg" and "o.flu_b".
extern rt::Array<filebuffermod::FileBuffer> hydrographbuf;
extern filebuffermod::FileBuffer fluxnodebuf;
extern filebuffermod::FileBuffer fluxnodeswgwbuf;
extern filebufferbinarymod::FileBufferBinary fluxnodebinbuf;
// Rows of the reservoirs with spillway, one per record of resspilldata.
extern rt::Array<filebuffermod::FileBuffer> resspillbuf;
// Rows of the reservoirs, the k-th reservoir condition (type 28) in condition order to element k.
extern rt::Array<filebuffermod::FileBuffer> reservoirbuf;
// Rows of the snow, rain and snowmelt, and soil water balances.
extern filebuffermod::FileBuffer snowbalbuf;
extern filebuffermod::FileBuffer rainsnowbalbuf;
extern filebuffermod::FileBuffer soilbalbuf;
// Rows of the water volumes by porous-medium and overland zone and by area, and of the exchange
// by overland zone.
extern filebuffermod::FileBuffer watervolzonepmbuf;
extern filebuffermod::FileBuffer watervolzoneolfbuf;
extern filebuffermod::FileBuffer watervolareapmbuf;
extern filebuffermod::FileBuffer watervolareaolfbuf;
extern filebuffermod::FileBuffer fluidexcholfbuf;
// Rows of the zoned balance, one per overland zone, and blocks of the CSV flux series, one per
// node list of csvfluxoutput.
extern rt::Array<filebuffermod::FileBuffer> zonedmbalbuf;
extern rt::Array<filebuffermod::FileBuffer> csvfluxnodebuf;

// Area weight of each overland node for its snow values: the plan areas of the overland elements
// holding it (filled at the first nodal snow computation).
extern rt::Array<double> rsnodearea;

}  // namespace tnw::vr_data

namespace tnw::vr_data {

// The travel-time in/out lists and zero-age zones are set up; later balances leave them alone.
inline bool age_init = false;

// Row buffers of the overland and channel exchange-flux node sets (output-file opening).
extern rt::Array<filebuffermod::FileBuffer> excholfbuf;
extern rt::Array<filebuffermod::FileBuffer> exchchanbuf;
// Row buffers of the overland-area balances (nareas_mb) and of the fluid entering each selected
// volume (n_fvol) (output-file opening).
extern rt::Array<filebuffermod::FileBuffer> areambalbuf;
extern rt::Array<filebuffermod::FileBuffer> slicefluxbuf;

}  // namespace tnw::vr_data
