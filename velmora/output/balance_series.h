// Rows of the fluid balance time series: each writer replaces its buffer's row with the step's
// values; the rows reach their files when the step is accepted.
#pragma once

namespace tnw {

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

}  // namespace tnw
