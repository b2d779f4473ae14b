// Trace plot text files, the particle location file and the travel-time table.
#include "velmora/particle/writeparticletrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"
#include "velmora/output/plotheader.h"
#include "velmora/particle/particletraceplotbinary.h"
#include "velmora/particle/trace_particle.h"
#include "velmora/solver/team_barrier.h"

namespace tnw {

namespace tp = trace_particle;
namespace ph = particletrackerhelpers;
using ph::Vec3;

namespace {

// A write call takes at most callbytes (see rt::write_call_bytes for why).
constexpr std::size_t callbytes = rt::write_call_bytes;
constexpr std::size_t callpieces = std::min<std::size_t>(IOV_MAX, 1024);

// A text output file whose every write is checked: a failure stops the run naming the file.
// After direct() the file's further text goes from the caller's storage straight to the system
// (writev), past the run-time file layer and its one lock, so that several threads write several
// files at once.
class CheckedFile {
  public:
    explicit CheckedFile(std::string name) : name_(std::move(name)) { getunit(unit_); }
    CheckedFile(CheckedFile&& o) noexcept
        : name_(std::move(o.name_)), unit_(std::exchange(o.unit_, 0)), fd_(std::exchange(o.fd_, -1)) {}
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;
    ~CheckedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int unit() const { return unit_; }
    void line(std::string_view text) { check(rt::write_line(unit_, text)); }
    // Hands the file from its unit to a descriptor of its own, positioned at its end.
    void direct() {
        check(rt::flush(unit_));
        freeunit(std::exchange(unit_, 0));
        fd_ = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd_ < 0) failed(errno);
    }
    // Writes the pieces in order (direct mode); 0, or the system's error number. Safe to call
    // on several files from several threads.
    int write(std::span<iovec> pieces) const {
        std::array<iovec, callpieces> call;
        std::size_t i = 0;
        while (i < pieces.size()) {
            // The next pieces up to callbytes, the last one cut there.
            std::size_t n = 0, asked = 0;
            while (i + n < pieces.size() && n < call.size() && asked < callbytes) {
                call[n] = pieces[i + n];
                call[n].iov_len = std::min(call[n].iov_len, callbytes - asked);
                asked += call[n++].iov_len;
            }
            const ssize_t w = ::writev(fd_, call.data(), static_cast<int>(n));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            auto left = static_cast<std::size_t>(w);
            if (left == 0 && asked > 0) return EIO;
            while (i < pieces.size() && left >= pieces[i].iov_len) left -= pieces[i++].iov_len;
            if (left > 0) {
                pieces[i].iov_base = static_cast<char*>(pieces[i].iov_base) + left;
                pieces[i].iov_len -= left;
            }
        }
        return 0;
    }
    // Stops the run for a failed write of this file (errno e).
    [[noreturn]] void failed(int e) const {
        fatalerrorstat(rt::iostat::write_error,
                       "Error writing to file: " + name_ + "\nReason: " + std::strerror(e));
    }
    // Flushes, checks and gives the unit (or the descriptor) back.
    void close() {
        if (fd_ >= 0) {
            if (::close(std::exchange(fd_, -1)) != 0) failed(errno);
            return;
        }
        check(rt::flush(unit_));
        freeunit(unit_);
    }

