// Constant influence-coefficient tables of the block transport element.
#pragma once

namespace tnw {

// Advection, mass and storage tables of the finite-difference scheme; once per run.
void coeffd_trans();
// The same tables of the finite-element scheme, scaled in place: exactly once per run.
void coeffe_trans();

}  // namespace tnw
