// Rows of the fluid balance time series: each writer replaces its buffer's row with the step's
// values; the rows reach their files when the step is accepted.
#pragma once

#include <string_view>

#include "rt/array.h"
#include "tnwcommon/file_units/filebuffers.h"

namespace tnw {

// Element k of a series' buffer array; stops the run when the opening bound none for it.
filebuffermod::FileBuffer& bufferof(rt::Array<filebuffermod::FileBuffer>& bufs, int k,
                                    std::string_view series);

// Hydrograph rows: time, surface, porous medium, their sum; with channels also channel, channel
// leakage and their sum.
void writehydrographoutput();
// Flux at the output nodes: "o.flu" and "o.flu_sg" one line per node joined by line feeds, and
// the unformatted records of "o.flu_b".
void writefluxnodeoutput();
// Rows of the reservoirs with spillway: the record's values with the discharge, the balance error
// and its relative and percent forms when the reservoir model delivered new values (the flag is
// then cleared), else "-9999.0" in every value column.
void writereservoirspillwayoutput();
// Rows of the wall outputs: inflow, outflow and net leakage summed over each output's nodes.
void writewallleakageoutput();
// Area-weighted nodal snow surface elevation and snow water equivalent of the overland nodes.
void computerainandsnowmeltnodaloutputs();
// The rows written after the tracked areas, in order: snow, rain and snowmelt, reservoirs,
// reservoirs with spillway, soil water, water volumes by zone and by area, overland-zone exchange,
// wall leakage; each under its own switch.
void writebalanceseriesrows();

}  // namespace tnw
