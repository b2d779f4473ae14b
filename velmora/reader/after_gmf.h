// What the model file reader does once the general model file is closed: the arrays derived from
// what was read, the time-varying topography file, the catalogue entries of the element property
// and plot files that already exist (entered when the catalogue is opened), the reporting arrays,
// link arrays and write buffers.
#pragma once

namespace tnw {

void after_general_model_file();
// Opens the output-file catalogue when the model asks for one and enters the element property and
// plot files that already exist. The initialisation driver calls it once the model files are read
// and a continued start has been accepted, so that a refused start empties no earlier catalogue.
void open_output_catalogue();

}  // namespace tnw
