// Sparse row sets: rows of (index, value) entries that grow while connections are found and are
// packed once into row starts, indices and values, after which only values change.
#pragma once

#include <cstdint>

#include "rt/array.h"
#include "rt/atomic.h"

namespace tnw::sparserowmod {

// Zeroes the n doubles at p, split over `threads` threads when they are many.
void zerovalues(double* p, std::int64_t n, int threads);

// One unpacked row: entries 1..count of the two arrays; their capacity may be larger.
struct tuplearray {
    int count = 0;
    rt::Array<int> indices;
    rt::Array<double> values;
};

// Rows and positions are 1-based; within a row an index occurs once and entries keep the order in
// which they were added. Only accumvalue may run on one set from several threads at once: before
// packing inside the named critical section sparserow_accumvalue, after it as one atomic add.
class sprowtype {
  public:
    bool ispacked = false;
    int maxrowsize = 0;
    rt::Array<tuplearray> rows;
    rt::Array<std::int64_t> rowstart;
    rt::Array<int> indices;
    rt::Array<double> values;

    // n empty rows of capacity max(c, 0) each, after releasing what the set held.
    void init(int n, int c = 0);
    void destroy();
    bool packed() const { return ispacked; }
    std::int64_t numnonzeros() const;
    int numrows() const;
    int rowsize(int i) const {
        return ispacked ? static_cast<int>(rowstart(i + 1) - rowstart(i)) : rows(i).count;
    }
    int rowsizemax() const { return maxrowsize; }
    double rowsum(int i) const;
    int getindex(int i, int j) const { return ispacked ? indices(rowstart(i) + j - 1) : rows(i).indices(j); }
    double getvalue(int i, int j) const { return ispacked ? values(rowstart(i) + j - 1) : rows(i).values(j); }
    // Adds ix with value 0 unless it is present.
    void setindex(int i, int ix);
    void setvalue(int i, int ix, double v);
    void accumvalue(int i, int ix, double v);
    // accumvalue for a row that no other thread adds into meanwhile: a plain addition once packed.
    void addvalue(int i, int ix, double v);
    // Zeroes every value, on `threads` threads for a packed set.
    void clearvalues(int threads = 1);
    // Zeroes the values of row i.
    void clearrow(int i);
    // Packed: the place of ix within row i (from 1), 0 when absent or unpacked.
    int slot(int i, int ix) const {
        if (!ispacked) return 0;
        const std::int64_t p = find(i, ix);
        return p == 0 ? 0 : static_cast<int>(p - rowstart(i) + 1);
    }
    // A hint that the values of packed row i are added into soon (no effect on them).
    void prefetchrow(int i) const {
        if (!ispacked) return;
        const double* v = values.data() + (rowstart(i) - 1);
        const double* e = values.data() + (rowstart(i + 1) - 1);
        for (const double* p = v; p < e; p += 8) __builtin_prefetch(p, 1);
        if (e > v) __builtin_prefetch(e - 1, 1);
    }
    // The values of packed row i, place j at [j - 1].
    double* rowvalues(int i) { return values.data() + (rowstart(i) - 1); }
    // Packs the rows in their stored order; does nothing when packed. When the packed arrays
    // cannot be had the set stays unpacked with its rows shrunk to their entries.
    void compress();

  private:
    // Position of ix in row i (packed: absolute position in indices), 0 when absent.
    std::int64_t find(int i, int ix) const;
    // Appends (ix, v) to unpacked row i.
    void addentry(int i, int ix, double v);
    // The position of ix in packed row i; stops the run when absent.
    std::int64_t packedposition(int i, int ix) const;
};

}  // namespace tnw::sparserowmod
