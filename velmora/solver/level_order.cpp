// Level-order renumbering of the parallel ordering: unknowns classed by the subdomains their rows
// touch, renumbered group by group, with the level-of-fill analysis and the per-thread layout.
#include "velmora/solver/level_order.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/parallel.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/thread_layout.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw {

namespace {

// Returns true, the failure value of the steps below, so that a caller can warn and leave in one
// statement.
bool warn_failed(const char* routine, const char* what, int nb) {
    warningmsg(std::string(routine) + "::Domain decomposition partitioning failed to " + what +
               ", subdomains=" + std::to_string(nb) + ".");
    return true;
}

bool check_failed(int nb) {
    return warn_failed("CHECK_NODE_COLOR_LEVEL_BDTYPE_PRIVATE", "color all unknowns", nb);
}

// All L entries of border type t of (c, L) occur in the stencil set local_color(1..size).
bool matches(LevelData& d, int c, int L, int t, int size) {
    if (size != L) return false;
    // One direction is enough: both sets hold L colours without repeats, so if every stored colour
    // is found in local_color the sets are equal, whatever their order. With L = 3, {2, 1, 3}
    // matches {2, 3, 1}.
    for (int m = 1; m <= L; ++m) {
        const int want = d.bdcolorsall(c, L, t, m);
        bool found = false;
        for (int k = 1; k <= L && !found; ++k) found = d.local_color(k) == want;
        if (!found) return false;
    }
    return true;
}

// Every colour lies in 1..nb and temporder lists every unknown once: the levelling indexes its
// working data by colour.
bool coloring_complete(const rt::Array<int>& color, const rt::Array<int>& temporder, int nb) {
    const int nunk = vr_data::nunk;
    std::vector<char> seen(static_cast<std::size_t>(nunk) + 1, 0);
    for (int p = 1; p <= nunk; ++p) {
        const int u = temporder(p);
        // nunk positions that each hold an in-range unknown not seen before can only be a
        // permutation of 1..nunk, so no separate search for missing unknowns is needed.
        if (u < 1 || u > nunk || seen[u]) return false;
        seen[u] = 1;
        if (color(u) < 1 || color(u) > nb) return false;
    }
    return true;
}

}  // namespace

LevelData::LevelData(int n) : nb(n) {
    check_alloc(local_color.allocate(nb + 1), "local_color");
    int st = block_start.allocate(nb);
    if (st == 0) st = block_end.allocate(nb);
    check_alloc(st, "block_start");
    check_alloc(leveltype.allocate(nb + 1, nb + 1), "leveltype");
    check_alloc(levelidx.allocate(nb + 1), "levelidx");
    // One place per subdomain, set size, border type and position in the set, so the table grows
    // with the fourth power of nb: 16 subdomains take 65536 entries. The cast comes first so that
    // the product is not formed in int.
    const long n4 = static_cast<long>(nb) * nb * nb * nb;
    check_alloc(bdcolors.allocate(n4), "bdcolorsall");
    check_alloc(bdtype.allocate(nb, nb), "bdtype");
}

// Returns the level L of unknown n, the number of distinct colours in its row with its own
// included, and leaves the set in local_color. The own colour comes first and the others follow as
// the row meets them: colour 2 with neighbours coloured 2, 3, 3, 1 gives L = 3 and the set 2, 3,
// 1. Later steps rely on the own colour being in position 1.
int levelsearch_private(int n, const rt::Array<int>& ia, const rt::Array<int>& ja,
                        const rt::Array<int>& color, LevelData& d) {
    for (int k = 1; k <= d.nb; ++k) d.local_color(k) = 0;
    // w2node_reordering_private negates the colour of each unknown it places, so the sign is
    // dropped before colours are compared.
    const int own = std::abs(color(n));
    d.local_color(1) = own;
    int count = 1;
    // The first entry of the row is passed over and its colour not counted, which loses nothing
    // when rows are stored with the diagonal first.
    for (int q = ia(n) + 1; q < ia(n + 1); ++q) {
        const int c = std::abs(color(ja(q)));
        if (c == own) continue;
        bool known = false;
        for (int k = 2; k <= count && !known; ++k) known = d.local_color(k) == c;
        if (!known) d.local_color(++count) = c;
    }
    return count;
}

