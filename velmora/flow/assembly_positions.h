// The element-to-matrix position tables and element gathers of the threaded 3-D and 2-D assembly
// passes, shared by the flow and the transport assembly (both scatter into the same pattern).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "velmora/flow/element_local.h"
#include "velmora/flow/thread_sums.h"

namespace tnw::assembly_positions {

// The first and last pass index of the elements that add into one row (0 and 0 for none).
struct RowSpan {
    int first = 0, last = 0;
};

// Matrix positions of the element entries of one domain: entry (k, m) of element j, k = 1..8 and
// m = 1..width, built for the pattern identified by key. The positions of one element row lie in
// one matrix row, so the table keeps per element row the position before its first entry and the
// entries as byte offsets from it (0 for an entry the pattern lacks). Most element rows of a mesh
// share their offsets with many others, so the distinct offset rows are kept once and each element
// row names its own (6 bytes an element row and entry set, where whole positions take 4 an
// entry); a table with more distinct rows than a name holds keeps every row's offsets, and a
// pattern whose rows spread an element row over more than 255 positions keeps the whole
// positions. The 3-D tables also keep, per unknown, the span of the elements that add into its row.
struct PositionTable {
    std::uint64_t key = 0;
    int count = -1;
    int width = 0;
    bool wide = false;
    std::vector<int> base;             // per element row (j - 1) * 8 + k - 1
    std::vector<std::uint16_t> kind;   // per element row, its offset row in offset (empty: its own)
    std::vector<std::uint8_t> offset;  // offset rows, width bytes each
    std::vector<int> pos;              // per entry, wide form
    std::vector<RowSpan> rows;
    static std::size_t row_index(int j, int k) {
        return static_cast<std::size_t>(j - 1) * 8 + static_cast<std::size_t>(k - 1);
    }
    const std::uint8_t* offsets(std::size_t g) const {
        const std::size_t r = kind.empty() ? g : kind[g];
        return offset.data() + r * static_cast<std::size_t>(width);
    }
    int at(int j, int k, int m) const {
        const std::size_t g = row_index(j, k);
        if (wide) return pos[g * static_cast<std::size_t>(width) + static_cast<std::size_t>(m - 1)];
        const int o = offsets(g)[m - 1];
        return o == 0 ? 0 : base[g] + o;
    }
    // Calls f(m, q) for each entry m = 1..width of element row (j, k) that the pattern holds, q its
    // position.
    template <class F>
    void each(int j, int k, F f) const {
        const std::size_t g = row_index(j, k);
        if (wide) {
            const int* p = pos.data() + g * static_cast<std::size_t>(width);
            for (int m = 0; m < width; ++m)
                if (p[m] != 0) f(m + 1, p[m]);
            return;
        }
        const int b = base[g];
        const std::uint8_t* o = offsets(g);
        if (width == 8) {  // the brick's rows, unrolled
            for (int m = 0; m < 8; ++m)
                if (o[m] != 0) f(m + 1, b + o[m]);
            return;
        }
        for (int m = 0; m < width; ++m)
            if (o[m] != 0) f(m + 1, b + o[m]);
    }
    // Adds v[8 (m - 1)] into x (indexed as the matrix values) at the position of each entry
    // m = 1..8 of element row (j, k) of a table of width 8 that the pattern holds. A row held whole
    // (no zero among its offsets) is added through one address without tests.
    template <class X>
    void add_row8(int j, int k, X& x, const double* v) const {
        const std::size_t g = row_index(j, k);
        if (!wide) {
            const std::uint8_t* o = offsets(g);
            std::uint64_t w = 0;
            std::memcpy(&w, o, 8);
            if (((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) == 0) {
                double* row = &x(static_cast<std::int64_t>(base[g]) + 1);  // the offset 1
                asm("" : "+r"(row));  // one register for the row's address
#pragma GCC unroll 8
                for (int m = 0; m < 8; ++m) row[o[m] - 1] += v[8 * m];
                return;
            }
        }
        each(j, k, [&](int m, int q) { x(q) += v[8 * (m - 1)]; });
    }
    // Sizes the table for count elements of width entries a row, in the compact form or the wide one.
    void reset(int elements, int entries, bool wide_form);
    // Stores the positions p[0..width) of element row (j, k) (0 for absent); false when the compact
    // form cannot hold them.
    bool store(int j, int k, const int* p);
    // In the compact form, after the last store: keeps each distinct offset row once.
    void share_offsets();
    // Whether only the elements first..last add into row u: then no other thread touches the row
    // while a thread runs that block, and plain additions give what atomic ones give.
    bool row_within(int u, int first, int last) const {
        const RowSpan s = rows[static_cast<std::size_t>(u)];
        return s.first >= first && s.last <= last;
    }
    // The threads of the pass's chunk split per thread count asked for (0: not yet worked out).
    mutable std::array<int, 65> split_threads{};
    mutable std::array<int, 65> split_phases{};
};

// Names each of the nrows rows of w bytes at rows by its distinct row in shared (names[g] the
// row of row g), trying first the row that named row g - period; false, both left empty, when
// there are more distinct rows than a name holds.
bool share_rows(const std::uint8_t* rows, std::size_t nrows, std::size_t w, std::size_t period,
                std::vector<std::uint8_t>& shared, std::vector<std::uint16_t>& names);

// The ordered split of a pass over `threads` logical threads in `phases` phases: the elements in
// phases x threads contiguous chunks, thread t running chunk phases t + p in phase p, each phase
// begun once every thread has ended the one before. The split is used only where every row is
// added into by the elements of `phases` neighbouring chunks at most: then the chunks of one phase
// add into different rows, no two threads meet in a row, and every row sums in one order whatever
// the threads' timing.
struct ChunkSplit {
    int threads = 1, count = 0, phases = 2;
    // First and last pass index of chunk c (0-based).
    void chunk(int c, int& first, int& last) const;
};
// The split of the table's pass for nthreads: the most threads up to nthreads (at most 64) whose
// chunks meet that rule in 2, 3 or 4 phases (the fewest that do), one thread (which then runs its
// chunks in turn) when none do.
ChunkSplit chunk_split(const PositionTable& table, int nthreads);

// The split of a pass whose chunks a ChunkBoard hands out: kBoardChunks logical threads per
// thread (at most 64) where the rows allow, so that a thread the machine holds back delays only a
// small share of the pass; on one thread the serial split, the elements in order.
inline constexpr int kBoardChunks = 8;
ChunkSplit board_split(const PositionTable& table, int nthreads);

// Hands out the chunks of a split to a team of any size without the team meeting between the
// phases. The chunks of one phase never meet in a row, and a row is added into by a few
// neighbouring chunks, of different phases, only: a chunk begins once those of its neighbours of
// earlier phases are done, so every row sums in the order of the phases whichever thread takes a
// chunk and whenever. The logical threads (the columns of chunks, one chunk per phase) are dealt
// out in contiguous shares, one per thread of the team asked for: a thread runs its own share
// phase by phase, front first (its rows stay in its caches from one phase to the next), and when
// its share of a phase is done takes the last chunks of the share with the most left (a thread
// that starts late or runs slowly loses chunks to the others). The chunks of one column run in
// phase order, so the shared totals of a column (partials of logical thread `column`) add in one
// order too.
class ChunkBoard {
  public:
    // chunk_split makes at most 64 threads of at most 4 phases.
    static constexpr int kMostChunks = 64 * 4;
    // team: the threads asked for the region (fewer may come); sums: the pass's partials (may be
    // nullptr), entered as logical thread `column` while a chunk runs.
    ChunkBoard(const ChunkSplit& split, int team, thread_sums::Partials* sums);
    // Runs body(first, last, column) over the chunks this thread takes, first..last never empty;
    // every thread of the region calls it.
    template <class Body>
    void run(Body&& body) {
        const int me = omp_thread();
        for (int p = 0; p < split_.phases; ++p) {
            for (int col; (col = take(p, me)) >= 0;) {
                const int c = split_.phases * col + p;
                // The chunks that can share a row with c lie within phases - 1 of it.
                for (int d = std::max(0, c - split_.phases + 1);
                     d <= std::min(count_ - 1, c + split_.phases - 1); ++d)
                    if (d % split_.phases < p) wait(d);
                int first = 1, last = 0;
                split_.chunk(c, first, last);
                if (first <= last) {
                    thread_sums::enter(sums_, col);
                    body(first, last, col);
                    thread_sums::enter(nullptr, 0);
                }
                finish(c);
            }
        }
    }

