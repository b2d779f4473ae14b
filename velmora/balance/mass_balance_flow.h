// Fluid mass balance of a converged flow solution: the balance-mode passes of every flow domain,
// the boundary fluxes of the held nodes, the fluid balance section of the listing file and the row
// of the whole-model water balance series.
#pragma once

#include <functional>

#include "rt/array.h"
#include "tnwcommon/file_units/filebuffers.h"

namespace tnw {

// The balance of the step just converged. Rows go to the series buffers and reach their files
// only when the step is accepted, so a redone step replaces the rows of the rejected one.
void mass_balance_flow();

// The flow records of the held heads and seepage faces from the flow solution in hnew, as the
// balance sets them, without its report, rows and bookkeeping: for a transport solved before the
// balance of the step, as inside the density loop. The balance's totals are left to it.
void held_head_flow_records();

// Writer of the boundary-condition table: sets the inflow and outflow totals of every flow
// condition, prints their rows and TOTAL line and appends the per-condition columns to the row.
using BcBalanceWriter = std::function<void(double& in, double& out, filebuffermod::FileBuffer& row)>;

// The fluid balance section of the listing file and the step's row of "o.water_balance.dat" in
// vr_data::waterbalbuf, from the totals the balance passes left; bcwrite writes the condition table.
// The closing rule of the section is written by mass_balance_flow.
void fluid_balance_report(const BcBalanceWriter& bcwrite);

// In/out totals of values v(first..last): inflow = -(sum of negatives) >= 0, outflow = -(sum of
// the values >= 0) <= 0; an empty range gives 0 and 0.
void inout_totals(const rt::Array<double>& v, int first, int last, double& in, double& out);

}  // namespace tnw