// Looks up the set in local_color among the types of (i, L) and adds it if it is new; type, when
// not null, receives its number. True means failure, not that a type was added. If subdomain 2
// holds only {2, 1}, the set {2, 3} becomes its type 2.
bool update_bdtype(int i, int L, LevelData& d, int* type) {
    for (int t = 1; t <= d.bdtype(i, L); ++t)
        if (matches(d, i, L, t, L)) {
            if (type != nullptr) *type = t;
            return false;
        }
    // Tested before the count is raised, since type nb + 1 would lie outside the table.
    if (d.bdtype(i, L) >= d.nb) return true;
    const int t = ++d.bdtype(i, L);
    for (int m = 1; m <= L; ++m) d.bdcolorsall(i, L, t, m) = d.local_color(m);
    if (type != nullptr) *type = t;
    return false;
}

// Gives every unknown in the subdomain ranges a class made of its level L and border type t. Types
// are numbered separately for each subdomain and level, so equal t in two subdomains does not mean
// the same set. In node_class, 0 stands for an unknown not classed.
bool w2color_leveling_private(const rt::Array<int>& ia, const rt::Array<int>& ja,
                              const rt::Array<int>& temporder, const rt::Array<int>& color, LevelData& d) {
    d.node_class.assign(static_cast<std::size_t>(vr_data::nunk) + 1, 0);
    for (int i = 1; i <= d.nb; ++i) {
        for (int L = 1; L <= d.nb; ++L) d.bdtype(i, L) = 0;
        // The interior level is entered up front with the set {i}, even if no unknown turns out to
        // be interior. Slot 1 of leveltype therefore holds level 1, and the border check can start
        // at slot 2.
        d.bdtype(i, 1) = 1;
        d.bdcolorsall(i, 1, 1, 1) = i;
        d.leveltype(i, 1) = 1;
        d.levelidx(i) = 1;
        for (int j = d.block_start(i); j <= d.block_end(i); ++j) {
            const int n = temporder(j);
            const int L = levelsearch_private(n, ia, ja, color, d);
            int t = 1;
            if (L == 1) {
                d.node_class[static_cast<std::size_t>(n)] = d.class_of(1, 1);
                continue;
            }
            int pos = 0;
            for (int k = 1; k <= d.levelidx(i) && pos == 0; ++k)
                if (d.leveltype(i, k) == L) pos = k;
            if (pos == 0) {
                // A new level type, inserted so that the list stays ascending.
                int k = ++d.levelidx(i);
                // With levels 1, 3 stored and L = 2, the 3 moves to slot 3 and the 2 goes into
                // slot 2. Level 1 never moves, because L is at least 2 here.
                while (k > 1 && d.leveltype(i, k - 1) > L) {
                    d.leveltype(i, k) = d.leveltype(i, k - 1);
                    --k;
                }
                d.leveltype(i, k) = L;
                // The first set of this size is type 1, the value t already has.
                d.bdtype(i, L) = 1;
                for (int m = 1; m <= L; ++m) d.bdcolorsall(i, L, 1, m) = d.local_color(m);
            } else if (update_bdtype(i, L, d, &t)) {
                // More distinct sets of one size than there are subdomains cannot be stored.
                return check_failed(d.nb);
            }
            d.node_class[static_cast<std::size_t>(n)] = d.class_of(L, t);
        }
    }
    return false;
}

