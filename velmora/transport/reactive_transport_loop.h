// The iteration of transport with the reaction modules within one step.
#pragma once

namespace tnw {

// Solves every transported species and the reactions in rounds until the exchange term settles.
void reactive_transport_loop();

}  // namespace tnw