  private:
    void check(int st) const {
        if (st != 0) fatalerrorstat(st, "Error writing to file: " + name_);
    }
    std::string name_;
    int unit_ = 0;
    int fd_ = -1;
};

// Opens a plot text file anew and writes its title line and the header of its columns, each a
// name and its dimension text.
void openplot(CheckedFile& f, const std::string& name, std::string_view title,
              std::initializer_list<std::pair<const char*, const char*>> columns) {
    rt::OpenOptions o;
    o.status = rt::OpenStatus::replace;
    o.action = rt::Action::write;
    checkfileopen(rt::open(f.unit(), name, o), name);
    f.line("Title=\"" + std::string(title) + "\"");
    for (const auto& [col, dim] : columns) plotmod::plotaddvar(col, dim);
    plotmod::plotwritevars(f.unit());
}

int nwritten() {
    return std::min(tp::tr.nwrite, tp::tr.nparticles);
}

// The result files are made on the tracing threads, or on the run's threads when it has more
// and the machine has processors free for them (as the threaded solve's team): making the lines
// and copying them into the files take about as long as the pass, and both gain from every free
// core, while a thread that must share one holds up the files it writes.
int writerthreads() {
    return std::max(tp::trace_threads, w1solveparallelmod::team_size(vr_data::numthread));
}

Vec3 point(const tp::particle& p, int k) {
    return {p.xyz(k, 1), p.xyz(k, 2), p.xyz(k, 3)};
}

// Both to the screen and to the listing file, followed by an empty line.
void announce(const std::string& text) {
    rt::write_line(rt::stdout_unit, text);
    rt::write_line(rt::stdout_unit, "");
    if (vr_data::ilst > 0 && rt::is_open(vr_data::ilst)) {
        rt::write_line(vr_data::ilst, text);
        rt::write_line(vr_data::ilst, "");
    }
}

// Position between points k - 1 and k at t (T(k - 1) < t <= T(k)).
Vec3 interpolate(const tp::particle& p, int k, double t) {
    const double t0 = p.time(k - 1), t1 = p.time(k);
    // Two points at one time leave no interval to interpolate in: the later point stands.
    const double r = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
    const Vec3 a = point(p, k - 1), b = point(p, k);
    return {a[0] + r * (b[0] - a[0]), a[1] + r * (b[1] - a[1]), a[2] + r * (b[2] - a[2])};
}

// Right-aligned in the w characters at out, or w asterisks when it does not fit.
void putfield(char* out, std::string_view text, std::size_t w) {
    if (text.size() > w) {
        std::memset(out, '*', w);
        return;
    }
    std::memset(out, ' ', w - text.size());
    std::memcpy(out + (w - text.size()), text.data(), text.size());
}

void puti5(char* out, int v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    putfield(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), 5);
}

void appendi5(std::string& out, int v) {
    char f[5];
    puti5(f, v);
    out.append(f, sizeof f);
}

void appendinteger(std::string& out, int v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// One data line of a trace zone: x, y, z, trace time, group id, mean speed.
void appendtraceline(std::string& out, const Vec3& x, double t, int group, double v) {
    out.clear();
    for (double c : x) appendes20(out, c);
    appendes20(out, t);
    out += ' ';
    appendi5(out, group);
    out += ' ';
    appendes20(out, v);
}

}  // namespace

namespace {

// The exponent form of a finite v in the 20 characters at out, through the general conversion.
void putes20exact(char* out, double v) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 10);
    const std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = t.find('e');
    char field[32];
    std::size_t n = 0;
    for (char ch : t.substr(0, e)) field[n++] = ch;
    field[n++] = 'E';
    field[n++] = t[e + 1];
    const std::string_view digits = t.substr(e + 2);
    for (std::size_t k = digits.size(); k < 3; ++k) field[n++] = '0';
    for (char ch : digits) field[n++] = ch;
    putfield(out, std::string_view(field, n), 20);
}

