// The edit-descriptor format parser and formatter over any format text: the text is parsed and
// applied to no values and to a fixed list of values of every kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "rt/format.h"
#include "rt/stop.h"

using namespace tnw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("format");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Longer formats add nothing the parser has not seen. Widths and repeat counts multiply the
    // output, so they are kept to three digits and groups to three levels: the parser sees every
    // form, and a line stays short.
    if (size > 512) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int digits = 0, groups = 0;
    for (char c : text) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > 3) return 0;
        if (c == '(' && ++groups > 3) return 0;
    }
    fuzz::run_reader([&text] {
        // A malformed format, or values its edit descriptors cannot write, are refused by the
        // formatter's own checks (formats are the program's own texts): the answer expected here.
        // Anything else is a finding.
        try {
            const rt::Format f(text);
            (void)f.apply({});
            (void)rt::fmt(f, 42, -1.5e300, 3.25f, true, std::string_view("text"), std::int64_t{-7}, 0.0,
                          1e-320);
        } catch (const rt::InternalError&) {
        }
    });
    return 0;
}
