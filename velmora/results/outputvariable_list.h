// The output-variable switches of a run, set up once before the first time step.
#pragma once

namespace tnw {

// Registers every output variable the result writers ask for, with its default switch: all on but
// the two Newton residuals.
void setdefaultoutputcontrol();

// Registers the default switch of every output variable, then applies the output-variable control
// file (the prefix followed by ".output_variable.control"), or writes it with the defaults when
// there is none.
void checkoutputvarcontrolfile();

}  // namespace tnw
