// Colouring of the unknowns for the parallel ordering: nb subdomains, one per thread, each of whole
// node columns (or grid lines) with their domain partners.
#include "velmora/solver/coloring.h"

#include <algorithm>
#include <span>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

constexpr int uncoloured = -100;

// The running state of a sweep: current colour c, next position p, colour counter n.
struct Sweep {
    rt::Array<int>& temporder;
    rt::Array<int>& color;
    rt::Array2<int>& tid_start;
    rt::Array2<int>& tid_end;
    int nunk, nb, block_node;
    int c = 1, p = 1, n = 1;

    void add(int u) { add_to_clist(u, c, temporder, color, p, n); }

    // An unknown starts a column only outside the range of the cut-off-wall duplicates (which
    // enter through their porous-medium node) and while it is uncoloured.
    bool qualifies(int u) const {
        if (u < 1 || u > nunk) return false;
        if (u >= vr_data::wallnodestartpm && u <= vr_data::wallnodeendpm) return false;
        return color(u) < 0;
    }

    // Colours u with its cut-off-wall duplicates and its partners in the other domains.
    void member(int u) {
        using namespace vr_data;
        if (ispmwallnode(u)) {
            for (int w = 1; w <= wallelemidmaxpm; ++w) {
                const int d = getpmwallunknown(u, w);
                if (d > 0) add(d);
            }
        } else {
            add(u);
        }
        if (dual_continuum && link_pm2d(u) != 0) add(link_pm2d(u));
        if (fractures && frac_scheme == 1 && link_pm2frac(u) != 0) add(link_pm2frac(u));
        if (overland_flow && olf_scheme == 1 && link_pm2olf(u) != 0) {
            const int o = link_pm2olf(u);
            add(o);
            if (olf_wall && is_wallnode(o) != 0)
                for (int w = 2; w <= wallelemidmax; ++w)
                    if (link_olf2wall(o, w) > 0) add(link_olf2wall(o, w));
        }
        if (channelsexist && chancplscheme == 1 && pmchanlink(u) != 0) add(pmchanlink(u));
        if (wellsexist && wellcplscheme == 1 && pmwelllink(u) != 0) add(pmwelllink(u));
        if (tilesexist && tilecplscheme == 1 && pmtilelink(u) != 0) add(pmtilelink(u));
    }

    // Colours u and, when it heads a column (extend), the uncoloured unknowns u + step,
    // u + 2 step, ... below it (count members in all).
    void column(int u, bool extend, int count, int step) {
        member(u);
        if (!extend) return;
        for (int k = 2; k <= count; ++k) {
            const long v = u + static_cast<long>(k - 1) * step;
            if (v > nunk) break;
            if (qualifies(static_cast<int>(v))) member(static_cast<int>(v));
        }
    }

    // Closes the current colour once it holds block_node unknowns; the last colour takes the rest.
    void close() {
        if (n >= block_node && p != nunk && c < nb) {
            tid_end(c, 1) = p - 1;
            tid_start(c + 1, 1) = p;
            ++c;
            n = 1;
        } else if (p == nunk + 1) {
            tid_end(c, 1) = p - 1;
        }
    }

    // Warns and reports failure at the first unknown left uncoloured.
    void check(const char* routine, bool& failed) const {
        for (int u = 1; u <= nunk; ++u)
            if (color(u) < 0) {
                warningmsg(std::string(routine) +
                           "::Domain decomposition partitioning failed to color all unknowns, subdomains=" +
                           std::to_string(nb) + ".");
                failed = true;
                return;
            }
    }
};

[[noreturn]] void color_file_error(const std::string& file, const std::string& what) {
    fatalerror("Error reading color input file: " + rt::rtrim(file) + "\n" + what);
}

}  // namespace

void add_to_clist(int u, int c, rt::Array<int>& temporder, rt::Array<int>& color, int& p, int& n) {
    ++n;
    temporder(p) = u;
    color(u) = c;
    ++p;
}

