// The opening of a run's output files at set-up: the listing file with the run header and problem
// title, the end-of-run head and concentration files, the progress file and the time-series files
// the model's switches ask for, in one fixed order.
#pragma once

namespace tnw {

// Opens the listing file and every output file of the run; runs once, before the first time step.
void open_files();

}  // namespace tnw
