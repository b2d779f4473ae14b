// The threaded factorisation of the level-ordered layout: the serial factor to the bit on every
// layout and thread count, and the serial status and lines when rows fail, the first failing
// row in the factor's order being the one reported whichever thread meets a failure first.
#include "velmora/solver/threaded_factor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/sweep_layout.h"
#include "velmora/solver/team_barrier.h"
#include "velmora/solver/threaded_fixtures.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw {
namespace {

using testing::Mesh;
using testing::Values;

class ThreadedFactor : public testing::ThreadedSystem {
  protected:
    // The team's limit and the chains' length, as a test may set them, put back after it.
    void TearDown() override {
        w1solveparallelmod::team_limit = 0;
        w1solveparallelmod::factor_chain_rows = chain_rows;
        testing::ThreadedSystem::TearDown();
    }
    const int chain_rows = w1solveparallelmod::factor_chain_rows;

    // The factor's entries.
    static std::vector<double> factor() {
        using namespace quenlo12;
        // The threaded factorisation holds it in the threaded solve's records alone, the serial one
        // in its sweep layout alone where that is laid out.
        if (w1solveparallelmod::factor_in_work()) {
            w1solveparallelmod::work_factor_rows(af);
        } else if (quenlo_sweep::ready(mnblak, mnfill)) {
            quenlo_sweep::row_values(mnblak, iaf, idiagf, af);
        }
        // A failed threaded factorisation leaves no factor in row form.
        if (af.size() < iaf(mnblak + 1) - 1) return {};
        return {af.begin(), af.begin() + (iaf(mnblak + 1) - 1)};
    }
    struct Outcome {
        std::vector<double> af;
        int ierr = 0;
        std::string lines;
    };
    Outcome run(bool threaded) {
        using namespace vr_data;
        Outcome o;
        const std::string before = listing();
        if (threaded) {
            w1solveparallelmod::tid_w1fctr(ia, ja, r, imilu, mindia, o.ierr, ilst);
        } else {
            w1fctr(ia, ja, r, imilu, mindia, o.ierr, ilst);
        }
        o.lines = listing().substr(before.size());
        o.af = factor();
        return o;
    }
};

TEST_F(ThreadedFactor, GivesTheSerialFactorToTheBit) {
    struct Case {
        Mesh mesh;
        Values values;
        int level;
    };
    for (const Case c : {Case{Mesh::bricks, Values::upwind, 0}, Case{Mesh::prisms, Values::upwind, 0},
                         Case{Mesh::dual_overland, Values::poisson, 0},
                         Case{Mesh::bricks, Values::poisson, 1}, Case{Mesh::column, Values::upwind, 0}}) {
        for (int nb : {2, 4, 8}) {
            SCOPED_TRACE("mesh " + std::to_string(static_cast<int>(c.mesh)) + " level " +
                         std::to_string(c.level) + " threads " + std::to_string(nb));
            vr_data::level = c.level;
            prepare(c.mesh, c.values, nb);
            if (HasFatalFailure()) return;
            vr_data::level = 0;
            for (int imilu : {0, 1}) {
                vr_data::imilu = imilu;
                quenlo12::af.fill(-7.0);
                const Outcome t = run(true);
                quenlo12::af.fill(-9.0);
                const Outcome s = run(false);
                ASSERT_EQ(t.ierr, s.ierr);
                ASSERT_EQ(t.af.size(), s.af.size());
                for (std::size_t p = 0; p < s.af.size(); ++p)
                    ASSERT_EQ(t.af[p], s.af[p]) << "entry " << p + 1 << " imilu " << imilu;
                // A second factorisation on the kept blocks gives the same again.
                EXPECT_EQ(run(true).af, s.af);
            }
            vr_data::imilu = 0;
        }
    }
}

TEST_F(ThreadedFactor, GivesTheSameFactorOnATeamOfAnySize) {
    // The blocks go to whichever threads the team has: a team smaller than the layout's thread
    // count, down to one thread, gives the serial factor to the bit, with the rows scaled as
    // they are read, and fails at the same row. With chains of a few rows each block is cut
    // into many, which the threads take in turn, each row waiting for the rows it reads in the
    // chains before it, of its block and of the block below.
    using namespace vr_data;
    for (const auto& [nb, chain] :
         std::vector<std::pair<int, int>>{{4, chain_rows}, {8, chain_rows}, {4, 4}, {8, 4}}) {
        w1solveparallelmod::factor_chain_rows = chain;
        prepare(Mesh::bricks, Values::upwind, nb);
        if (HasFatalFailure()) return;
        fill_values(Values::upwind);
        const std::vector<double> a0(r.begin(), r.begin() + (ia(nunk + 1) - 1)),
            b0(gb.begin(), gb.begin() + nunk);
        w1solveparallelmod::team_limit = 0;
        int ierr = 0;
        w1scal(nunk, nja, ia, ja, 0, r, gb, ierr, ilst);
        const Outcome s = run(false);
        ASSERT_EQ(s.ierr, 0);
        for (int team : {1, 3, nb - 1, nb}) {
            SCOPED_TRACE("threads " + std::to_string(nb) + " chains of " + std::to_string(chain) + " team " +
                         std::to_string(team));
            w1solveparallelmod::team_limit = team;
            std::copy(a0.begin(), a0.end(), r.begin());
            std::copy(b0.begin(), b0.end(), gb.begin());
            Outcome t;
            w1solveparallelmod::tid_w1fctr(ia, ja, r, imilu, mindia, t.ierr, ilst, &gb);
            EXPECT_EQ(t.ierr, 0);
            EXPECT_EQ(factor(), s.af);
        }
        // A failing row at level 2 of thread 2 and one at level 1 of thread 3: the first in
        // the factor's order is reported, whichever of the team's threads meets which.
        const auto& start = quenlo12::gb_array_start_pt;
        for (int k : {start(3) - 1, start(3)}) {
            const int i = quenlo12::iblata(k);
            for (int q = ia(i); q < ia(i + 1); ++q) r(q) = 0.0;
        }
        w1solveparallelmod::team_limit = 0;
        const Outcome sf = run(false);
        for (int team : {1, 3, nb}) {
            SCOPED_TRACE("failing, threads " + std::to_string(nb) + " chains of " + std::to_string(chain) +
                         " team " + std::to_string(team));
            w1solveparallelmod::team_limit = team;
            const Outcome tf = run(true);
            EXPECT_EQ(tf.ierr, 10);
            EXPECT_EQ(tf.lines, sf.lines);
        }
    }
}

TEST_F(ThreadedFactor, FollowsTheChainsItReadsOnAFewThreads) {
    // Blocks cut into many short chains and a team of fewer threads than blocks: the threads
    // left without chains of their own crowd onto the same blocks, a chain under way beside the
    // one before it, so each row must wait for the rows it reads. Repeated on new values each
    // time (the records then hold the last factor's values, not these), as which thread takes
    // which chain varies.
    using namespace vr_data;
    w1solveparallelmod::factor_chain_rows = 16;
    reset();
    testing::brick_grid(24, 24, 10);
    GroupList g;
    rt::Array<int> color;
    testing::build_ordering(8, g, color);
    ASSERT_FALSE(HasFatalFailure());
    int values = 0;
    for (int team : {2, 3, 5}) {
        w1solveparallelmod::team_limit = team;
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("team " + std::to_string(team) + " round " + std::to_string(round));
            fill_values(Values::upwind);
            ++values;
            for (int i = 1; i <= nunk; ++i) r(ia(i)) *= 1.0 + 0.25 * values;
            int ierr = 0;
            w1scal(nunk, nja, ia, ja, 0, r, gb, ierr, ilst);
            const Outcome s = run(false), t = run(true);
            ASSERT_EQ(s.ierr, 0);
            EXPECT_EQ(t.ierr, 0);
            ASSERT_EQ(t.af, s.af);
        }
    }
}