    // For tests: a seed other than 0 makes every board hand its chunks out from one counter, phase
    // by phase, the columns of a phase in an order drawn from the seed (0: the shares as above).
    static void set_test_order(unsigned seed);

  private:
    static int omp_thread();
    int take(int p, int me);
    bool done(int c) const { return done_[c].load(std::memory_order_seq_cst) != 0; }
    void wait(int c);
    void finish(int c);

    struct alignas(64) Share {
        std::atomic<std::uint64_t> range{0};  // columns [low word, high word) left
    };
    const ChunkSplit& split_;
    thread_sums::Partials* sums_;
    int team_, count_;
    unsigned seed_;
    alignas(64) std::atomic<unsigned> finished_{0};
    alignas(64) std::atomic<int> sleepers_{0};
    std::atomic<unsigned char> done_[kMostChunks] = {};
    Share shares_[kMostChunks];
    short order_[kMostChunks] = {};
};

// The chunks one thread of the pass's parallel region runs, in order; between the phases the
// whole team meets at a barrier, so every thread of the region must run the cursor to its end.
// The thread adds its shared totals into `sums` (may be nullptr) as logical thread t.
class ChunkCursor {
  public:
    ChunkCursor(const ChunkSplit& split, thread_sums::Partials* sums);
    // The next chunk (false: the thread's chunks are done): its pass indices first..last (may be
    // empty) and logical thread t.
    bool next();
    // The same over pass indices, across the chunks in order: the first to run (0: none) and the one
    // after j (0: done). for (int j = c.start(); j != 0; j = c.after(j)) runs them all.
    int start() { return seek(); }
    int after(int j) { return j < last ? j + 1 : seek(); }
    // This thread's number in the team (the row of its own partial sums).
    int thread() const { return me_; }
    int first = 1, last = 0, t = 0;

