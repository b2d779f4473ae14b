// What the model file reader does once the general model file is closed: the arrays derived from
// what was read, the time-varying topography file, the catalogue entries of the element property
// and plot files that already exist, the reporting arrays, link arrays and write buffers.
#pragma once

namespace tnw {

void after_general_model_file();

}  // namespace tnw