// The eleven significant digits of a (normal, positive) rounded to nearest, ties to even, as an
// integer in [10^10, 10^11), and its decimal exponent, all in exact integer arithmetic: with a =
// m 2^q, a 10^k is m 10^k 2^q for 0 <= k <= 22 and m 2^q / 10^-k for -19 <= k < 0, each a 128-bit
// integer or quotient. False outside that range (a below about 10^-12 or from 10^30), where the
// caller converts through the general conversion.
bool es20digits(double a, std::uint64_t& digits, int& exponent) {
    using u128 = unsigned __int128;
    static constexpr auto powers = [] {
        std::array<u128, 23> t{};
        u128 p = 1;
        for (auto& x : t) x = p, p *= 10;
        return t;
    }();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof a);
    const int q = static_cast<int>(bits >> 52) - 1075;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // floor(log10(2) floor(log2(a))): the decimal exponent or one below it.
    int e = ((q + 52) * 78913) >> 18;
    for (;;) {
        const int k = 10 - e;
        if (k < -19 || k > 22) return false;
        u128 whole = 0, rest = 0, unit = 0;  // a 10^k = whole + rest / unit
        if (k >= 0) {
            // q < 0 here: a 10^k >= 10^10 needs 2^(53 + q) 10^22 above 10^10.
            const u128 n = static_cast<u128>(m) * powers[k];
            const int shift = -q;
            whole = n >> shift;
            unit = u128{1} << shift;
            rest = n & (unit - 1);
        } else {
            // a >= 10^10 here, so q >= -19; a < 10^30 keeps m 2^q below 2^100.
            const u128 n = q >= 0 ? static_cast<u128>(m) << q : static_cast<u128>(m);
            unit = q >= 0 ? powers[-k] : powers[-k] << -q;
            whole = n / unit;
            rest = n % unit;
        }
        if (whole >= powers[11]) {
            ++e;
            continue;
        }
        std::uint64_t d = static_cast<std::uint64_t>(whole);
        const u128 twice = rest << 1;
        if (twice > unit || (twice == unit && (d & 1) != 0)) ++d;
        if (d == 100000000000ULL) d = 10000000000ULL, ++e;
        digits = d;
        exponent = e;
        return true;
    }
}

// The exponent form of v in the 20 characters at out; false (nothing written) when v is not finite.
bool putes20(char* out, double v) {
    if (!std::isfinite(v)) return false;
    const double a = std::abs(v);
    std::uint64_t d = 0;
    int e = 0;
    if (!(a >= std::numeric_limits<double>::min()) || !es20digits(a, d, e)) {
        putes20exact(out, v);
        return true;
    }
    // Blanks, the sign, d.dddddddddd, E, the exponent's sign and its three digits.
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    out[0] = ' ', out[1] = ' ';
    out[2] = v < 0.0 ? '-' : ' ';
    const std::uint64_t head = d / 100000000;  // 100 .. 999
    std::uint32_t tail = static_cast<std::uint32_t>(d % 100000000);
    out[3] = static_cast<char>('0' + head / 100);
    out[4] = '.';
    std::memcpy(out + 5, pairs + 2 * (head % 100), 2);
    for (int k = 13; k >= 7; k -= 2, tail /= 100) std::memcpy(out + k, pairs + 2 * (tail % 100), 2);
    out[15] = 'E';
    out[16] = e < 0 ? '-' : '+';
    const int ae = e < 0 ? -e : e;
    out[17] = static_cast<char>('0' + ae / 100);
    std::memcpy(out + 18, pairs + 2 * (ae % 100), 2);
    return true;
}

// A data line of a trace zone with its line end: x, y, z, trace time, group id, mean speed.
constexpr std::size_t tracelinesize = 108;

// Data line k of particle p's zone at output time t in the tracelinesize characters at out; false
// when a number is not finite (the line is then made with appendtraceline).
bool puttraceline(char* out, int k, const tp::particle& p, double t) {
    Vec3 x;
    double tt = 0.0, vel = 0.0;
    particlelocationdata(k, p, t, x, tt, vel);
    for (int c = 0; c < 3; ++c)
        if (!putes20(out + 20 * c, x[c])) return false;
    if (!putes20(out + 60, tt)) return false;
    out[80] = ' ';
    puti5(out + 81, p.groupid);
    out[86] = ' ';
    if (!putes20(out + 87, vel)) return false;
    out[107] = '\n';
    return true;
}

}  // namespace

