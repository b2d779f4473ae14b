// The global sparse pattern of the run and the preconditioner of every solve: the pattern built
// once, the structure analysed once, the system scaled and factorised before every solve.
#include "velmora/solver/precondmod.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "rt/clock.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/unknown_classification.h"
#include "velmora/model/vr_data/mesh.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/parallel.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/model/vr_data/walls.h"
#include "velmora/quenlo/huge_pages.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/sweep_layout.h"
#include "velmora/solver/parallel_ordering.h"
#include "velmora/solver/threaded_factor.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw::precondmod {

namespace {

// Edge tables of the finite-difference stencil: entry k of local node a; the last entry of each
// column is the node itself. 8-node brick (nodes 1-4 one face, 5-8 the opposite face).
constexpr int ICON[4][8] = {
    {2, 1, 2, 1, 1, 2, 3, 4},
    {4, 3, 4, 3, 6, 5, 6, 5},
    {5, 6, 7, 8, 8, 7, 8, 7},
    {1, 2, 3, 4, 5, 6, 7, 8},
};
// 6-node prism (nodes 1-3 one triangle, 4-6 the other).
constexpr int ICONTP[4][6] = {
    {2, 1, 1, 1, 2, 3},
    {3, 3, 2, 5, 4, 4},
    {4, 5, 6, 6, 6, 5},
    {1, 2, 3, 4, 5, 6},
};
// 4-node quadrilateral of a 2-D domain.
constexpr int ICON2D[3][4] = {
    {2, 1, 2, 1},
    {4, 3, 4, 3},
    {1, 2, 3, 4},
};

// The unknown of porous-medium node n as seen from 3-D element e: its cut-off-wall duplicate on
// the element's side when it has one.
int pm_unknown(int n, int e) {
    using namespace vr_data;
    if (!cutoffwallpm || linkpmwallnode(n, 1) <= 0) return n;
    return linkpmwallnode(n, linkpmwallelem(e));
}

bool in_range(const rt::Array<int>& a, int i) {
    return a.allocated() && i >= a.lbound() && i <= a.ubound();
}

// Reports a positive package status as the fatal error of the run and a negative one as a
// warning line on standard output.
void report_status(int ierr) {
    std::string message;
    int e = 0;
    if (ierr > 0) {
        w1errp(ierr, 0, message, e, vr_data::ilst);
        fatalerror(rt::rtrim(message));
    }
    if (ierr < 0) w1errp(ierr, -2, message, e, vr_data::ilst);
}

// The parallel ordering with its retries: nblock subdomains first, then two fewer at a time down
// to two, until an attempt succeeds; nblock and numthread end as the count that succeeded.
void parallel_ordering() {
    using namespace vr_data;
    rt::Array<int> color;
    check_alloc(color.allocate(nunk), "color array");
    bool failed = true;
    int nb = nblock;
    ierror = 0;
    while (nb > 0) {
        block_node = nunk / nb;
        remain_node = nunk % nb;
        numthread = nb;
        allocate_attempt_layout(nb);
        GroupList groups;
        w1anly_multicolor_private(nb, color, groups, failed);
        if (!failed) break;
        nb -= 2;
    }
    if (failed)
        fatalerror(
            "Domain decomposition partitioning failed for all even numbers of subdomains between 2 and " +
            std::to_string(nblock) + ".");
    if (nb != nblock)
        warningmsg("Domain decomposition partitioning failed for " + std::to_string(nblock) +
                   " subdomains but was successful for " + std::to_string(nb) + " subdomains.");
    nblock = nb;
}

void out_of_range(int row, int col) {
    fatalerror("Sparse matrix construction failed, unknown out of range: row " + std::to_string(row) +
               ", column " + std::to_string(col) + ", number of unknowns " + std::to_string(vr_data::nunk) +
               ".");
}

bool in_unknowns(int u) {
    return u >= 1 && u <= vr_data::nunk;
}

// Appends column col to row's list after its entry last (0: the row is empty); last becomes the
// new entry.
void append_to_row(int row, int col, int& last, int& count, rt::Array<int>& head, rt::Array<int>& link,
                   rt::Array<int>& column) {
    ++count;
    if (count > vr_data::nja)
        fatalerror("Sparse matrix construction failed, NNZ exceeded: " + std::to_string(vr_data::nja));
    column(count) = col;
    link(count) = 0;
    if (last == 0) {
        head(row) = count;
    } else {
        link(last) = count;
    }
    last = count;
}

struct Lists {
    rt::Array<int> head, link, column;
    int count = 0;
    void add(int row, int col) {
        if (!in_unknowns(row) || !in_unknowns(col)) out_of_range(row, col);
        addtolist(row, col, count, head, link, column);
    }
    void both(int p, int q) {
        add(p, q);
        add(q, p);
    }
};

// The pairs of the 3-D elements, the first entries of the lists: local node a of an element
// couples to every node of the element, or to its four stencil partners (itself among them) with
// the finite-difference stencil.
template <class F>
void for_3d_partners(int a, int n, F&& f) {
    if (!vr_data::finite_diff) {
        for (int b = 1; b <= n; ++b) f(b);
    } else {
        for (int k = 0; k < 4; ++k) f(n == 8 ? ICON[k][a - 1] : ICONTP[k][a - 1]);
    }
}

// The 3-D elements' pairs into empty lists, row by row: each unknown's row takes the distinct
// columns of the elements that hold it, with no search along the row. The rows' columns are
// those that adding every pair gives (the pattern sorts each row afterwards), and a pair out of
// range is reported as the first in element order.
void add_3d_elements(Lists& L, int n) {
    using namespace vr_data;
    if (ne <= 0 || n <= 0) return;
    const auto unknown = [](int a, int e) { return pm_unknown(in(a, e), e); };
    if (n > 8 || static_cast<std::int64_t>(ne) * n > std::numeric_limits<int>::max()) {
        // Elements of more nodes than the local table holds, or more element nodes than an index
        // numbers: pair by pair along the rows.
        for (int e = 1; e <= ne; ++e)
            for (int a = 1; a <= n; ++a)
                for_3d_partners(a, n, [&](int b) { L.add(unknown(a, e), unknown(b, e)); });
        return;
    }
    // Every pair in range, checked in the order the pairs come.
    for (int e = 1; e <= ne; ++e) {
        int u[8];
        for (int a = 1; a <= n; ++a) u[a - 1] = unknown(a, e);
        for (int a = 1; a <= n; ++a)
            for_3d_partners(a, n, [&](int b) {
                if (!in_unknowns(u[a - 1]) || !in_unknowns(u[b - 1])) out_of_range(u[a - 1], u[b - 1]);
            });
    }
    // The element nodes that hold each unknown, unknown by unknown.
    std::vector<std::int64_t> first(static_cast<std::size_t>(nunk) + 2, 0);
    for (int e = 1; e <= ne; ++e)
        for (int a = 1; a <= n; ++a) ++first[static_cast<std::size_t>(unknown(a, e)) + 1];
    for (int u = 1; u <= nunk + 1; ++u)
        first[static_cast<std::size_t>(u)] += first[static_cast<std::size_t>(u) - 1];
    std::vector<std::int64_t> next(first.begin(), first.end() - 1);
    std::vector<int> holder(static_cast<std::size_t>(first[static_cast<std::size_t>(nunk) + 1]));
    for (int e = 1; e <= ne; ++e)
        for (int a = 1; a <= n; ++a)
            holder[static_cast<std::size_t>(next[static_cast<std::size_t>(unknown(a, e))]++)] =
                (e - 1) * n + (a - 1);
    std::vector<int> mark(static_cast<std::size_t>(nunk) + 1, 0);
    for (int row = 1; row <= nunk; ++row) {
        int last = 0;
        for (std::int64_t h = first[static_cast<std::size_t>(row)];
             h < first[static_cast<std::size_t>(row) + 1]; ++h) {
            const int e = holder[static_cast<std::size_t>(h)] / n + 1;
            const int a = holder[static_cast<std::size_t>(h)] % n + 1;
            for_3d_partners(a, n, [&](int b) {
                const int col = unknown(b, e);
                int& m = mark[static_cast<std::size_t>(col)];
                if (m == row) return;
                m = row;
                append_to_row(row, col, last, L.count, L.head, L.link, L.column);
            });
        }
    }
}

// The local partners b of local node a in a 2-D element of m nodes: every node without the
// finite-difference stencil, else the quadrilateral's edge neighbours or all three triangle nodes.
template <class F>
void for_2d_partners(int a, int m, F&& f) {
    if (!vr_data::finite_diff) {
        for (int b = 1; b <= m; ++b) f(b);
    } else if (m == 4) {
        for (int k = 0; k < 3; ++k) f(ICON2D[k][a - 1]);
    } else {
        for (int b = 1; b <= 3; ++b) f(b);
    }
}

void add_line_domain(Lists& L, int nseg, const rt::Array2<int>& incid, const rt::Array<int>& link,
                     bool with_olf) {
    using namespace vr_data;
    for (int e = 1; e <= nseg; ++e) {
        for (int a = 1; a <= 2; ++a) {
            const int node = incid(a, e);
            const int c = link(node);
            L.add(c, link(incid(1, e)));
            L.add(c, link(incid(2, e)));
            L.both(c, node);
            if (with_olf && overland_flow && olf_scheme == 1) {
                const int o = link_pm2olf(node);
                if (o != 0) L.both(c, o);
            }
        }
    }
}

void add_shared_line_domain(Lists& L, int nseg, const rt::Array2<int>& incid, const rt::Array<int>& link,
                            int scheme) {
    auto unknown = [&](int node) { return scheme != 0 ? link(node) : node; };
    for (int e = 1; e <= nseg; ++e) L.both(unknown(incid(1, e)), unknown(incid(2, e)));
}

}  // namespace

