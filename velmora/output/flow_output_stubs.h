// Services the flow drivers call after a converged solution: the fluid balance of the step and the
// bookkeeping of a steady flow solution.
#pragma once

namespace tnw {

// velmora/output/book_keep.cpp: the results of a steady flow solution, written once.
void ss_flow_book_keep();

}  // namespace tnw