void appendes20(std::string& out, double v) {
    char f[20];
    if (putes20(f, v))
        out.append(f, sizeof f);
    else
        out += rt::fmt("(es20.10e3)", v);
}

int binfindsorted(double x, int n, const rt::Array<double>& v) {
    if (n <= 2) return 2;
    int lo = 1, hi = n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (v(mid) >= x)
            hi = mid;
        else
            lo = mid;
    }
    return lo + 1;
}

int particlezonepoints(const tp::particle& p, double t) {
    const int n = p.npoints;
    if (p.time(1) >= t) return 1;
    if (t >= p.time(std::max(n - 1, 1))) return n;
    return binfindsorted(t, n, p.time);
}

void particlelocationdata(int k, const tp::particle& p, double t, Vec3& x, double& tracetime,
                          double& velocity) {
    if (t > p.time(k)) {
        x = point(p, k);
        tracetime = p.time(k);
        velocity = k < 2 ? 0.0 : ph::averagevelocity(point(p, k - 1), x, p.time(k - 1), p.time(k));
    } else if (k < 2) {
        x = point(p, 1);
        tracetime = p.time(1);
        velocity = 0.0;
    } else {
        x = interpolate(p, k, t);
        tracetime = t;
        velocity = ph::averagevelocity(point(p, k - 1), x, p.time(k - 1), t);
    }
}

std::string getoutputfilename(int j) {
    const std::string stem = rt::rtrim(vr_data::prefix) + "o.particle_trace";
    if (tp::tr.binary) return tp::tr.singlefile ? stem : stem + "." + vr_data::outputtimeindex(j);
    return stem + "." + vr_data::outputtimeindex(j) + ".dat";
}

void particletraceplotascii(std::string_view name, double t) {
    const std::string file(name);
    particletraceplotascii(std::span<const std::string>(&file, 1), std::span<const double>(&t, 1));
}

