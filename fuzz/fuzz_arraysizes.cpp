// The array-size file: the input is the file "ao.siz" of the model with prefix "a".
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "velmora/model/vr_data/vr_data.h"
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
    // gcc 12 takes the assignment of a short literal to the string for a copy that may
    // overlap itself (a known false positive of its inlined std::string code).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        vr_data::prefix = "a";
#pragma GCC diagnostic pop
        readarraymaxsizes();
    });
    fuzz::check_inputs_unchanged(files);
    return 0;
}