void read_color_input(int nunk, int nn, int nz, int nb, const std::string& file, rt::Array<int>& color,
                      rt::Array<int>& temporder, rt::Array2<int>& tid_start, rt::Array2<int>& tid_end) {
    const std::string name = rt::rtrim(file);
    // Opened as an existing file: a missing name stops the run instead of creating an empty file.
    const int unit = newfileunitmod::getunit();
    if (rt::open(unit, name, {.status = rt::OpenStatus::old, .action = rt::Action::read}) != 0) {
        newfileunitmod::freeunit(unit);
        color_file_error(name, "The file cannot be opened.");
    }
    const int npl = nn / nz;
    const int layers = nunk / npl;
    for (int u = 1; u <= nunk; ++u) color(u) = uncoloured;
    for (int k = 1; k <= npl; ++k) {
        int v = 0;
        const int st = rt::read_list(unit, v);
        if (st != 0) {
            rt::close(unit);
            newfileunitmod::freeunit(unit);
            color_file_error(name, st == rt::iostat::end_of_file
                                       ? "The file ends after " + std::to_string(k - 1) + " of " +
                                             std::to_string(npl) + " values."
                                       : "Value " + std::to_string(k) + " is not an integer.");
        }
        if (v == 0) v = nb;
        color(k) = v;
        if (v < 1 || v > nb) {
            rt::close(unit);
            newfileunitmod::freeunit(unit);
            color_file_error(
                name, "Color input out of range at " + std::to_string(k) + " = " + std::to_string(v - 1));
        }
    }
    rt::close(unit);
    newfileunitmod::freeunit(unit);
    // Unknowns past the last whole layer get no colour from the file; the levelling needs one for
    // every unknown.
    if (layers * npl < nunk)
        color_file_error(name, "The file colours " + std::to_string(layers * npl) + " of " +
                                   std::to_string(nunk) + " unknowns (" + std::to_string(npl) +
                                   " per layer).");
    int p = 1;
    for (int c = 1; c <= nb; ++c) {
        tid_start(c, 1) = p;
        for (int k = 1; k <= npl; ++k) {
            if (color(k) != c) continue;
            temporder(p++) = k;
            for (int l = 1; l < layers; ++l) {
                const int u = k + l * npl;
                color(u) = c;
                temporder(p++) = u;
            }
        }
        tid_end(c, 1) = p - 1;
    }
}

void w2prismel_coloring(int nunk, const rt::Array<int>& ia, const rt::Array<int>& ja, int nn, int nz,
                        const rt::Array<double>& x, const rt::Array<double>& y, int nb, int block_node,
                        rt::Array<int>& temporder, rt::Array<int>& color, rt::Array2<int>& tid_start,
                        rt::Array2<int>& tid_end, bool& failed) {
    const int npl = nn / nz;
    rt::Array<double> xl, yl;
    rt::Array<int> order;
    {
        int st = xl.allocate(npl);
        if (st == 0) st = yl.allocate(npl);
        if (st == 0) st = order.allocate(npl);
        check_alloc(st, "Node coloring work arrays");
    }
    for (int k = 1; k <= npl; ++k) {
        xl(k) = x(k);
        yl(k) = y(k);
    }
    const auto [xmin, xmax] = std::minmax_element(xl.begin(), xl.end());
    const auto [ymin, ymax] = std::minmax_element(yl.begin(), yl.end());
    const bool by_x = npl == 0 || *xmax - *xmin >= *ymax - *ymin;
    const rt::Array<double>& key = by_x ? xl : yl;
    utilsmod::quicksortr8index(npl, std::span<const double>(key.data(), static_cast<std::size_t>(npl)),
                               std::span<std::int32_t>(order.data(), static_cast<std::size_t>(npl)));

    for (int u = 1; u <= nunk; ++u) color(u) = uncoloured;
    tid_start(1, 1) = 1;
    Sweep s{temporder, color, tid_start, tid_end, nunk, nb, block_node};
    for (int i = 1; i <= npl; ++i) {
        const int k = order(i);
        for (int q = ia(k); q < ia(k + 1); ++q) {
            const int j = ja(q);
            if (!s.qualifies(j)) continue;
            // Only a first-layer node heads a column: with the layer-by-layer numbering every
            // other neighbour is coloured by then, and for any other numbering the column
            // indices would not be the node's column.
            s.column(j, j <= npl, nz, npl);
            s.close();
        }
    }
    s.check("w2PRISMEL_coloring", failed);
}

