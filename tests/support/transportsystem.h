// A small global transport system for the tests of exchange, line, surface and boundary terms:
// nunk unknowns with a chosen sparse pattern, every transport array that those terms read or write
// allocated and zeroed, and the matrix read back as dense rows.
#pragma once

#include <utility>
#include <vector>

namespace tnw::testing {

// Sets nunk and nsptot, a pattern holding the diagonal of every row and, both ways, the given
// pairs (all pairs when `pairs` is empty and `dense` is set), r and gb zeroed, cnew and cold
// (nunk * nsptot) zeroed, hnew, hold, nodtyp_t, type3, bdlinktype, ic zeroed, transbcflux
// (nunk, nsptot) zeroed, and twc = 1, delta = 1.
void transport_system(int nunk, int nsptot, const std::vector<std::pair<int, int>>& pairs = {},
                      bool dense = true);

// Entry (i, j) of the matrix, 0 when the pattern does not hold it.
double entry_value(int i, int j);

// Concentration of species s at unknown u (cnew).
double& conc(int s, int u);
double& conc_old(int s, int u);

// Row i of the matrix times cnew of species s minus gb(i): the residual of equation i.
double residual(int i, int s);

}  // namespace tnw::testing
