// The iteration of transport with the reaction modules within one step.
#pragma once

namespace tnw {

// Solves every transported species and the reactions in rounds until the exchange term settles.
void reactive_transport_loop();

// Transport solve of one species inside the rounds: its boundary values, then its assembly and
// solve. Replaceable so that the rounds can be driven by a scripted transport.
void reactive_species_solve(int s);
inline void (*reactive_transport_solve)(int s) = reactive_species_solve;

}  // namespace tnw
