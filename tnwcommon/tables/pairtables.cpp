// The panel bisection, pair reader and pair writer shared by the tables of increasing times.

#include "tnwcommon/tables/pairtables.h"

#include <string>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::pairtablesmod {

// Handles one line per pass; the blank and terminator tests come before the number parse, so
// neither kind of line is reported as a bad pair.
void readpairblock(int unit, const PairBlockMessages& msg, const std::function<void(double, double)>& add) {
    std::string line;
    while (true) {
        const int st = stringhelpersmod::readline(unit, line);
        if (st < 0) input_error(msg.missingend);
        if (st > 0) input_error_stat(st, msg.readerror);
        // The trim keeps the size of the line and pads it on the right, so rtrim must follow to
        // drop that padding; a line of blanks and tabs then becomes empty.
        stringhelpersmod::trimfull1(line, " \t");
        const std::string trimmed = rt::rtrim(line);
        if (trimmed.empty()) continue;
        if (stringhelpersmod::strcmpi2(trimmed, 3, "end")) return;
        double a = 0.0;
        double b = 0.0;
        const int rs = rt::read_list_text(trimmed, a, b);
        if (rs != 0) input_error_stat(rs, std::string(msg.badpair) + trimmed);
        add(a, b);
    }
}

void writepairs(int unit, std::string_view format, int* status, int n,
                const std::function<void(int, double&, double&)>& pair, std::string_view errormessage) {
    // Built once and reused for every pair; with n = 0 nothing is written and a given status
    // becomes 0.
    const rt::Format f(format);
    for (int i = 1; i <= n; ++i) {
        double a = 0.0;
        double b = 0.0;
        pair(i, a, b);
        const int st = rt::write_fmt(unit, f, a, b);
        if (st != 0) {
            // Stops the run, so the assignment below is reached only with a status to fill.
            if (status == nullptr) fatalerrorstat(st, errormessage);
            *status = st;
            return;
        }
    }
    if (status != nullptr) *status = 0;
}

}  // namespace tnw::pairtablesmod