TEST(RegionTeam, GivesEveryMemberOneTeamWithoutWaitingForTheOthers) {
    // Every member of a region learns the same team, at least half of it; the first member
    // decides without waiting for the others to enter, and a limit is kept.
    using w1solveparallelmod::RegionTeam;
    for (int limit : {0, 3}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        RegionTeam team;
        constexpr int n = 8;
        std::vector<int> got(n, -1);
        std::atomic<bool> late_entered{false}, decided_before_late{false};
        std::vector<std::thread> members;
        for (int m = 1; m < n; ++m)
            members.emplace_back([&, m] {
                if (m == n - 1) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    late_entered = true;
                }
                got[static_cast<std::size_t>(m)] = team.enter(m, n, limit);
            });
        got[0] = team.enter(0, n, limit);
        decided_before_late = !late_entered.load();
        for (auto& t : members) t.join();
        EXPECT_TRUE(decided_before_late);
        for (int t : got) EXPECT_EQ(t, got[0]);
        if (limit > 0) {
            EXPECT_EQ(got[0], limit);
        } else {
            EXPECT_GE(got[0], n / 2);
            EXPECT_LE(got[0], n);
        }
    }
}

TEST_F(ThreadedFactor, ReportsTheFirstFailingRowOfTheFactorsOrder) {
    prepare(Mesh::bricks, Values::upwind, 4);
    ASSERT_FALSE(HasFatalFailure());
    using namespace vr_data;
    const auto& start = quenlo12::gb_array_start_pt;
    ASSERT_GE(tid_end(2, 2), tid_start(2, 2)) << "thread 2 has rows at level 2";
    // Empty rows: the last factor row of thread 2 (level 2) and the first of thread 3 (level 1,
    // factorised before thread 2 reaches its level 2).
    const int early = start(3) - 1, late = start(3);
    for (int k : {early, late}) {
        const int i = quenlo12::iblata(k);
        for (int q = ia(i); q < ia(i + 1); ++q) r(q) = 0.0;
    }
    const Outcome s = run(false), t = run(true);
    EXPECT_EQ(s.ierr, 10);
    EXPECT_EQ(t.ierr, s.ierr);
    EXPECT_EQ(t.lines, s.lines);
    EXPECT_NE(
        s.lines.find("at row " + std::string(8 - std::to_string(early).size(), ' ') + std::to_string(early)),
        std::string::npos)
        << s.lines;
    // Through the entry of the run: a small factor, no solve.
    bool small = false;
    precondmod::iluc(small);
    EXPECT_TRUE(small);
}

