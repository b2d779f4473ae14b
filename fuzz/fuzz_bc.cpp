// The boundary-condition file and its set files: the input is a container (fuzz/container.h) of
// files laid over a fixed base model (fuzz/base/bc.model, a block model with conditions of every
// value source), usually "ao.boundary_conditions" and set files alone. The whole model is read, so
// the conditions are read with the mesh and the switches they are checked against.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"
#include "velmora/reader/read_velmora_files.h"

using namespace tnw;

namespace {
fuzzcontainer::Files g_base;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_base = fuzz::load_container(TNW_FUZZ_BASE_DIR "/bc.model");
    fuzz::enter_scratch_folder("bc");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzcontainer::Files files = g_base;
    for (auto& f : fuzzcontainer::unpack(data, size)) {
        bool replaced = false;
        for (auto& b : files)
            if (b.first == f.first) b.second = f.second, replaced = true;
        if (!replaced) files.push_back(f);
    }
    fuzz::clear_scratch_folder();
    fuzz::write_files(files);
    fuzz::run_reader([] {
        fuzz::use_model_prefix();
        read_velmora_files();
    });
    fuzz::check_inputs_unchanged(files);
    return 0;
}
