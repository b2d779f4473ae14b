// Digit counts and zero-padded integers for counters in file names.

#include "tnwcommon/utils/utils_text.h"

#include <cstdlib>
#include <string>

#include "tnwcommon/error/error.h"

namespace tnw::utilsmod {

namespace {
// Size of the buffer a counter is written into; a wider field cannot be written.
constexpr int counter_buffer = 16;
}  // namespace

int numdigits(std::int32_t n) {
    std::int32_t a = n < 0 ? -n : n;
    int d = 1;
    while (a >= 10) {
        a /= 10;
        ++d;
    }
    return d;
}

std::string zeropaddedintstring(int width, std::int32_t value, int* status) {
    if (width < 0 || width > counter_buffer) {
        if (status == nullptr) fatalerror("Zero padded integer string conversion failed.");
        *status = 1;
        return {};
    }
    if (status != nullptr) *status = 0;
    // An integer field of the given width with at least width digits: the digits zero padded,
    // a sign in front of a negative value, asterisks when that does not fit.
    const auto w = static_cast<std::size_t>(width);
    const std::int64_t v = value;
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (width == 0) return v == 0 ? std::string() : std::to_string(v);
    if (digits.size() < w) digits.insert(0, w - digits.size(), '0');
    if (v < 0) digits.insert(0, 1, '-');
    if (digits.size() > w) return std::string(w, '*');
    return digits;
}

}  // namespace tnw::utilsmod