// The entry of the run leaves the row scaling on the threads to the factorisation's read of the
// matrix: the scaled matrix, right-hand side and factor are the serial scaling's and factor's
// to the bit, also when a row fails and the rows after it are never read.
TEST_F(ThreadedFactor, ScalesTheRowsAsTheSerialScalingDoes) {
    using namespace vr_data;
    struct Case {
        Mesh mesh;
        Values values;
        int threads;
        bool failing;
    };
    for (const Case c :
         {Case{Mesh::bricks, Values::upwind, 4, false}, Case{Mesh::dual_overland, Values::poisson, 8, false},
          Case{Mesh::bricks, Values::upwind, 4, true}}) {
        SCOPED_TRACE("mesh " + std::to_string(static_cast<int>(c.mesh)) + " threads " +
                     std::to_string(c.threads) + (c.failing ? " failing" : ""));
        prepare(c.mesh, c.values, c.threads);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(w1solveparallelmod::tid_w1fctr_scales(ia, ja));
        fill_values(c.values);
        if (c.failing) {
            // An empty row at level 2 of thread 2: its level-2 rows after it stay unread.
            const int k = quenlo12::gb_array_start_pt(3) - 2;
            const int i = quenlo12::iblata(k);
            for (int q = ia(i); q < ia(i + 1); ++q) r(q) = 0.0;
        }
        const std::vector<double> a0(r.begin(), r.begin() + (ia(nunk + 1) - 1)),
            b0(gb.begin(), gb.begin() + nunk);
        bool small = false;
        precondmod::iluc(small);
        EXPECT_EQ(small, c.failing);
        const std::vector<double> at(r.begin(), r.begin() + (ia(nunk + 1) - 1)),
            bt(gb.begin(), gb.begin() + nunk);
        const std::vector<double> ft = factor();

        std::copy(a0.begin(), a0.end(), r.begin());
        std::copy(b0.begin(), b0.end(), gb.begin());
        int ierr = 0;
        w1scal(nunk, nja, ia, ja, 0, r, gb, ierr, ilst);
        ASSERT_EQ(ierr, 0);
        const std::vector<double> as(r.begin(), r.begin() + (ia(nunk + 1) - 1)),
            bs(gb.begin(), gb.begin() + nunk);
        EXPECT_NE(as, a0);
        EXPECT_EQ(at, as);
        EXPECT_EQ(bt, bs);
        const Outcome s = run(false);
        EXPECT_EQ(s.ierr, c.failing ? 10 : 0);
        if (!c.failing) {
            EXPECT_EQ(ft, s.af);
        }
    }
}

}  // namespace
}  // namespace tnw
