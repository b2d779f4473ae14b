// The whole model reader: the input is a container (fuzz/container.h) of the model files with
// prefix "a" (the array-size file, the mesh files, the general model file, the boundary-condition
// file with its sets and every side file). They are written into the target's folder and read as
// the program reads them; afterwards no input file may have changed and no empty file appeared.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"
#include "velmora/reader/read_velmora_files.h"

using namespace tnw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("model");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzcontainer::Files files = fuzzcontainer::unpack(data, size);
    fuzz::clear_scratch_folder();
    fuzz::write_files(files);
    fuzz::run_reader([] {
        fuzz::use_model_prefix();
        read_velmora_files();
    });
    fuzz::check_inputs_unchanged(files);
    return 0;
}