void addtolist(int row, int col, int& count, rt::Array<int>& head, rt::Array<int>& link,
               rt::Array<int>& column) {
    int last = 0;
    for (int e = head(row); e != 0; e = link(e)) {
        if (column(e) == col) return;
        last = e;
    }
    append_to_row(row, col, last, count, head, link, column);
}

std::int64_t most_matrix_entries() {
    using namespace vr_data;
    auto count = [](int v) { return static_cast<std::int64_t>(std::max(v, 0)); };
    // Per element: each of its nodes adds at most one pair per node of the element (fewer with the
    // finite-difference stencil), a dual partner two more (its own row and the matrix node's).
    const std::int64_t n = tetramesh ? 4 : count(nln);
    std::int64_t m = count(ne) * n * n;
    if (dual_continuum) m += count(ne) * n * (n + 2);
    if (usewallleakage) m += 2 * count(numwallnodepm);
    // 2-D elements of at most 4 nodes: their partners, the matrix node and a dual node, both ways.
    m += count(nolfe) * 4 * (4 + 2 + 2);
    m += count(nfe) * 4 * (4 + 2);
    // Line segments of 2 nodes: two partners, the matrix node and an overland node, both ways.
    m += (count(channe) + count(wellne) + count(tilene)) * 2 * (2 + 2 + 2);
    return m;
}

