// The model file reader: the array-size file, the porous-medium mesh and the general model file
// with the further files it names, read once per run into the global model state.
#pragma once

namespace tnw {

void read_velmora_files();

}  // namespace tnw