void w2blockel_coloring(int nunk, const rt::Array<int>& ia, const rt::Array<int>& ja, int nb, int block_node,
                        int nx, int ny, int nz, rt::Array<int>& color, rt::Array2<int>& tid_start,
                        rt::Array2<int>& tid_end, rt::Array<int>& temporder, bool& failed) {
    const int count[4] = {0, nx, ny, nz};
    const int step[4] = {0, 1, nx, nx * ny};
    auto longest = [&](int d) {
        for (int e = 1; e <= 3; ++e)
            if (count[d] < count[e]) return false;
        return true;
    };
    auto shortest = [&](int d) {
        for (int e = 1; e <= 3; ++e)
            if (count[d] > count[e]) return false;
        return true;
    };
    int outer = 1;
    for (int d = 1; d <= 3; ++d)
        if (longest(d)) {
            outer = d;
            break;
        }
    int line = 3;
    for (int d = 3; d >= 1; --d)
        if (d != outer && shortest(d)) {
            line = d;
            break;
        }
    const int middle = 6 - outer - line;
    const int nn = nx * ny * nz;

    for (int u = 1; u <= nunk; ++u) color(u) = uncoloured;
    Sweep s{temporder, color, tid_start, tid_end, nunk, nb, block_node};
    for (int l = 1; l <= count[outer]; ++l)
        for (int m = 1; m <= count[middle]; ++m) {
            const int n0 = 1 + (l - 1) * step[outer] + (m - 1) * step[middle];
            if (n0 > nunk) continue;
            for (int q = ia(n0); q < ia(n0 + 1); ++q) {
                const int j = ja(q);
                if (!s.qualifies(j)) continue;
                // A grid line is headed by its node at index 1 along the line direction.
                const bool head = j <= nn && ((j - 1) / step[line]) % count[line] == 0;
                s.column(j, head, count[line], step[line]);
            }
            s.close();
        }
    tid_start(1, 1) = 1;
    s.check("w2BLOCKEL_coloring", failed);
}

void write_color(const rt::Array<int>& color, const std::string& file) {
    using namespace vr_data;
    itmp = newfileunitmod::getunit();
    checkfileopen(rt::open(itmp, rt::rtrim(file), {.status = rt::OpenStatus::unknown}), rt::rtrim(file));
    rt::write_line(itmp, "Title = COLOR ONLY");
    rt::write_line(itmp, "VARIABLES = \"X\", \"Y\", \"Z\", \"Color\"");
    rt::write_line(itmp,
                   rt::fmt("(a,1x,i0,1x,a,1x,i0,1x,a)", "ZONE F=FEPOINT, N=", nn, ", E=", ne, ", ET=BRICK"));
    static const rt::Format node_format("(3e20.8,i8)");
    for (int i = 1; i <= nn; ++i) rt::write_line(itmp, rt::fmt(node_format, x(i), y(i), z(i), color(i)));
    static const rt::Format element_format("(8(1x,i0,1x))");
    for (int e = 1; e <= ne; ++e) {
        if (blockel) {
            rt::write_line(itmp, rt::fmt(element_format, in(1, e), in(2, e), in(3, e), in(4, e), in(5, e),
                                         in(6, e), in(7, e), in(8, e)));
        } else {
            rt::write_line(itmp, rt::fmt(element_format, in(1, e), in(2, e), in(3, e), in(3, e), in(4, e),
                                         in(5, e), in(6, e), in(6, e)));
        }
    }
    rt::close(itmp);
    newfileunitmod::freeunit(itmp);
    normalexitstop("Writing coloring to file and terminating...");
}

}  // namespace tnw
