// Plot outputs of the boundary conditions at output times; not available in this build beyond
// runs whose conditions ask for none (the placeholders stop the run naming themselves otherwise).
#pragma once

namespace tnw {

void plotflowbcattime();
void plottransportbcattime();

}  // namespace tnw
