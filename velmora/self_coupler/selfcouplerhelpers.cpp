// Text helpers, checked socket wrappers and series routines of the coupling.
#include "velmora/self_coupler/selfcouplerhelpers.h"

#include <algorithm>
#include <cmath>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/bc/bc_data.h"

namespace tnw::selfcouplerhelpersmod {

// Converts and looks up text, passes socket calls on with the shared iotimeouttime as their bound,
// and reduces time series held in 1-based arrays and deques. In the series part, coarsentimeseries
// picks breakpoint times out of a deque, mergerealarrays joins two ascending lists, uniqueapprox
// folds neighbours that nearly coincide, and interpolate reads a value at a given time through
// locate. Text that does not convert, a full destination array or a time outside the series goes
// to an error routine instead of a return code.
std::string strip(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

int splitstr(std::string_view text, std::string_view sep, std::vector<std::string>& parts) {
    parts.clear();
    // An empty sep cuts at blanks. With ":" the text "a::b" gives "a", "" and "b"; an empty text
    // still gives one empty part.
    const char c = sep.empty() ? ' ' : sep[0];
    std::size_t start = 0;
    for (;;) {
        const auto p = text.find(c, start);
        parts.push_back(
            strip(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return static_cast<int>(parts.size());
}

int stringtoint(std::string_view text) {
    int v = 0;
    int st = 0;
    stringhelpersmod::str2i4(text, v, &st);
    if (st != 0) fatalerrorstat(st, "Conversion of string " + strip(text) + " to integer failed.");
    return v;
}

std::string inttostring(int v) {
    return std::to_string(v);
}

bool findbc(std::string_view name, int& index) {
    index = -1;
    // Only trailing blanks are dropped, so a leading blank in name prevents a match.
    const std::string want = rt::rtrim(name);
    for (int i = 1; i <= bc_data::nbc; ++i) {
        if (rt::rtrim(bc_data::bc_name(i)) == want) {
            index = i;
            return true;
        }
    }
    return false;
}

std::string timetostring(double t) {
    return strip(rt::fmt("(ES17.10)", t));
}

void setiotimeouttime() {
    std::string text;
    utilsmod::readenvvarordefault("SELF_COUPLER_IO_TIMEOUT_TIME", "10", text, 64);
    double v = 0.0;
    int st = 0;
    stringhelpersmod::str2r8(text, v, &st);
    if (st != 0)
        input_error_stat(st, "Self-Coupler: Conversion of I/O timeout time from " + strip(text) + " failed.");
    // Written as !(v > 0.0) so that NaN fails too; infinity needs the second test. iotimeouttime
    // keeps its former value until both have passed.
    if (!(v > 0.0) || !std::isfinite(v)) input_error("Self-Coupler: I/O timeout time must be > 0.");
    iotimeouttime = v;
}

int xacceptone(int listen_sock, double wait, int& conn, std::string& peer, std::string& reason) {
    return f90sockets::socket_accept_one(listen_sock, wait, conn, peer, reason);
}

f90sockets::sockresult xreadbuffer_s(int sock, std::string& text, int n, double first_wait) {
    return f90sockets::readbuffer_s(sock, text, n, first_wait, iotimeouttime);
}

f90sockets::sockresult xreadbuffer_dr(int sock, double* values, int n, int flags, double first_wait) {
    return f90sockets::readbuffer_dv(sock, values, n, flags, first_wait, iotimeouttime);
}

f90sockets::sockresult xwritebuffer_dr(int sock, const double* values, int n) {
    return f90sockets::writebuffer_dv(sock, values, n, iotimeouttime);
}

// ---- series ----

namespace {
void append(rt::Array<double>& out, int& m, double t) {
    ++m;
    // Tested before the write, so a full array stops the run instead of being overrun.
    if (m > out.size()) fatalerror("coarsenTimeSeries: coarsened array size exceeds destination array size.");
    out(m) = t;
}
}  // namespace

void coarsentimeseries(const dequemod::deque& q, int n, rt::Array<double>& out, int& m, double rtol,
                       double mintol) {
    m = 0;
    if (n == 0) return;
    append(out, m, q.gettime(1));
    if (n == 1) return;
    // The loop below starts with pair 3 as its first candidate end, so two pairs are returned here
    // as they are.
    if (n == 2) {
        append(out, m, q.gettime(2));
        return;
    }
    // A pair j inside the segment from s is within rtol of the line from s exactly when the line's
    // slope lies in [(v(j) - v(s) - tol) / (t(j) - t(s)), (v(j) - v(s) + tol) / (t(j) - t(s))],
    // tol = rtol |v(j)| (rtol at a zero value). The segment keeps the intersection of these ranges
    // of the pairs taken in so far, so that each pair is looked at once per segment and the whole
    // series once: a candidate end is tested against the range, not against every pair again.
    int s = 1, e = 3, inside = 1;
    // An unbounded range accepts every slope until the first inner pair narrows it.
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    bool over = false;
    for (;;) {
        while (e < n && std::abs(q.gettime(e) - q.gettime(s)) <= mintol) ++e;
        const double ts = q.gettime(s), vs = q.getvalue(s);
        while (inside < e - 1) {
            ++inside;
            // dtj is a divisor, so the times must rise strictly from pair to pair.
            const double dtj = q.gettime(inside) - ts, vj = q.getvalue(inside);
            const double tol = vj != 0.0 ? rtol * std::abs(vj) : rtol;
            lo = std::max(lo, (vj - vs - tol) / dtj);
            hi = std::min(hi, (vj - vs + tol) / dtj);
        }
        // With rtol 0.1 and pairs (0,0), (1,10), (2,20), (3,0), pair 2 gives the range 9 to 11.
        // The slope 10 to pair 3 fits; the slope 0 to pair 4 does not, so the result is 0, 2, 3.
        const double slope = (q.getvalue(e) - vs) / (q.gettime(e) - ts);
        over = !(lo <= slope && slope <= hi);
        if (e == n) break;
        if (!over) {
            ++e;
        } else {
            append(out, m, q.gettime(e - 1));
            // The new segment starts at the breakpoint just stored, and its range starts afresh
            // because the old limits were slopes seen from the old start.
            s = e - 1;
            e = std::min(n, e + 1);
            inside = s;
            lo = -HUGE_VAL;
            hi = HUGE_VAL;
        }
    }
    // The loop ends at pair n without acting on its last verdict: if that line failed, pair n - 1
    // becomes a breakpoint first.
    if (over) append(out, m, q.gettime(n - 1));
    append(out, m, q.gettime(n));
}

void mergerealarrays(const rt::Array<double>& a, int na, const rt::Array<double>& b, int nb,
                     rt::Array<double>& dest, int& nd) {
    // Merged aside because dest may be b, whose unread entries a direct write would overwrite.
    std::vector<double> work;
    work.reserve(static_cast<std::size_t>(na + nb));
    int i = 1, j = 1;
    while (i <= na && j <= nb) {
        if (b(j) <= a(i))
            work.push_back(b(j++));
        else
            work.push_back(a(i++));
    }
    while (i <= na) work.push_back(a(i++));
    while (j <= nb) work.push_back(b(j++));
    // Duplicates are kept: {1, 3} and {1, 2} give 1, 1, 2, 3.
    nd = na + nb;
    if (nd > dest.size()) fatalerror("mergeRealArrays: merged array size exceeds destination array size.");
    for (int k = 1; k <= nd; ++k) dest(k) = work[k - 1];
}

void uniqueapprox(rt::Array<double>& x, int& n, double tol) {
    if (n < 2) return;
    int c = 1, f = 1;
    double mu = x(1);
    for (int i = 2; i <= n; ++i) {
        // The distance is taken to the running mean, so a run can grow wider than tol: with tol 1,
        // the values 0, 1, 1.4 have means 0, 0.5, 0.8 and fold into 0.8.
        if (std::abs(x(i) - mu) <= tol) {
            ++f;
            mu += (x(i) - mu) / f;
            x(c) = mu;
        } else {
            ++c;
            x(c) = x(i);
            f = 1;
            mu = x(i);
        }
    }
    n = c;
}

void interpolate(const dequemod::deque& q, int n, double t, double& value, int& g) {
    const int k = locate(q, n, t, g);
    const double tk = q.gettime(k), vk = q.getvalue(k);
    value = (q.getvalue(k + 1) - vk) / (q.gettime(k + 1) - tk) * (t - tk) + vk;
    // Handing the panel back lets calls with rising times mostly skip the search.
    g = k;
}

int locate(const dequemod::deque& q, int n, double t, int g) {
    if (n < 2 || t < q.gettime(1) || t > q.gettime(n))
        fatalerror("Cannot interpolate value outside of domain: t = " + timetostring(t));
    // The bounds on g come first, so any starting guess is allowed.
    if (g >= 1 && g < n && q.gettime(g) <= t && t <= q.gettime(g + 1)) return g;
    if (t == q.gettime(n)) return n - 1;
    int lo = 1, hi = n;
    // Keeps t(lo) <= t < t(hi). For times 0, 10, 20, 30 and t = 20, lo goes 1, 2, 3 and panel 3,
    // which begins at 20, is returned.
    while (lo + 1 < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (t < q.gettime(mid))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

}  // namespace tnw::selfcouplerhelpersmod
