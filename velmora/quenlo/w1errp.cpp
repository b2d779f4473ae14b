// Error reports of the iterative solver package: the message of each return code.
#include <array>

#include "rt/text.h"
#include "rt/units.h"
#include "velmora/quenlo/quenlo1.h"

namespace tnw {

namespace {

// Texts of the codes -4 .. 17, in that order.
constexpr std::array<const char*, 22> error_texts = {
    "-4:RWORK is too small for any type of iterative solve.",
    "-3:Sparsity pattern was found to be asymmetric.",
    "-2:Small diagonal in the preconditioner.",
    "-1:Iterative solve failed to converge.",
    " 0:No error.",
    " 1:Integer work space too small.",
    " 2:IWORK too small for precond. stage.",
    " 3:IWORK too small for solve stage.",
    " 4:Double precision work space too small.",
    " 5:RWORK too small for precond. stage.",
    " 6:RWORK too small for solve stage.",
    " 7:Error detected in the sparsity pattern.",
    " 8:Parameter has invalid value.",
    " 9:Diagonal not first element of matrix row.",
    "10:Fatally small diagonal in preconditioner.",
    "11:Initialization stage not done.",
    "12:Preconditioning data structure analysis not done.",
    "13:Preconditioning numeric factorization not done.",
    "14:Invalid I/O unit number detected.",
    "15:Number of equations must be greater than 1.",
    "16:Error detected in matrix values.",
    "17:Severe internal error. Contact user support.",
};

}  // namespace

// Callers copy the result into their error code and return at once when it is not zero, so 0 lets
// them go on.
int w0ichk() {
    return 0;
}

// Callers set ierr and write their own line before they call this, so the empty body loses no
// message.
void w0errp(int /*ierr*/, int /*iunit*/) {}

// The selector picks where the line goes: -2 standard output, -1 the given unit, 1 to 99 that unit
// number. With 0 nothing is written and the tag goes into message instead. Below -2 message is
// filled but no line appears.
void w1errp(int code, int selector, std::string& message, int& ierr, int unit) {
    ierr = w0ichk();
    if (ierr != 0) return;
    // A rejected call leaves message as the caller passed it.
    if (selector > 99 || code < -4 || code > 17) {
        ierr = 8;
        w0errp(ierr, unit);
        return;
    }
    // The offset 4 maps code -4 to index 0 and code 17 to index 21, the last text.
    message = rt::padded(error_texts[static_cast<std::size_t>(code + 4)], 80);
    const char* tag = code <= 0 ? "Warning" : "  Error";
    // Tag 7, blank 1 and text 72 make at most 80 columns.
    std::string line = rt::rtrim(std::string(tag) + " " + message.substr(0, 72));
    if (selector == -2) {
        rt::write_line(rt::stdout_unit, line);
    } else if (selector == -1) {
        rt::write_line(unit, line);
    } else if (selector > 0) {
        rt::write_line(selector, line);
    } else if (selector == 0) {
        message = rt::padded(std::string(tag) + " " + message, 80);
    }
}

}  // namespace tnw
