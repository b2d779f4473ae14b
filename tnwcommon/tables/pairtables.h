// Pieces shared by the tables of strictly increasing times: the panel bisection, the text-block
// reader of number pairs and the writer of one formatted line per pair.
#pragma once

#include <functional>
#include <string_view>

namespace tnw::pairtablesmod {

// The panel i of t among n >= 2 strictly increasing times, timeof(1..n): time(i) <= t <
// time(i+1) for t inside, clamped to 1 before time 2 and to n-1 from time n-1 on. Inlined into
// the table queries of the assembly loops.
template <class TimeOf>
inline int bisectpanel(int n, double t, TimeOf timeof) {
    if (n <= 2) return 1;
    int lo = 1;
    int hi = n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (timeof(mid) > t) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return lo;
}

// Messages of one kind of text block.
struct PairBlockMessages {
    // The run stops with this and the status after a read error.
    std::string_view readerror;
    // ... with this when the file ends before the terminator line.
    std::string_view missingend;
    // ... with this followed by the line when a line holds no two numbers.
    std::string_view badpair;
};

// Reads lines of two numbers (list-directed, the rest of a line ignored) up to a line whose
// first three characters are "end" in any case; blank lines are skipped. Each pair goes to add.
void readpairblock(int unit, const PairBlockMessages& msg, const std::function<void(double, double)>& add);

// Writes the n pairs pair(1..n) with the format, one line each. On a write error the status
// (when given) receives the code and writing stops; without a status the run stops with
// errormessage.
void writepairs(int unit, std::string_view format, int* status, int n,
                const std::function<void(int, double&, double&)>& pair, std::string_view errormessage);

}  // namespace tnw::pairtablesmod