  private:
    int seek();
    const ChunkSplit& split_;
    thread_sums::Partials* sums_;
    int me_, team_, phase_ = 0;
    bool started_ = false;
};

// 3-D pass of vr_data::processing_3d: assembled elements (tetrahedra under the split) and nodes
// per element; the element whose properties apply to pass index j.
int count_3d();
int nodes_3d();
int element_3d(int j);
// Element number, nodes, unknowns and partners of pass index j (partners: dual unknowns on the
// porous-medium pass, porous-medium nodes on the dual pass); false when the element is skipped
// (inactive, or without dual zone on the dual pass).
bool gather_3d(int j, int n, int& iel, IVec8& node, IVec8& unk, IVec8& partner);
// The span of the elements adding into each row (unknown) of the 3-D pass over e elements of n
// nodes: an element adds into the rows of its unknowns and, in the porous-medium pass, into those
// of their dual partners and of the nodes their wall unknowns leak to. Skipped elements count as
// well, so that the spans hold whatever the pass skips.
void row_spans_3d(int e, int n, std::vector<RowSpan>& rows);
// The positions of the 3-D pass, rebuilt when the pattern changed; entries (k, m) are the
// element's couplings jloop(k, m).
const PositionTable& positions_3d();

// 2-D pass of vr_data::processing_2d (2 fractures, 4 overland): elements, and the nodes,
// unknowns and porous partners of element m; gather_2d is false for an inactive overland element.
int count_2d();
void unknowns_2d(int m, int& n, IVec8& node, IVec8& unk, IVec8& partner);
bool gather_2d(int m, int& n, IVec8& node, IVec8& unk, IVec8& partner);
// The positions of the 2-D pass (entries (k, l), l = 1..4), for every element.
const PositionTable& positions_2d();

// Hydraulic heads of the n nodes of an element for the balance sums: of a 3-D element (hnew,
// elevation added unless saturated, pressure turned into head by the local fluid density in a
// fluid-pressure run) and of a 2-D element (elevation scaled by the element's mean relative
// density in a variable-density run).
void heads_3d(int n, const IVec8& node, const IVec8& unk, Vec8& h);
// Scales the element terms of a 3-D element with a dual zone by the share of its volume in the
// domain of the pass (vr_data::processing_3d): the coupled matrix entries, right-hand side,
// storage terms and time-volume factor.
void domain_share_3d(int iel, int n, Mat8& a, Vec8& b, Vec8& stor, Vec8& vol, Vec8& diag, double& vdt);
void heads_2d(int n, const IVec8& node, const IVec8& unk, Vec8& h);

}  // namespace tnw::assembly_positions