void particletraceplotascii(std::span<const std::string> names, std::span<const double> times) {
    using stringhelpersmod::tostring_i4;
    const std::size_t nf = names.size();
    std::vector<CheckedFile> files;
    files.reserve(nf);
    // What follows the particle's number in each file's zone lines up to the count of points.
    std::vector<std::string> zonetime(nf);
    // The points of a path that come before an output time are shown as they are, the same in
    // every file: their lines are made once per particle. The lines of a batch of particles are
    // made on the writing threads into text (each particle's shown points, then for each file the
    // ones at its time); each file's part of the batch, its zone lines and the pieces of that text
    // in order, then goes to the file straight from where it was made. The threads write one
    // batch while they make the next one's lines.
    constexpr int batch = 1024, chunk = 16;
    const int n = nwritten();
    // A batch's particles: the points each file shows of each, and how many of them stand as they
    // are (particle b's in shown and fixed from b nf), the most of those in common (at the time of
    // file widest); where its lines go in its text. A batch is measured two batches ahead of the
    // one written, so three are held.
    struct Batch {
        int i0 = 0, nb = 0;
        std::vector<int> shown, fixed, common, widest;
        std::vector<std::size_t> own, start;
        std::vector<unsigned char> failed;
        // Left uninitialised: every byte is formatted before it is written, and clearing it
        // would be one more pass over the batch's memory, on one thread.
        std::unique_ptr<char[]> text;
        std::size_t capacity = 0;
    };
    Batch batches[3];
    for (Batch& B : batches) {
        B.shown.resize(static_cast<std::size_t>(batch) * nf),
            B.fixed.resize(static_cast<std::size_t>(batch) * nf);
        B.common.resize(batch), B.widest.resize(batch);
        B.own.resize(static_cast<std::size_t>(batch) * nf);
        B.failed.resize(batch), B.start.resize(batch + 1);
    }
    const int nbatches = (n + batch - 1) / batch;
    auto batch_of = [&](int it) -> Batch& { return batches[it % 3]; };
    auto size_of = [&](int it) { return std::min(batch, n - it * batch); };
    auto measure = [&](Batch& B, int b) {
        const auto& p = tp::ptc(B.i0 + b);
        const std::size_t at = static_cast<std::size_t>(b) * nf;
        int& c = B.common[static_cast<std::size_t>(b)];
        int& wide = B.widest[static_cast<std::size_t>(b)];
        c = 1, wide = 0;
        for (std::size_t j = 0; j < nf; ++j) {
            const double t = times[j];
            const int d = particlezonepoints(p, t);
            // Point 1 always stands as it is; a later one when t is past it.
            int m = 1;
            while (m < d && t > p.time(m + 1)) ++m;
            B.shown[at + j] = d;
            B.fixed[at + j] = m;
            if (m > c) c = m, wide = static_cast<int>(j);
        }
    };
    auto begin = [&](int it) {
        Batch& B = batch_of(it);
        B.i0 = it * batch + 1, B.nb = size_of(it);
    };
    // Where the lines of a measured batch go.
    auto count = [&](Batch& B) {
        std::size_t lines = 0;
        for (int b = 0; b < B.nb; ++b) {
            const std::size_t i = static_cast<std::size_t>(b);
            B.start[b] = lines * tracelinesize;
            lines += static_cast<std::size_t>(B.common[i]);
            for (std::size_t j = 0; j < nf; ++j) {
                B.own[b * nf + j] = lines * tracelinesize;
                lines += static_cast<std::size_t>(B.shown[i * nf + j] - B.fixed[i * nf + j]);
            }
        }
        B.start[B.nb] = lines * tracelinesize;
        if (B.start[B.nb] > B.capacity) {
            B.text.reset();
            B.text.reset(new char[B.start[B.nb]]);
            B.capacity = B.start[B.nb];
        }
    };
    auto format = [&](Batch& B, int b) {
        const auto& p = tp::ptc(B.i0 + b);
        const std::size_t i = static_cast<std::size_t>(b);
        char* q = B.text.get() + B.start[b];
        bool ok = true;
        const double tw = times[static_cast<std::size_t>(B.widest[i])];
        for (int k = 1; ok && k <= B.common[i]; ++k, q += tracelinesize) ok = puttraceline(q, k, p, tw);
        for (std::size_t j = 0; ok && j < nf; ++j)
            for (int k = B.fixed[i * nf + j] + 1; ok && k <= B.shown[i * nf + j]; ++k, q += tracelinesize)
                ok = puttraceline(q, k, p, times[j]);
        B.failed[b] = !ok;
    };
    std::vector<int> error(nf);
    bool stop = false;
    const int nfirst = nbatches > 0 ? size_of(0) : 0;
    const int nsecond = nbatches > 1 ? size_of(1) : 0;
    for (int it = 0; it < std::min(nbatches, 2); ++it) begin(it);
        // Files left from an earlier run are emptied side by side while the points of every particle
        // are counted and the first batch's lines are made: freeing their old blocks takes a good part
        // of the time of writing them, and opening them through the file layer would do it one file
        // after the other. Opening them anew below then finds them empty (or reports what stops it).
#pragma omp parallel num_threads(writerthreads())
    {
        // Output times ascend, so the later files are the longer ones: they go first.
#pragma omp for schedule(dynamic, 1) nowait
        for (std::size_t j = 0; j < nf; ++j) {
            struct stat st {};
            const std::string file = rt::rtrim(names[nf - 1 - j]);
            if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
                (void)::truncate(file.c_str(), 0);
        }
#pragma omp for schedule(dynamic, 64)
        for (int i = 0; i < nfirst + nsecond; ++i) measure(batch_of(i / batch), i % batch);
#pragma omp single
        if (nfirst > 0) count(batch_of(0));
#pragma omp for schedule(dynamic, chunk)
        for (int b = 0; b < nfirst; ++b) format(batch_of(0), b);
    }
    for (std::size_t j = 0; j < nf; ++j) {
        const std::string file = rt::rtrim(names[j]);
        files.emplace_back(file);
        openplot(files[j], file, "Particle Traces",
                 {{"X", "L"},
                  {"Y", "L"},
                  {"Z", "L"},
                  {"Trace Time", "T"},
                  {"Group ID", ""},
                  {"Average Velocity", "L * T^-1"}});
        zonetime[j] = ", SolutionTime=" + stringhelpersmod::tostring_r8(times[j]) + ", DataPacking=Point, I=";
    }
    for (auto& f : files) f.direct();
#pragma omp parallel num_threads(writerthreads())
    {
        // Each file's zone lines (and the whole zones of a particle with a number that is not
        // finite) go into one text; the pieces point into it and into the batch's text.
        std::string zones, line;
        std::vector<std::size_t> at(static_cast<std::size_t>(batch) + 1);
        std::vector<iovec> pieces;
        auto writefile = [&](const Batch& B, std::size_t j) {
            zones.clear();
            for (int b = 0; b < B.nb; ++b) {
                const auto& p = tp::ptc(B.i0 + b);
                const std::string id = tostring_i4(B.i0 + b);
                const int d = B.shown[static_cast<std::size_t>(b) * nf + j];
                at[b] = zones.size();
                zones += "Zone T=\"Particle Trace " + id + "\", StrandID=" + id + zonetime[j] +
                         tostring_i4(d) +
                         ", ZoneType=Ordered, DT=(SINGLE SINGLE SINGLE SINGLE SHORTINT SINGLE)\n";
                if (!B.failed[b]) continue;
                for (int k = 1; k <= d; ++k) {
                    Vec3 x;
                    double tt = 0.0, vel = 0.0;
                    particlelocationdata(k, p, times[j], x, tt, vel);
                    appendtraceline(line, x, tt, p.groupid, vel);
                    zones += line;
                    zones += '\n';
                }
            }
            at[B.nb] = zones.size();
            pieces.clear();
            auto piece = [&](const char* q, std::size_t len) {
                if (len > 0) pieces.push_back({const_cast<char*>(q), len});
            };
            for (int b = 0; b < B.nb; ++b) {
                piece(zones.data() + at[b], at[b + 1] - at[b]);
                if (B.failed[b]) continue;
                const std::size_t i = static_cast<std::size_t>(b) * nf + j;
                const int d = B.shown[i], m = B.fixed[i];
                piece(B.text.get() + B.start[b], static_cast<std::size_t>(m) * tracelinesize);
                piece(B.text.get() + B.own[b * nf + j], static_cast<std::size_t>(d - m) * tracelinesize);
            }
            error[j] = files[j].write(pieces);
        };
        for (int it = 0; it < nbatches && !stop; ++it) {
            Batch& cur = batch_of(it);
            Batch& next = batch_of(it + 1);
            Batch& after = batch_of(it + 2);
#pragma omp single
            {
                if (it + 1 < nbatches) count(next);
                if (it + 2 < nbatches) begin(it + 2);
            }
            const int nnext = it + 1 < nbatches ? next.nb : 0;
            const int nafter = it + 2 < nbatches ? after.nb : 0;
            const int nformat = (nnext + chunk - 1) / chunk;
            const int items = static_cast<int>(nf) + nformat + (nafter + chunk - 1) / chunk;
            // The files of this batch first, the longer (later) ones first, then chunks of the next
            // batch's particles to format and of the one after it to measure.
#pragma omp for schedule(dynamic, 1)
            for (int w = 0; w < items; ++w) {
                if (w < static_cast<int>(nf)) {
                    writefile(cur, nf - 1 - static_cast<std::size_t>(w));
                } else if (w < static_cast<int>(nf) + nformat) {
                    const int b0 = (w - static_cast<int>(nf)) * chunk;
                    for (int b = b0; b < std::min(b0 + chunk, nnext); ++b) format(next, b);
                } else {
                    const int b0 = (w - static_cast<int>(nf) - nformat) * chunk;
                    for (int b = b0; b < std::min(b0 + chunk, nafter); ++b) measure(after, b);
                }
            }
#pragma omp single
            stop = std::any_of(error.begin(), error.end(), [](int e) { return e != 0; });
        }
    }
    for (std::size_t j = 0; j < nf; ++j)
        if (error[j] != 0) files[j].failed(error[j]);
    for (auto& f : files) f.close();
}