void setup_iaja() {
    using namespace vr_data;
    const int n = tetramesh ? 4 : nln;
    if (finite_diff && ne > 0 && n != 8 && n != 6)
        fatalerror(
            "The finite-difference stencil is defined for 8-node bricks and 6-node prisms only; elements "
            "with " +
            std::to_string(n) + " nodes cannot use it.");

    if (!ia.allocated() || ia.size() != nunk + 1 || !ja.allocated() || ja.size() != nja ||
        !iadpiv.allocated() || iadpiv.size() != nunk) {
        int st = ia.allocate(nunk + 1);
        if (st == 0) st = ja.allocate(nja);
        if (st == 0) st = iadpiv.allocate(nunk);
        check_alloc(st, "iaja arrays");
    }

    Lists L;
    {
        int st = L.head.allocate(nunk);
        if (st == 0) st = L.link.allocate(nja + 1);
        if (st == 0) st = L.column.allocate(nja);
        check_alloc(st, "symmetric factorization linked list arrays");
    }

    // 3-D elements, then their dual-continuum partners.
    add_3d_elements(L, n);
    if (dual_continuum) {
        for (int e = 1; e <= ne; ++e) {
            if (iprop_dual(e) <= 0) continue;
            for (int a = 1; a <= n; ++a) {
                const int da = link_pm2d(in(a, e));
                for_3d_partners(a, n, [&](int b) { L.add(da, link_pm2d(in(b, e))); });
                L.both(da, pm_unknown(in(a, e), e));
            }
        }
    }

    // Leakage across subsurface cut-off walls.
    if (usewallleakage) {
        for (int w = wallnodestartpm; w <= wallnodeendpm; ++w)
            L.both(w, linkwallnodepm(w - wallnodestartpm + 1));
    }

    // Overland flow with unknowns of its own.
    if (olf_scheme == 1) {
        for (int e = 1; e <= nolfe; ++e) {
            const int m = inolf(4, e) != 0 ? 4 : 3;
            auto O = [&](int x) {
                int o = link_pm2olf(inolf(x, e));
                if (olf_wall && in_range(is_wallnode, o) && is_wallnode(o) != 0)
                    o = link_olf2wall(o, wallelemid(e));
                return o;
            };
            for (int a = 1; a <= m; ++a) {
                const int oa = O(a);
                for_2d_partners(a, m, [&](int b) { L.add(oa, O(b)); });
                L.both(oa, pm_unknown(inolf(a, e), iolf_3d_elem_map(e)));
                if (dual_continuum) {
                    const int d = link_pm2d(inolf(a, e));
                    if (d != 0) L.both(oa, d);
                }
            }
        }
    }

    // Fractures.
    for (int e = 1; e <= nfe; ++e) {
        const int m = inf(4, e) != 0 ? 4 : 3;
        for (int a = 1; a <= m; ++a) {
            if (frac_scheme == 1) {
                const int fa = link_pm2frac(inf(a, e));
                for_2d_partners(a, m, [&](int b) { L.add(fa, link_pm2frac(inf(b, e))); });
                L.both(fa, inf(a, e));
            } else if (finite_diff) {
                for_2d_partners(a, m, [&](int b) { L.add(inf(a, e), inf(b, e)); });
            }
        }
    }

    // Channels, wells and tile drains with unknowns of their own.
    if (chancplscheme == 1) add_line_domain(L, channe, chanin, pmchanlink, true);
    if (wellcplscheme == 1) add_line_domain(L, wellne, wellin, pmwelllink, false);
    if (tilecplscheme == 1) add_line_domain(L, tilene, tilein, pmtilelink, false);
    // Line domains on unknowns they share: their elements couple the two unknowns they take, which
    // no 3-D element need hold (a line crossing a cut-off wall takes a wall node's own unknown on
    // both sides, the elements beyond the wall its duplicate).
    if (chancplscheme != 1) add_shared_line_domain(L, channe, chanin, pmchanlink, chancplscheme);
    if (wellcplscheme != 1) add_shared_line_domain(L, wellne, wellin, pmwelllink, wellcplscheme);
    if (tilecplscheme != 1) add_shared_line_domain(L, tilene, tilein, pmtilelink, tilecplscheme);

    // Compress the lists into the pattern.
    ia(1) = 1;
    int pos = 1;
    for (int i = 1; i <= nunk; ++i) {
        if (L.head(i) == 0)
            fatalerror("Symmetric factorization: empty row detected for unknown " + std::to_string(i) + ".");
        for (int e = L.head(i); e != 0; e = L.link(e)) ja(pos++) = L.column(e);
        ia(i + 1) = pos;
    }
    L = Lists();

    for (int i = 1; i <= nunk; ++i) {
        int* row = &ja(ia(i));
        std::sort(row, row + (ia(i + 1) - ia(i)));
        iadpiv(i) = 0;
        for (int p = ia(i); p < ia(i + 1); ++p)
            if (ja(p) == i) {
                iadpiv(i) = p;
                break;
            }
        if (iadpiv(i) == 0)
            fatalerror("Symmetric factorization: diagonal entry not found for unknown " + std::to_string(i) +
                       ".");
    }

    if (!lorder.allocated() || lorder.size() != nunk) check_alloc(lorder.allocate(nunk), "lorder array");
    lorder.fill(0);
    if (!r.allocated() || r.size() < nja) check_alloc(r.allocate(nja), "matrix value array");
    if (!gb.allocated() || gb.size() < nunk) check_alloc(gb.allocate(nunk), "right-hand side array");

    // Diagonal first in every row. The arrangement's own failure (fewer than two equations) ends
    // the run like a failed analysis instead of passing unseen.
    ierror = 0;
    w1rowf(nunk, nja, ia, ja, r, iadpiv, ierror, ilst);
    if (ierror > 0) report_status(ierror);
    // Every factorisation and iteration streams the matrix: its pages are gathered into 2 MB
    // pages once here, not by the first factorisation (which asks again at little cost).
    quenlo_pages::advise(ia, true);
    quenlo_pages::advise(ja, true);
    quenlo_pages::advise(r, true);

    // Preconditioner analysis, once per run: the parallel ordering for a level-of-fill
    // preconditioner on several subdomains, else the serial analysis.
    quenlo12::tid_layout_built = false;
    if (drtype == 0 && nblock > 1) {
        parallel_ordering();
        // The threaded solve sweeps its own copy of the factor: the serial solve's layout of it
        // would only take memory.
        if (solvertype != 1 && numthread > 1 && quenlo12::tid_layout_built) {
            quenlo_sweep::release();
            // Its records take the layout's structure with the set-up, once the ordering's work
            // arrays are gone, one after the other (each one's plain columns are held only while
            // its short form is made).
            // And the threaded factorisation its rows of each thread, on those structures.
            w1solveparallelmod::tid_factor_blocks(ia, ja);
            // The records now hold the factor's pattern for the threaded factorisation and solve:
            // its rows and columns, and the threads' copies of its row starts and model rows, from
            // which the records took theirs, would only take memory.
            if (w1solveparallelmod::tid_w1fctr_on_threads(ia, ja)) {
                for (auto* a : {&quenlo12::iaf, &quenlo12::jaf, &quenlo12::idiagf}) a->deallocate();
                for (auto* a : {&quenlo12::tid_iaf, &quenlo12::tid_idiagf, &quenlo12::tid_iblata})
                    a->deallocate();
            }
        }
    } else {
        w1anly(nunk, nja, ia, ja, redblk, level, lorder, ierror, ilst);
        // The serial factorisation and solve read the factor's pattern from its sweep layout:
        // the row form of its columns, of the matrix capacity, would only take memory.
        if (ierror <= 0 && quenlo_sweep::laid_out(quenlo12::mnblak)) quenlo12::jaf.deallocate();
    }
    report_status(ierror);
}

