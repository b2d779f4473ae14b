// The array-size file: the input is the file "ao.siz" of the model with prefix "a".
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "velmora/reader/modelfiles.h"

using namespace tnw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("arraysizes");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzcontainer::Files files = {{"ao.siz", std::string(reinterpret_cast<const char*>(data), size)}};
    fuzz::clear_scratch_folder();
    fuzz::write_files(files);
    fuzz::run_reader([] {
        fuzz::use_model_prefix();
        readarraymaxsizes();
    });
    fuzz::check_inputs_unchanged(files);
    return 0;
}
