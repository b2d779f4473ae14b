// The ordered chunk split of the threaded passes and their per-thread partial sums: the thread
// count kept where every row stays within two neighbouring chunks, the phases of the cursor (no
// second chunk before every first one), every element run once whatever team the region gets, and
// the partials added into their targets in thread order.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "velmora/flow/assembly_positions.h"
#include "velmora/flow/thread_sums.h"

namespace tnw {
namespace {

using assembly_positions::ChunkCursor;
using assembly_positions::ChunkSplit;
using assembly_positions::PositionTable;
using assembly_positions::RowSpan;

// A table of e elements whose rows each span `span` consecutive elements.
PositionTable spans(int e, int span) {
    PositionTable t;
    t.count = e;
    t.rows.assign(static_cast<std::size_t>(e) + 1, RowSpan{});
    for (int u = 1; u + span - 1 <= e; ++u) t.rows[static_cast<std::size_t>(u)] = RowSpan{u, u + span - 1};
    return t;
}

TEST(ChunkSplit, KeepsTheMostThreadsWhoseChunksHoldEveryRow) {
    struct Case {
        int e, span, asked, kept, phases;
    };
    // 64 elements, rows over 10: chunks of 16 (2 threads) and 10 or 11 (3) hold them in two phases,
    // of 8 (4) not, and more phases would make chunks below 8 elements, which are refused; 240
    // elements, rows over 50: 4 threads fit in no phases, 3 in three (chunks of 26 or 27); one
    // thread always does.
    for (const Case& c :
         {Case{64, 10, 2, 2, 2}, Case{64, 10, 4, 3, 2}, Case{64, 10, 8, 3, 2}, Case{64, 1, 8, 4, 2},
          Case{240, 50, 4, 3, 3}, Case{16, 1, 2, 1, 2}, Case{64, 64, 4, 1, 2}, Case{0, 1, 4, 1, 2}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.e << " elements, span " << c.span << ", " << c.asked << " asked");
        const PositionTable t = spans(c.e, c.span);
        const ChunkSplit s = assembly_positions::chunk_split(t, c.asked);
        EXPECT_EQ(s.threads, c.kept);
        EXPECT_EQ(s.phases, c.phases);
    }
}

// The threaded parts run in a child: a process whose thread pool has started cannot be forked
// safely by the tests that run the program in children.
void expect_in_child(const std::function<void()>& body) {
    const testing::ChildResult r = testing::run_in_child(body);
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(ChunkCursor, RunsEveryElementOnceAndTheSecondChunksAfterAllFirstOnes) {
    if (!testing::in_fresh_process()) return;  // its children start threads
    expect_in_child([] {
        const PositionTable t = spans(200, 5);
        const ChunkSplit split = assembly_positions::chunk_split(t, 4);
        if (split.threads != 4) std::printf("split of %d threads\n", split.threads);
        // The region as asked, and smaller teams than the split's threads.
        for (int team : {4, 3, 1}) {
            std::vector<int> runs(201, 0), order(201, 0);
            std::atomic<int> clock{0};
#pragma omp parallel num_threads(team)
            {
                ChunkCursor c(split, nullptr);
                while (c.next()) {
                    for (int j = c.first; j <= c.last; ++j) {
                        ++runs[static_cast<std::size_t>(j)];
                        order[static_cast<std::size_t>(j)] = clock.fetch_add(1);
                    }
                }
            }
            // Chunks of 25 elements; the even ones are the first phase.
            int last_first = -1, first_second = 1 << 30;
            for (int j = 1; j <= 200; ++j) {
                const auto k = static_cast<std::size_t>(j);
                if (runs[k] != 1) std::printf("team %d: element %d ran %d times\n", team, j, runs[k]);
                if ((j - 1) / 25 % 2 == 0) {
                    last_first = std::max(last_first, order[k]);
                } else {
                    first_second = std::min(first_second, order[k]);
                }
            }
            if (last_first > first_second) std::printf("team %d: a second chunk ran before a first\n", team);
        }
    });
}

// The board runs every element once, on the team asked for and on smaller teams than its
// shares (the missing threads' shares are taken by the others), in its shares' order and in
// drawn orders; every chunk begins after the chunks of earlier phases within phases - 1 of it
// have ended, and the chunks of a column run in phase order, whichever threads take them.
TEST(ChunkBoard, RunsEveryElementOnceEachChunkAfterItsEarlierNeighbours) {
    if (!testing::in_fresh_process()) return;  // its children start threads
    using assembly_positions::ChunkBoard;
    expect_in_child([] {
        // Rows over 30 elements: 8 threads kept in 3 phases, chunks of 16 or 17.
        const PositionTable t = spans(400, 30);
        const ChunkSplit split = assembly_positions::chunk_split(t, 8);
        if (split.threads != 8 || split.phases < 3)
            std::printf("split of %d threads, %d phases\n", split.threads, split.phases);
        const int chunks = split.threads * split.phases;
        std::vector<int> chunk_of(401, 0);  // by its first element
        for (int c = 0; c < chunks; ++c) {
            int first = 0, last = 0;
            split.chunk(c, first, last);
            chunk_of[static_cast<std::size_t>(first)] = c;
        }
        for (unsigned seed : {0u, 3u}) {
            ChunkBoard::set_test_order(seed);
            for (int region : {4, 2, 1}) {
                std::vector<int> runs(401, 0), begin(chunks, 0), end(chunks, 0), column(chunks, -1);
                std::atomic<int> clock{0};
                ChunkBoard board(split, 4, nullptr);
#pragma omp parallel num_threads(region)
                board.run([&](int first, int last, int col) {
                    const int c = chunk_of[static_cast<std::size_t>(first)];
                    begin[static_cast<std::size_t>(c)] = clock.fetch_add(1);
                    column[static_cast<std::size_t>(c)] = col;
                    for (int j = first; j <= last; ++j) ++runs[static_cast<std::size_t>(j)];
                    end[static_cast<std::size_t>(c)] = clock.fetch_add(1);
                });
                for (int j = 1; j <= 400; ++j)
                    if (runs[static_cast<std::size_t>(j)] != 1)
                        std::printf("order %u, %d threads: element %d ran %d times\n", seed, region, j,
                                    runs[static_cast<std::size_t>(j)]);
                for (int c = 0; c < chunks; ++c) {
                    const int p = c % split.phases;
                    if (column[static_cast<std::size_t>(c)] != c / split.phases)
                        std::printf("order %u, %d threads: chunk %d as column %d\n", seed, region, c,
                                    column[static_cast<std::size_t>(c)]);
                    for (int d = std::max(0, c - split.phases + 1);
                         d <= std::min(chunks - 1, c + split.phases - 1); ++d)
                        if (d % split.phases < p &&
                            end[static_cast<std::size_t>(d)] > begin[static_cast<std::size_t>(c)])
                            std::printf("order %u, %d threads: chunk %d began before chunk %d ended\n", seed,
                                        region, c, d);
                }
            }
        }
        ChunkBoard::set_test_order(0);
    });
}

TEST(ThreadSums, AddsThePartialsInThreadOrderAndOtherTargetsDirectly) {
    if (!testing::in_fresh_process()) return;  // its children start threads
    expect_in_child([] {
        // Values whose sum depends on the order of the additions.
        const double part[4] = {1.0e16, 1.0, -1.0e16, 1.0};
        const double ordered = (((0.5 + part[0]) + part[1]) + part[2]) + part[3];
        const double from_zero = (((0.0 + part[0]) + part[1]) + part[2]) + part[3];
        thread_sums::Partials sums;
        for (int round = 0; round < 20; ++round) {
            double total[2] = {0.5, 0.0}, other = 0.0;
            // As many targets as a pass binds with many node sets, each its own.
            double sets[40] = {};
            sums.clear();
            sums.bind(total, 2);
            for (double& v : sets) sums.bind(&v, 1);
            sums.start(4);
#pragma omp parallel num_threads(4)
            {
                const int t = omp_get_thread_num();
                thread_sums::enter(&sums, t);
                thread_sums::add(total[0], part[t]);
                thread_sums::add(total[1], 1.0);
                thread_sums::add(other, 1.0);
                for (double& v : sets) thread_sums::add(v, part[t]);
                thread_sums::enter(nullptr, 0);
            }
            sums.finish();
            if (total[0] != ordered) std::printf("round %d: %.17g against %.17g\n", round, total[0], ordered);
            if (total[1] != 4.0 || other != 4.0)
                std::printf("round %d: counts %g and %g\n", round, total[1], other);
            for (double v : sets)
                if (v != from_zero) std::printf("round %d: a set's sum %.17g\n", round, v);
        }
    });
}

}  // namespace
}  // namespace tnw
