// The problem prefix file "batch.pfx": the input is the file; a model file "a.zelk" is present, and
// standard input is an empty file so that the prompt for a prefix ends at once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "rt/units.h"
#include "tnwcommon/utils/utils_system.h"

using namespace tnw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("prefix");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzcontainer::Files files = {{"batch.pfx", std::string(reinterpret_cast<const char*>(data), size)},
                                        {"a.zelk", ""},
                                        {"stdin.txt", ""}};
    fuzz::clear_scratch_folder();
    fuzz::write_files(files);
    fuzz::run_reader([] {
        constexpr int input = fuzz::fixed_input_unit;
        rt::OpenOptions o;
        o.status = rt::OpenStatus::old;
        o.action = rt::Action::read;
        if (rt::open(input, "stdin.txt", o) != 0) return;
        std::string prefix;
        utilsmod::getmodelprefix(".zelk", prefix, 300, input);
        rt::close(input);
    });
    fuzz::check_inputs_unchanged(files);
    return 0;
}
