// Level-order renumbering of one attempt of the parallel ordering: from the colouring of the
// unknowns into nb subdomains it classifies every unknown by the set of subdomains its matrix
// row touches (its stencil set), orders these classes into groups, renumbers the unknowns group
// by group into vr_data::lorder, runs the package's level-of-fill analysis on that order and
// leaves the per-thread layout of the threaded solve (thread_layout.h).
//
// Vocabulary: the level type of an unknown is the size of its stencil set; within a subdomain
// and a level type each distinct set is a border type; a group (c, L, t) is the unknowns of
// subdomain c of level type L and border type t.
#pragma once

#include <vector>

#include "rt/array.h"

namespace tnw {

// The ordered group list of one attempt and the colouring order it was built from.
struct GroupList {
    // Unknowns in colouring order, subdomain after subdomain (nunk).
    rt::Array<int> temporder;
    // Subdomain, level type and border type of each list entry (nb + nb^2).
    rt::Array<int> color_order, level_order, bdtype_order;
    // First entry of segment i (the groups laid out with subdomain i); entry nb + 1 one past the
    // last entry of the list.
    rt::Array<int> num_color_level1;
    // First and last new position of the unknowns of each entry (last = first - 1 when empty).
    rt::Array<int> group_start, group_end;
    // Entries in the list.
    int count = 0;
};

// Working data of one renumbering: stencil sets, level types and border types by subdomain.
struct LevelData {
    int nb = 0;
    // Scratch stencil set: entries 1..size hold the set, the rest 0 (nb + 1).
    rt::Array<int> local_color;
    // Position range of each subdomain in the colouring order (nb).
    rt::Array<int> block_start, block_end;
    // Number of level types of subdomain i (nb + 1).
    rt::Array<int> levelidx;
    // leveltype(i, 1..levelidx(i)): the level types of i ascending, leveltype(i, 1) = 1.
    rt::Array2<int> leveltype;
    // bdtype(i, L): border types of subdomain i at level type L (0 when L is none of its types).
    rt::Array2<int> bdtype;
    // The stencil sets of the border types, nb^4 entries used as (i, L, t, 1..L).
    rt::Array<int> bdcolors;
    // Level type and border type of every unknown as the levelling found them, (L - 1) * nb + t
    // (nunk + 1, entry 0 unused; empty before the levelling): the later steps read an unknown's
    // class here instead of forming its stencil set again.
    std::vector<int> node_class;
    int class_of(int L, int t) const { return (L - 1) * nb + t; }
    int& bdcolorsall(int i, int L, int t, int m) {
        const long n = nb;
        return bdcolors(static_cast<long>(i) + n * ((L - 1) + n * ((t - 1) + n * (m - 1))));
    }

    // Allocates and clears everything for nb subdomains; an allocation failure ends the run.
    explicit LevelData(int nb);
};

// Stencil set of unknown n into local_color (own subdomain first, the others in the order they
// first appear along the row after the diagonal); colours are compared by absolute value. Returns
// the size of the set.
int levelsearch_private(int n, const rt::Array<int>& ia, const rt::Array<int>& ja,
                        const rt::Array<int>& color, LevelData& d);

// Level types and border types of every subdomain, and each unknown's class (d.node_class).
// Returns true (attempt failed, with a warning) when a subdomain has more border types of one
// level type than the working data holds.
bool w2color_leveling_private(const rt::Array<int>& ia, const rt::Array<int>& ja,
                              const rt::Array<int>& temporder, const rt::Array<int>& color, LevelData& d);

// Records the set in local_color(1..L) as a border type of (i, L) unless an equal set is there,
// and gives its border type in *type when asked. Returns true when there is no room for another
// border type.
bool update_bdtype(int i, int L, LevelData& d, int* type = nullptr);

// Checks that every unknown of every subdomain matches one of its recorded border types and that
// every border set is a pair of consecutive subdomains, which is what the two-level sweeps of the
// threaded solve can exchange. Returns true (failed, with a warning) otherwise. Reads the
// classes of the levelling; the colours are left as they are.
bool check_node_color_level_bdtype_private(const rt::Array<int>& temporder, const rt::Array<int>& color,
                                           LevelData& d);

// Which other members of border type t of (i, L) (its set in local_color(1..L)) have the same set
// as one of their own border types: matchcolor(1) = i, matchbdtype(1) = t, then the members that
// match with their type (unused entries 5000 and 0). Returns 1 all matched, 2 some, 3 none.
int bordertype(int i, int L, int t, LevelData& d, rt::Array<int>& matchcolor, rt::Array<int>& matchbdtype);

// Appends the group (c, L, t) to the list unless it is there, and moves it towards the front of
// segment i while the entry before it has a larger level type, or the same level type and a
// larger subdomain.
void update_order_private(int c, int L, int t, int i, GroupList& g);

// Builds the ordered group list from the border types. Returns true (failed, with a warning)
// when the list would exceed its nb + nb^2 entries.
bool w2level_ordering_private(LevelData& d, GroupList& g);

// Numbers the unknowns group by group into vr_data::lorder and fills group_start and group_end;
// with more than one subdomain each group's unknowns are sorted into model-number order, with one
// they keep the colouring order (within a group, the order of g.temporder). Returns true (failed,
// with a warning) when an unknown is left without a new position. Marks the placed unknowns by
// negating their colours. Reads the classes of the levelling.
bool w2node_reordering_private(rt::Array<int>& color, LevelData& d, GroupList& g);

// The whole renumbering of one attempt with nb subdomains (vr_data::numthread = nb), from the
// colouring in color, g.temporder and the ranges tid_start(c, 1) .. tid_end(c, 1). Returns true
// when a check rejected the colouring (nothing after the failing step ran). On success the
// parallelization summary and the "ILU level of fill" line are in the listing file and
// quenlo12::tid_layout_built is set. The package's analysis status is left in vr_data::ierror.
bool w2_level_order_renumber_private(rt::Array<int>& color, int nb, GroupList& g);

}  // namespace tnw