void writeparticletracefile() {
    auto& tr = tp::tr;
    if (!tr.writetraces) return;
    auto writeone = [&](int j, double t) {
        const std::string name = getoutputfilename(j);
        if (tr.binary)
            particletraceplotbinary(name, t);
        else
            particletraceplotascii(name, t);
    };
    if (vr_data::steady_state) {
        if (tr.noutputtimes < tr.outputindex) return;
        announce(" Writing particle traces for all output times...");
        if (tr.binary) {
            for (int j = 1; j <= tr.noutputtimes; ++j) {
                tr.outputindex = j;
                writeone(j, tr.outputtimes(j));
            }
        } else {
            std::vector<std::string> names;
            std::vector<double> times;
            for (int j = 1; j <= tr.noutputtimes; ++j) {
                names.push_back(getoutputfilename(j));
                times.push_back(tr.outputtimes(j));
            }
            particletraceplotascii(names, times);
        }
        tr.outputindex = tr.noutputtimes + 1;
        return;
    }
    if (!tp::atoutputtime()) return;
    const int j = tr.outputindex;
    const double t = tr.outputtimes(j);
    announce(rt::fmt("(a,es23.15e3,a)", " Writing particle traces at output time ", t, "..."));
    writeone(j, t);
}

void writeparticlelocationfile() {
    using stringhelpersmod::tostring_i4;
    const std::string file = rt::rtrim(vr_data::prefix) + "o.particle_location.dat";
    CheckedFile f(file);
    openplot(f, file, "Particle Locations",
             {{"X", "L"}, {"Y", "L"}, {"Z", "L"}, {"Group ID", ""}, {"Status", ""}});
    const int w = nwritten();
    const int nt = tp::tr.noutputtimes;
    // One zone per output time. The lines are made on the writing threads in blocks of particles,
    // each block's lines of every zone at once, so that a particle's path is read once; block c's
    // lines of zone i go to text[c nt + i - 1].
    constexpr int block = 256;
    const int nblocks = (w + block - 1) / block;
    const auto ntimes = static_cast<std::size_t>(std::max(nt, 0));
    std::vector<std::string> text(static_cast<std::size_t>(nblocks) * ntimes);
#pragma omp parallel for num_threads(writerthreads()) schedule(dynamic, 1)
    for (int c = 0; c < nblocks; ++c) {
        std::string* z = text.data() + static_cast<std::size_t>(c) * ntimes;
        const int k0 = c * block + 1, k1 = std::min(w, k0 + block - 1);
        for (std::size_t i = 0; i < ntimes; ++i) z[i].reserve(static_cast<std::size_t>(k1 - k0 + 1) * 70);
        for (int k = k0; k <= k1; ++k) {
            const auto& p = tp::ptc(k);
            const int n = p.npoints;
            for (std::size_t i = 0; i < ntimes; ++i) {
                const double t = tp::tr.outputtimes(static_cast<int>(i) + 1);
                Vec3 x;
                int status = 0;
                if (t < p.time(1)) {
                    x = point(p, 1);
                    status = tp::status_unreleased;
                } else if (t >= p.time(n)) {
                    x = point(p, n);
                    status = p.status(n);
                } else {
                    const int j = binfindsorted(t, n, p.time);
                    x = interpolate(p, j, t);
                    status = p.time(j) > t ? p.status(j - 1) : p.status(j);
                }
                for (double v : x) appendes20(z[i], v);
                z[i] += ' ';
                appendi5(z[i], p.groupid);
                z[i] += ' ';
                appendinteger(z[i], tp::statustointeger(status));
                z[i] += '\n';
            }
        }
    }
    // Each zone's line and its lines go to the file straight from where they were made.
    std::vector<std::string> heads(ntimes);
    std::vector<iovec> pieces;
    for (std::size_t i = 0; i < ntimes; ++i) {
        heads[i] = "Zone T=\"Particle Locations\", SolutionTime=" +
                   stringhelpersmod::tostring_r8(tp::tr.outputtimes(static_cast<int>(i) + 1)) +
                   ", DataPacking=Point, I=" + tostring_i4(w) +
                   ", ZoneType=Ordered, DT=(SINGLE SINGLE SINGLE SHORTINT SHORTINT)\n";
        pieces.push_back({heads[i].data(), heads[i].size()});
        for (int c = 0; c < nblocks; ++c) {
            std::string& z = text[static_cast<std::size_t>(c) * ntimes + i];
            if (!z.empty()) pieces.push_back({z.data(), z.size()});
        }
    }
    f.direct();
    if (const int e = f.write(pieces)) f.failed(e);
    f.close();
}

