// Workspace of the threaded solve: one private record per thread, grown inside the parallel
// region by the thread that uses it, so that its memory lies with that thread.
#include <algorithm>
#include <utility>

#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/solver/solve_kernels.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw::w1solveparallelmod {

// Sizes and releases each thread's arrays for the solve and splits the rows into contiguous
// blocks. tid_w1solvallocate has to provide the shared work records before a thread can call init
// on its own one, which clears the partial sums, grows the vectors and then calls init_structure.
// ShortColumns::build derives the compact column form from row starts and columns that already
// exist. tid_w1solvdeallocate empties every record before it drops the array holding them.
void workspace::init(int n_gb) {
    using arrayhelpersmod::grow;
    partial1 = 0.0;
    partial2 = 0.0;
    partial3 = 0.0;
    partial4 = 0.0;
    const std::pair<rt::Array<double>*, const char*> vectors[] = {
        {&sol, "TID_w1solv sol array"},     {&res, "TID_w1solv res array"},
        {&res0, "TID_w1solv res0 array"},   {&vbar, "TID_w1solv vbar array"},
        {&avbar, "TID_w1solv avbar array"}, {&pvec, "TID_w1solv pvec array"},
        {&svec, "TID_w1solv svec array"},   {&zvec, "TID_w1solv zvec array"},
        {&tvec, "TID_w1solv tvec array"}};
    for (auto [v, label] : vectors) grow(n_gb, *v, 0.0, label);
    init_structure(n_gb);
}

void workspace::init_structure(int n_gb) {
    using arrayhelpersmod::grow;
    // One element more than the rows, because the end of row i is read from the start of row i +
    // 1.
    grow(n_gb + 1, lrow, 0, "TID_w1solv lrow array");
    grow(n_gb + 1, urow, 0, "TID_w1solv urow array");
    grow(n_gb, dinv, 0.0, "TID_w1solv dinv array");
}

namespace {

// Makes a hold at least n elements; the contents are rebuilt by the caller. (The growable-array
// helpers have no byte or two-byte kinds, and nothing here needs the old contents.)
template <class T>
void at_least(int n, rt::Array<T>& a, const char* label) {
    // A count of zero still allocates one element, so the one() views start from a real array.
    if (!a.allocated() || a.size() < n) check_alloc(a.allocate(std::max(n, 1)), label);
}

}  // namespace

void ShortColumns::build(int lo, int hi, bool descending, const int* start, const int* col, int rows,
                         int entries) {
    // Cleared first, so an empty range or a row of more than 255 entries leaves the short form
    // marked unusable, whatever an earlier build left in the arrays.
    usable = false;
    if (hi < lo || !short_columns_fit(lo, hi, descending, start)) return;
    at_least(rows, len, "TID_w1solv short column lengths");
    at_least(entries, off, "TID_w1solv short columns");
    // A separate counting pass gives the room needed before make_short_columns writes the far
    // columns.
    at_least(count_far_columns(lo, hi, descending, start, col), far, "TID_w1solv far columns");
    at_least(rows + 1, far_start, "TID_w1solv far column starts");
    make_short_columns(lo, hi, descending, start, col, one(len), one(off), one(far), one(far_start));
    usable = true;
}

void ShortColumns::destroy() {
    len.deallocate();
    off.deallocate();
    far.deallocate();
    far_start.deallocate();
    usable = false;
}

void workspace::destroy() {
    for (auto* v :
         {&sol, &oldsol, &res, &res0, &vbar, &avbar, &pvec, &svec, &zvec, &tvec, &mca, &lval, &uval, &dinv})
        arrayhelpersmod::deallocate(*v);
    for (auto* v : {&lrow, &lcol, &urow, &ucol, &acol}) arrayhelpersmod::deallocate(*v);
    for (auto* c : {&lshort, &ushort, &ashort}) c->destroy();
}

void tid_w1solvallocate(int nthreads, int window) {
    // Too few records means starting over: their contents are lost, while an array already large
    // enough is kept as it is.
    if (work.allocated() && work.size() < nthreads) {
        for (auto& w : work) w.destroy();
        work.deallocate();
    }
    if (!work.allocated()) check_alloc(work.allocate(std::max(nthreads, 0)), "TID_w1solv workspace");
    arrayhelpersmod::grow(window + 1, oldres, 0.0, "TID_w1solv oldres array");
}

void tid_w1solvdeallocate() {
    arrayhelpersmod::deallocate(oldres);
    if (work.allocated()) {
        for (auto& w : work) w.destroy();
        work.deallocate();
    }
}

// Parts count from 0, rows from 1, and nparts must be positive. With n = 10 and nparts = 4, q = 2
// and r = 2, giving 1..3, 4..6, 7..8 and 9..10.
void compute_parallel_workload(int n, int nparts, int part, int& first, int& last) {
    const int q = n / nparts, r = n % nparts;
    if (part < r) {
        first = 1 + part * (q + 1);
        last = first + q;
    } else {
        // The r longer parts before this one add r rows in total. With n < nparts, q is 0 and last
        // = first - 1, an empty range the kernels skip.
        first = r + 1 + part * q;
        last = first + q - 1;
    }
}

}  // namespace tnw::w1solveparallelmod