// Rejects a partition the threads cannot sweep. For subdomain 2 of 4, the sets {2, 1} and {2, 3}
// pass, while {2, 4} and {2, 1, 3} fail.
bool check_node_color_level_bdtype_private(const rt::Array<int>& temporder, const rt::Array<int>& color,
                                           LevelData& d) {
    const int nb = d.nb;
    // The sweeps exchange a border only between neighbouring threads: a set of more than two
    // subdomains, or of two that are not consecutive, would be copied to the wrong thread.
    for (int i = 1; i <= nb; ++i)
        for (int k = 2; k <= d.levelidx(i); ++k) {
            const int L = d.leveltype(i, k);
            for (int t = 1; t <= d.bdtype(i, L); ++t)
                if (L != 2 || std::abs(d.bdcolorsall(i, L, t, 2) - i) != 1) return check_failed(nb);
        }
    // Every unknown of subdomain i was classed by the levelling under one of i's border types
    // (its stencil set is that type's set); an unknown of another colour in i's range was not.
    const bool classed = d.node_class.size() == static_cast<std::size_t>(vr_data::nunk) + 1;
    for (int i = 1; i <= nb; ++i)
        for (int j = d.block_start(i); j <= d.block_end(i); ++j) {
            const int n = temporder(j);
            if (color(n) != i || !classed || d.node_class[static_cast<std::size_t>(n)] == 0)
                return check_failed(nb);
        }
    return false;
}

// Tests whether the other subdomains of the set in local_color hold the same set among their own
// border types. Returns 1 if all of them do (or L is 1), 2 if some do and 3 if none does. The
// matches, with i itself first, are packed from the front of matchcolor and matchbdtype.
int bordertype(int i, int L, int t, LevelData& d, rt::Array<int>& matchcolor, rt::Array<int>& matchbdtype) {
    for (int k = 1; k <= d.nb; ++k) {
        // 5000 marks an empty slot, which the caller skips.
        matchcolor(k) = 5000;
        matchbdtype(k) = 0;
    }
    matchcolor(1) = i;
    matchbdtype(1) = t;
    if (L == 1) return 1;
    int matched = 0;
    for (int j = 2; j <= L; ++j) {
        const int u = d.local_color(j);
        for (int k = 1; k <= d.bdtype(u, L); ++k) {
            bool all = true;
            for (int m = 1; m <= L && all; ++m) {
                const int want = d.bdcolorsall(u, L, k, m);
                bool found = false;
                for (int q = 1; q <= L && !found; ++q) found = d.local_color(q) == want;
                all = found;
            }
            if (all) {
                ++matched;
                matchcolor(matched + 1) = u;
                matchbdtype(matched + 1) = k;
                break;
            }
        }
    }
    // For L = 2 there is a single partner, so the result is 1 or 3; a partial match needs at least
    // three subdomains.
    if (matched == L - 1) return 1;
    return matched > 0 ? 2 : 3;
}

// Inserts group (c, L, t) into subdomain i's segment of the list, sorted by level and then by
// colour. A group already listed, in whichever segment, is left where it is.
void update_order_private(int c, int L, int t, int i, GroupList& g) {
    for (int e = 1; e <= g.count; ++e)
        if (g.color_order(e) == c && g.level_order(e) == L && g.bdtype_order(e) == t) return;
    int e = ++g.count;
    g.color_order(e) = c;
    g.level_order(e) = L;
    g.bdtype_order(e) = t;
    // The insertion stops at the segment's start, so groups of earlier subdomains keep their
    // places.
    const int first = g.num_color_level1(i);
    while (e > first) {
        const int pl = g.level_order(e - 1), pc = g.color_order(e - 1);
        // Groups equal in level and colour are not swapped: they stay in the order of arrival,
        // which keeps the deferred types behind the others.
        if (!(pl > L || (pl == L && pc > c))) break;
        std::swap(g.color_order(e), g.color_order(e - 1));
        std::swap(g.level_order(e), g.level_order(e - 1));
        std::swap(g.bdtype_order(e), g.bdtype_order(e - 1));
        --e;
    }
}