void iluc(bool& small) {
    using namespace vr_data;
    small = false;
    const double t0 = rt::wall_time();

    ierror = 0;
    quenlo12::small_diagonal_equation = 0;
    const bool threaded = drtype == 0 && solvertype != 1 && quenlo12::tid_layout_built && numthread > 1;
    // Row scaling on the threads is done by the factorisation's read of the matrix.
    const bool scaled_by_factor = threaded && symm == 0 && w1solveparallelmod::tid_w1fctr_scales(ia, ja);
    if (!scaled_by_factor)
        w1scal(nunk, nja, ia, ja, symm, r, gb, ierror, ilst, &symm_scale, threaded ? numthread : 1);
    // A failed scaling leaves a partly scaled system: it ends the run instead of being hidden by
    // the status of the factorisation that follows.
    if (ierror > 0) report_status(ierror);

    if (threaded) {
        // The factor of the threaded solve, on its threads.
        w1solveparallelmod::tid_w1fctr(ia, ja, r, imilu, mindia, ierror, ilst,
                                       scaled_by_factor ? &gb : nullptr);
    } else if (drtype == 0) {
        w1fctr(ia, ja, r, imilu, mindia, ierror, ilst);
    } else {
        w1anfc(nunk, nja, ia, ja, r, redblk, imilu, drtype, mindia, thresh, lorder, ierror, ilst);
    }
    if (ierror == 10) {
        small = true;
    } else {
        report_status(ierror);
    }
    wctime_iluc += rt::wall_time() - t0;
}

