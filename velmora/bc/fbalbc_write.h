// Boundary flux balance after a converged flow step: the balance routine of every active flow
// condition, the listing's fluid-exchange table, the condition columns of the water-balance row
// and the boundary-link rows.
#pragma once

#include <string>
#include <vector>

#include "tnwcommon/file_units/filebuffers.h"

namespace tnw {

// Sums the inflow (total_in) and outflow (total_out) of every flow condition, writes the listing
// lines and appends the condition values to the current row of buffer.
void fbalbc_write(double& total_in, double& total_out, filebuffermod::FileBuffer& buffer);

// Names of the water-balance columns of the flow conditions, in the order fbalbc_write appends
// their values.
std::vector<std::string> fbalbc_column_names();

}  // namespace tnw
