// The parallel run control file "parallelindx.dat": the input is the file. A restarted run reads
// the restart information file as well, which is then missing: that ends the run as an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "velmora/control/parallelindx.h"

using namespace tnw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("parallelindx");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzcontainer::Files files = {
        {"parallelindx.dat", std::string(reinterpret_cast<const char*>(data), size)}};
    fuzz::clear_scratch_folder();
    fuzz::write_files(files);
    fuzz::run_reader([] {
        fuzz::use_model_prefix();
        readparallelindexfile();
    });
    fuzz::check_inputs_unchanged(files);
    return 0;
}