std::string csvfield(std::string_view text) {
    if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
    std::string s = "\"";
    for (char c : text) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + "\"";
}

void writeparticletraveltimefile() {
    const std::string file = rt::rtrim(vr_data::prefix) + "o.particle_travel_time.csv";
    CheckedFile f(file);
    opencsvfile(f.unit(), file, "rewind");
    f.line("Particle ID,Status,Exit Type,Exit Name,Travel Time,Travel Length");
    static const rt::Format g0("(g0)");
    auto real = [](double v) {
        const std::string s = rt::rtrim(rt::fmt(g0, v));
        return s.substr(std::min(s.find_first_not_of(' '), s.size()));
    };
    // The rows are made on the writing threads and written in blocks of lines (the file's line
    // ends are the unit's).
    const int np = tp::tr.nparticles;
    std::vector<std::string> rows(static_cast<std::size_t>(std::max(np, 0)));
#pragma omp parallel for num_threads(writerthreads()) schedule(dynamic, 64)
    for (int i = 1; i <= np; ++i) {
        const auto& p = tp::ptc(i);
        const int n = p.npoints;
        const int b = p.exitbc;
        std::string type, name;
        double tt = p.traveltime;
        if (b == 0) {
            type = name = "No exit";
            tt = p.time(n);
        } else if (b > bc_data::nbc) {
            type = name = "Overland flow";
        } else {
            type = bc_data::bctypetostring(bc_data::bc_type(b));
            name = rt::rtrim(bc_data::bc_name(b));
        }
        double length = 0.0;
        for (int k = 2; k <= n; ++k) {
            const double dx = p.xyz(k, 1) - p.xyz(k - 1, 1), dy = p.xyz(k, 2) - p.xyz(k - 1, 2),
                         dz = p.xyz(k, 3) - p.xyz(k - 1, 3);
            length += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        rows[static_cast<std::size_t>(i) - 1] = stringhelpersmod::tostring_i4(i) + "," +
                                                tp::statustostring(p.status(n)) + "," + csvfield(type) + "," +
                                                csvfield(name) + "," + real(tt) + "," + real(length);
    }
    std::string block;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!block.empty()) block += '\n';
        block += rows[i];
        std::string().swap(rows[i]);
        if (block.size() >= (1 << 20) || i + 1 == rows.size()) {
            f.line(block);
            block.clear();
        }
    }
    f.close();
}

void writeparticletrace() {
    writeparticletracefile();
    writeparticletraveltimefile();
    writeparticlelocationfile();
}

}  // namespace tnw