// Builds the group list, one segment per subdomain with its interior group first and its borders
// after it by level.
bool w2level_ordering_private(LevelData& d, GroupList& g) {
    const int nb = d.nb;
    rt::Array<int> matchcolor, matchbdtype, temp_level, temp_bdtype;
    check_alloc(matchcolor.allocate(nb), "matchcolor");
    check_alloc(matchbdtype.allocate(nb), "matchbdtype");
    check_alloc(temp_level.allocate(nb), "temp_level");
    check_alloc(temp_bdtype.allocate(nb), "temp_bdtype");
    const int capacity = nb + nb * nb;
    g.count = 0;
    g.num_color_level1(1) = 1;
    // Every append is checked against the list's room before it is made.
    auto append = [&](int c, int L, int t, int i) {
        if (g.count >= capacity) return false;
        update_order_private(c, L, t, i, g);
        return true;
    };
    for (int i = 1; i <= nb; ++i) {
        // The levels are ascending, so the last one is the largest. A level the subdomain lacks
        // has no types and adds nothing.
        const int top = d.leveltype(i, d.levelidx(i));
        for (int L = 1; L <= top; ++L) {
            int deferred = 0;
            for (int t = 1; t <= d.bdtype(i, L); ++t) {
                int smallest = 10000;
                for (int m = 1; m <= L; ++m) {
                    d.local_color(m) = d.bdcolorsall(i, L, t, m);
                    smallest = std::min(smallest, d.local_color(m));
                }
                // Borders with a lower-numbered subdomain wait until the other types of this level
                // are listed. If subdomain 2 has {2, 1} as type 1 and {2, 3} as type 2, its groups
                // come out as interior, type 2, type 1.
                if (smallest < i) {
                    ++deferred;
                    temp_level(deferred) = L;
                    temp_bdtype(deferred) = t;
                    continue;
                }
                const int code = bordertype(i, L, t, d, matchcolor, matchbdtype);
                // On a partial match the partners' groups join this segment too; when such a
                // partner's own turn comes, the duplicate test drops them.
                if (code == 2) {
                    for (int k = 1; k <= L; ++k)
                        if (matchcolor(k) != 5000 && !append(matchcolor(k), L, matchbdtype(k), i))
                            return warn_failed("w2LEVEL_ORDERING_PRIVATE", "order all groups", nb);
                } else if (!append(i, L, t, i)) {
                    return warn_failed("w2LEVEL_ORDERING_PRIVATE", "order all groups", nb);
                }
            }
            for (int k = 1; k <= deferred; ++k)
                if (!append(i, L, temp_bdtype(k), i))
                    return warn_failed("w2LEVEL_ORDERING_PRIVATE", "order all groups", nb);
        }
        g.num_color_level1(i + 1) = g.count + 1;
    }
    return false;
}

