// The single linear solve and the Picard iteration of a flow step, and the removal of positive
// off-diagonal coefficients from the assembled matrix. A failed step is reported to the step
// control through vr_data::reduce_delta = -1.
#pragma once

namespace tnw {

// Assembles and solves the flow system once; hnew receives the heads.
void linear_flow_solution();
// Re-assembles and re-solves until the largest head change falls below delpicard (at the
// earliest on the second solve); an iteration limit reached asks for a smaller step.
void picard_loop_flow();
// Moves every positive off-diagonal coefficient of r onto its row's diagonal; reports on idbg
// when iteration is 1.
void rem_neg_c_globally(int iteration);

}  // namespace tnw