bool factorises_on_threads() {
    using namespace vr_data;
    return drtype == 0 && solvertype != 1 && quenlo12::tid_layout_built && numthread > 1;
}

bool rescale_for_kept_factor() {
    using namespace vr_data;
    const double t0 = rt::wall_time();
    // On the threads the factorisation scales the rows as w1scal does with symm 0, which is the
    // only symm it scales for: w1scal on the same threads gives the values iluc would.
    const bool threaded = factorises_on_threads();
    ierror = 0;
    quenlo12::small_diagonal_equation = 0;
    w1scal(nunk, nja, ia, ja, symm, r, gb, ierror, ilst, &symm_scale, threaded ? numthread : 1);
    if (ierror > 0) report_status(ierror);
    wctime_iluc += rt::wall_time() - t0;
    return true;
}

std::string small_diagonal_place() {
    using namespace vr_data;
    const int row = quenlo12::small_diagonal_equation;
    if (row < 1 || row > nunk) return "";
    static const char* const domain[] = {"",         "porous-medium", "fracture", "dual-continuum",
                                         "overland", "channel",       "well",     "tile"};
    const int id = unknowntodomainid(row);
    const int node = unknowntopmnode(row);
    std::string place =
        " Row " + std::to_string(row) + " (" + domain[id] + " node " + std::to_string(node) + ")";
    if (node >= 1 && x.allocated() && node <= x.size() && y.allocated() && node <= y.size() &&
        z.allocated() && node <= z.size()) {
        char at[96];
        std::snprintf(at, sizeof at, " at x = %.6g, y = %.6g, z = %.6g", x(node), y(node), z(node));
        place += at;
    }
    return place + ".";
}

void fatal_small_diagonal_first_step() {
    fatalerror("Fatally small diagonal in preconditioner at first timestep." + small_diagonal_place());
}

}  // namespace tnw::precondmod
