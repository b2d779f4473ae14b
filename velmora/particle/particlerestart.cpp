// The particle tracker's part of the restart state file.
#include "velmora/particle/particlerestart.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/particle/trace_particle.h"

namespace tnw::trace_particle {

namespace {

// Stands in for the name in error messages when the unit has none.
constexpr const char* state_file = "restart_state.dat";
// The four leading counts, then per particle its point count and its four integers and travel
// time, then per point its time, position, element, face and status.
constexpr std::int64_t head_bytes = 4 * 4;
// The point count is included although it is stored in a run ahead of the paths: 4 + 16 + 8 = 28
// bytes.
constexpr std::int64_t particle_bytes = 4 + 4 * 4 + 8;
// 8 + 24 + 12 = 44 bytes. Two particles with 3 and 5 points take 16 + 2 * 28 + 8 * 44 = 424 bytes
// in all.
constexpr std::int64_t point_bytes = 8 + 3 * 8 + 3 * 4;

// Nothing is written for a length of 0, so an empty path needs no valid data pointer.
void put(int unit, const void* data, std::int64_t n) {
    if (n > 0) checkfilewrite(rt::stream_write(unit, data, static_cast<std::size_t>(n)), rt::file_name(unit));
}
void get(int unit, void* data, std::int64_t n) {
    if (n > 0) checkfileread(rt::stream_read(unit, data, static_cast<std::size_t>(n)), rt::file_name(unit));
}
void put_i4(int unit, std::int32_t v) {
    put(unit, &v, 4);
}
std::int32_t get_i4(int unit) {
    std::int32_t v = 0;
    get(unit, &v, 4);
    return v;
}

// The largest number of points a path may hold.
int pathlimit() {
    // At least 1 even when maxtracecount is 0, which keeps the lower bound of the capacity clamp
    // in readrestartparticles from passing its upper bound.
    return std::max(1, tr.maxtracecount);
}

}  // namespace

// The stream carries no tags or lengths besides the counts, so readrestartparticles must take the
// values in exactly this order, and a changed field also changes the byte constants above.
void writerestartparticles(int unit) {
    const int n = tr.nparticles;
    put_i4(unit, n);
    put_i4(unit, tr.placed ? 1 : 0);
    put_i4(unit, tr.outputindex);
    put_i4(unit, allexited ? 1 : 0);
    // All point counts come before the first path, which lets restartparticlebytes find the total
    // size without walking the paths.
    for (int i = 1; i <= n; ++i) put_i4(unit, ptc(i).npoints);
    std::vector<double> reals;
    std::vector<std::int32_t> ints;
    for (int i = 1; i <= n; ++i) {
        const particle& p = ptc(i);
        const int np = p.npoints;
        put_i4(unit, static_cast<std::int32_t>(p.time.size()));
        put_i4(unit, p.appendnext ? 1 : 0);
        put_i4(unit, p.exitbc);
        put_i4(unit, p.groupid);
        put(unit, &p.traveltime, 8);
        put(unit, p.time.data(), 8 * static_cast<std::int64_t>(np));
        // Only the first np entries of each coordinate column are written, not the unused rest of
        // its capacity.
        for (int j = 1; j <= 3; ++j) put(unit, &p.xyz(1, j), 8 * static_cast<std::int64_t>(np));
        put(unit, p.element.data(), 4 * static_cast<std::int64_t>(np));
        put(unit, p.face.data(), 4 * static_cast<std::int64_t>(np));
        put(unit, p.status.data(), 4 * static_cast<std::int64_t>(np));
    }
}

void readrestartparticles(int unit) {
    const std::string file = rt::file_name(unit).empty() ? state_file : rt::file_name(unit);
    const std::int32_t n = get_i4(unit);
    // Checked before n sizes the vector below, so a negative or foreign count never reaches the
    // allocation.
    if (n != tr.nparticles)
        input_error("Restart state file " + file + " holds the paths of " + std::to_string(n) +
                    " particles; this model releases " + std::to_string(tr.nparticles) + ".");
    // The three header values stay in locals until every path has been read, since they are
    // applied only if the particles were placed.
    const bool were_placed = get_i4(unit) != 0;
    const std::int32_t outputindex = get_i4(unit);
    const bool exited = get_i4(unit) != 0;
    std::vector<std::int32_t> npoints(static_cast<std::size_t>(n));
    get(unit, npoints.data(), 4 * static_cast<std::int64_t>(n));
    for (int i = 1; i <= n; ++i) {
        const std::int32_t np = npoints[static_cast<std::size_t>(i - 1)];
        // A placed particle has at least its start point, so 0 points are accepted only in a state
        // written before placing.
        if (np < 0 || np > pathlimit() || (were_placed && np < 1))
            input_error("Restart state file " + file + ": particle " + std::to_string(i) + " has " +
                        std::to_string(np) + " path points, outside " + (were_placed ? "1" : "0") + " to " +
                        std::to_string(pathlimit()) + ".");
    }
    // One past the last output time is valid: with 5 output times, 1 to 6 pass; with none, only 1
    // does.
    if (outputindex < 1 || outputindex > std::max(1, tr.noutputtimes + 1))
        input_error("Restart state file " + file + ": the trace output index " + std::to_string(outputindex) +
                    " is outside 1 to " + std::to_string(std::max(1, tr.noutputtimes + 1)) + ".");
    for (int i = 1; i <= n; ++i) {
        const std::int32_t np = npoints[static_cast<std::size_t>(i - 1)];
        // Takes the stored capacity but keeps it between the points present and the present path
        // limit. With 40 points and a limit of 1000, a stored 10 becomes 40 and a stored 5000
        // becomes 1000.
        const std::int32_t capacity = std::clamp(get_i4(unit), std::max(np, 1), pathlimit());
        // Filled even when it will be dropped, because reading a path is what moves the stream on
        // to the next particle.
        particle q;
        q.npoints = np;
        q.appendnext = get_i4(unit) != 0;
        q.exitbc = get_i4(unit);
        q.groupid = get_i4(unit);
        get(unit, &q.traveltime, 8);
        const char* label = "Particle tracing: restart trace path";
        check_alloc(q.time.allocate(capacity), label);
        check_alloc(q.xyz.allocate(capacity, 3), label);
        check_alloc(q.element.allocate(capacity), label);
        check_alloc(q.face.allocate(capacity), label);
        check_alloc(q.status.allocate(capacity), label);
        // Gives the entries past np, which the file does not hold, a defined value.
        q.time.fill(0.0), q.xyz.fill(0.0), q.element.fill(0), q.face.fill(0), q.status.fill(0);
        get(unit, q.time.data(), 8 * static_cast<std::int64_t>(np));
        for (int j = 1; j <= 3; ++j) get(unit, &q.xyz(1, j), 8 * static_cast<std::int64_t>(np));
        get(unit, q.element.data(), 4 * static_cast<std::int64_t>(np));
        get(unit, q.face.data(), 4 * static_cast<std::int64_t>(np));
        get(unit, q.status.data(), 4 * static_cast<std::int64_t>(np));
        // A state written before the particles were placed holds nothing the start files did not
        // give: the model's start points are kept for the first step to place.
        if (were_placed) ptc(i) = std::move(q);
    }
    tr.placed = were_placed;
    // For an unplaced state the output index and the finished flag keep the values the model
    // already has.
    if (were_placed) {
        tr.outputindex = outputindex;
        allexited = exited;
    }
}

// Reads only the counts and leaves f positioned after them; it does not check that the path data
// itself is there.
std::int64_t restartparticlebytes(std::FILE* f, std::int64_t at) {
    std::int32_t n = 0;
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(&n, 4, 1, f) != 1 || n < 0)
        return -1;
    if (std::fseek(f, static_cast<long>(at + head_bytes), SEEK_SET) != 0) return -1;
    std::int64_t points = 0;
    // Counts are read in blocks of at most 65536, so a wrong n cannot ask for a huge buffer:
    // 150000 particles are read as 65536, 65536 and 18928.
    std::vector<std::int32_t> npoints(static_cast<std::size_t>(std::min<std::int32_t>(n, 1 << 16)));
    for (std::int32_t done = 0; done < n;) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::int32_t>(n - done, 1 << 16));
        if (std::fread(npoints.data(), 4, k, f) != k) return -1;
        for (std::size_t j = 0; j < k; ++j) {
            if (npoints[j] < 0) return -1;
            points += npoints[j];
        }
        done += static_cast<std::int32_t>(k);
    }
    return head_bytes + particle_bytes * n + point_bytes * points;
}

}  // namespace tnw::trace_particle
