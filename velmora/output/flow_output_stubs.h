// Flow-balance and steady-output services the flow drivers call after a converged
// solution; not available in this build (each stops the run naming itself).
#pragma once

namespace tnw {

void ss_flow_book_keep();

}  // namespace tnw