// Fills lorder by a counting sort of the unknowns over the groups, and sets each group's range. It
// needs the finished group list and the classes from the levelling.
bool w2node_reordering_private(rt::Array<int>& color, LevelData& d, GroupList& g) {
    const int nunk = vr_data::nunk;
    const int nb = d.nb;
    // The list entry of each group (c, L, t), then the unknowns counted into their entries in the
    // order of temporder: each entry's unknowns are those of its group in that order.
    std::vector<int> entry(static_cast<std::size_t>(nb) * nb * nb + 1, 0);
    // Numbers the pairs of colour and class from 1 to nb cubed: with nb = 4, colour 3 and class 5
    // give 2 * 16 + 5 = 37. Entry 0 stays unused.
    auto key = [nb](int c, int cls) { return static_cast<std::size_t>(c - 1) * nb * nb + cls; };
    for (int e = 1; e <= g.count; ++e)
        entry[key(g.color_order(e), d.class_of(g.level_order(e), g.bdtype_order(e)))] = e;
    const bool classed = d.node_class.size() == static_cast<std::size_t>(nunk) + 1;
    std::vector<int> of(static_cast<std::size_t>(nunk) + 1, 0),
        fill(static_cast<std::size_t>(g.count) + 2, 0);
    for (int q = 1; q <= nunk && classed; ++q) {
        const int n = g.temporder(q), c = color(n), cls = d.node_class[static_cast<std::size_t>(n)];
        if (c < 1 || c > nb || cls < 1 || cls > nb * nb) continue;
        const int e = entry[key(c, cls)];
        of[static_cast<std::size_t>(q)] = e;
        if (e > 0) ++fill[static_cast<std::size_t>(e)];
    }
    int count = 0;
    // Group sizes 3, 0, 2 give the ranges 1..3, 4..3 and 4..5, so an empty group ends one before
    // its start. From here on fill holds the next free position of each group instead of its size.
    for (int e = 1; e <= g.count; ++e) {
        g.group_start(e) = count + 1;
        count += fill[static_cast<std::size_t>(e)];
        g.group_end(e) = count;
        fill[static_cast<std::size_t>(e)] = g.group_start(e);
    }
    for (int q = 1; q <= nunk; ++q) {
        const int e = of[static_cast<std::size_t>(q)];
        if (e == 0) continue;
        const int n = g.temporder(q);
        vr_data::lorder(fill[static_cast<std::size_t>(e)]++) = n;
        // The negative sign marks the unknown as placed, and the caller gets the colours back
        // negated.
        color(n) = -color(n);
    }
    // With several threads a group's rows go into model-number order, which keeps the rows the
    // mesh couples close together in the factor (fewer iterations, a faster factorisation than
    // the colouring order's sweep). One subdomain keeps that order.
    if (nb > 1)
        for (int e = 1; e <= g.count; ++e)
            if (g.group_end(e) > g.group_start(e)) {
                int* first = &vr_data::lorder(g.group_start(e));
                std::sort(first, first + (g.group_end(e) - g.group_start(e) + 1));
            }
    // Unknowns without a class, or whose group is not in the list, were not counted; lorder would
    // then have gaps.
    if (count < nunk) return warn_failed("w2NODE_REORDERING_PRIVATE", "color all unknowns", nb);
    return false;
}

// Runs the steps in their required order: classes, border check, group list, lorder, then the fill
// analysis that takes lorder and the thread layout. True means the partition was refused.
bool w2_level_order_renumber_private(rt::Array<int>& color, int nb, GroupList& g) {
    using namespace vr_data;
    // Cleared before any step can return early, so the flag is true only after a complete run.
    quenlo12::tid_layout_built = false;
    if (!coloring_complete(color, g.temporder, nb)) return check_failed(nb);
    LevelData d(nb);
    for (int b = 1; b <= nb; ++b) {
        d.block_start(b) = tid_start(b, 1);
        d.block_end(b) = tid_end(b, 1);
    }
    if (w2color_leveling_private(ia, ja, g.temporder, color, d)) return true;
    if (check_node_color_level_bdtype_private(g.temporder, color, d)) return true;
    if (w2level_ordering_private(d, g)) return true;
    if (w2node_reordering_private(color, d, g)) return true;
    if (w2tid_start_end_private(nb, d, g)) return true;

    // The factor rows must stay in the order of lorder: no red-black reduction on this path.
    w0anfc(nunk, nja, ia, ja, nullptr, 0, level, 0, 0, 0.0, 0.0, lorder, ierror, ilst);
    // An error of the analysis is not a refused partition: the result is false, and the caller has
    // to look at ierror or tid_layout_built to notice it.
    if (ierror > 0) return false;
    if (w2tid_sweeps_not_local(nb)) return true;

    w2tid_max_tid_nja_gb_array(nunk, nb);
    w2_mca_iaf_jaf_level0(nunk, nja, ia, ja);
    w2tid_mca_iaf_jaf_level0(nunk, nb, numthread, g);
    if (numthread == 1) {
        w2tid_serial_iaf_jaf_idiagf(nunk);
    } else {
        w2tid_iaf_jaf_idiagf(nunk, nb, g);
    }
    rt::write_line(ilst, rt::fmt("(1x,a,i10)", "ILU level of fill                   = ", level));
    quenlo12::tid_layout_built = true;
    ++w1solveparallelmod::layout_generation;
    return false;
}

}  // namespace tnw
