// The output-variable switches of a run, set up once before the first time step.
#pragma once

namespace tnw {

// Registers the default switch of every output variable, then applies the output-variable control
// file, or writes it with the defaults when there is none.
void checkoutputvarcontrolfile();

}  // namespace tnw
