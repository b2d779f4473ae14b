// Sparse row sets: growth, search, accumulation from threads and packing.
#include "velmora/flow_interpreter/sparserowmod.h"

#include <algorithm>

#include "rt/atomic.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"

namespace tnw::sparserowmod {

namespace {
constexpr const char* rowlabel = "Sparse row arrays";
}

void sprowtype::init(int n, int c) {
    destroy();
    int st = rows.allocate(std::max(n, 0));
    check_alloc(st, rowlabel);
    int cap = std::max(c, 0);
    for (auto& r : rows) {
        r.count = 0;
        check_alloc(r.indices.allocate(cap), rowlabel);
        check_alloc(r.values.allocate(cap), rowlabel);
    }
}

void sprowtype::destroy() {
    ispacked = false;
    maxrowsize = 0;
    rows.deallocate();
    rowstart.deallocate();
    indices.deallocate();
    values.deallocate();
}

std::int64_t sprowtype::numnonzeros() const {
    if (ispacked) return rowstart(rowstart.size()) - 1;
    std::int64_t total = 0;
    for (const auto& r : rows) total += r.count;
    return total;
}

int sprowtype::numrows() const {
    return ispacked ? static_cast<int>(rowstart.size() - 1) : static_cast<int>(rows.size());
}

double sprowtype::rowsum(int i) const {
    double s = 0.0;
    if (ispacked) {
        for (std::int64_t p = rowstart(i); p < rowstart(i + 1); ++p) s += values(p);
    } else {
        const auto& r = rows(i);
        for (int j = 1; j <= r.count; ++j) s += r.values(j);
    }
    return s;
}

std::int64_t sprowtype::find(int i, int ix) const {
    if (ispacked) {
        for (std::int64_t p = rowstart(i); p < rowstart(i + 1); ++p)
            if (indices(p) == ix) return p;
        return 0;
    }
    const auto& r = rows(i);
    for (int j = 1; j <= r.count; ++j)
        if (r.indices(j) == ix) return j;
    return 0;
}

void sprowtype::addentry(int i, int ix, double v) {
    auto& r = rows(i);
    r.count += 1;
    maxrowsize = std::max(maxrowsize, r.count);
    arrayhelpersmod::assignsingle_i4(r.count, ix, r.indices, rowlabel);
    arrayhelpersmod::assignsingle_r8(r.count, v, r.values, rowlabel);
}

std::int64_t sprowtype::packedposition(int i, int ix) const {
    std::int64_t p = find(i, ix);
    if (p == 0) fatalerror("Sparse row cannot add new index once compressed.");
    return p;
}

void sprowtype::setindex(int i, int ix) {
    if (ispacked) {
        packedposition(i, ix);
        return;
    }
    if (find(i, ix) == 0) addentry(i, ix, 0.0);
}

void sprowtype::setvalue(int i, int ix, double v) {
    if (ispacked) {
        values(packedposition(i, ix)) = v;
        return;
    }
    std::int64_t j = find(i, ix);
    if (j == 0)
        addentry(i, ix, v);
    else
        rows(i).values(j) = v;
}

void sprowtype::accumvalue(int i, int ix, double v) {
    if (ispacked) {
        rt::atomic_add(values(packedposition(i, ix)), v);
        return;
    }
#pragma omp critical(sparserow_accumvalue)
    {
        std::int64_t j = find(i, ix);
        if (j == 0)
            addentry(i, ix, v);
        else
            rows(i).values(j) += v;
    }
}

void sprowtype::addvalue(int i, int ix, double v) {
    if (ispacked)
        values(packedposition(i, ix)) += v;
    else
        accumvalue(i, ix, v);
}

void zerovalues(double* p, std::int64_t n, int threads) {
    constexpr std::int64_t per_thread = 1 << 16;
    const int t = static_cast<int>(std::clamp<std::int64_t>(n / per_thread, 1, std::max(threads, 1)));
    if (t == 1) {
        std::fill(p, p + n, 0.0);
        return;
    }
#pragma omp parallel for num_threads(t) schedule(static)
    for (int k = 0; k < t; ++k) std::fill(p + n * k / t, p + n * (k + 1) / t, 0.0);
}

void sprowtype::clearvalues(int threads) {
    if (ispacked) {
        zerovalues(values.data(), values.size(), threads);
        return;
    }
    for (auto& r : rows) r.values.fill(0.0);
}

void sprowtype::clearrow(int i) {
    if (ispacked) {
        double* v = values.data();
        std::fill(v + (rowstart(i) - 1), v + (rowstart(i + 1) - 1), 0.0);
        return;
    }
    auto& r = rows(i);
    for (int j = 1; j <= r.count; ++j) r.values(j) = 0.0;
}

void sprowtype::compress() {
    if (ispacked) return;
    std::int64_t total = numnonzeros();
    int n = static_cast<int>(rows.size());
    bool ok = rowstart.allocate(std::int64_t{n} + 1) == 0;
    ok = ok && indices.allocate(total) == 0;
    ok = ok && values.allocate(total) == 0;
    if (!ok) {
        rowstart.deallocate();
        indices.deallocate();
        values.deallocate();
        for (auto& r : rows) {
            arrayhelpersmod::shrink_i4(r.count, r.indices, rowlabel);
            arrayhelpersmod::shrink_r8(r.count, r.values, rowlabel);
        }
        return;
    }
    std::int64_t p = 1;
    rowstart(1) = 1;
    for (int i = 1; i <= n; ++i) {
        const auto& r = rows(i);
        for (int j = 1; j <= r.count; ++j, ++p) {
            indices(p) = r.indices(j);
            values(p) = r.values(j);
        }
        rowstart(i + 1) = p;
    }
    rows.deallocate();
    ispacked = true;
}

}  // namespace tnw::sparserowmod
