// The run-time debug control file "debug.control", re-read at every step: the input is the file.
// The reader strips its comments into a scratch file of its own, which is removed before the
// input files are compared.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/harness.h"
#include "velmora/control/debug_control.h"
#include "velmora/model/vr_data/vr_data.h"

using namespace tnw;

namespace {

// A small mesh for the watch nodes to be checked against.
void small_mesh() {
    namespace vd = vr_data;
    if (vd::nn == 27) return;
    vd::nn = 27;
    vd::nunk = 27;
    for (auto* a : {&vd::x, &vd::y, &vd::z}) {
        a->allocate(27);
        a->fill(0.5);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("debugcontrol");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzcontainer::Files files = {
        {"debug.control", std::string(reinterpret_cast<const char*>(data), size)}};
    fuzz::clear_scratch_folder();
    fuzz::write_files(files);
    fuzz::run_reader([] {
        small_mesh();
        read_debug_control();
    });
    std::remove("scratch_debug");
    fuzz::check_inputs_unchanged(files);
    return 0;
}
