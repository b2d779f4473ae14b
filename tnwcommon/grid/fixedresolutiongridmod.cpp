// Building the background grid of footprint lists and finding the footprint that holds a map point.

#include "tnwcommon/grid/fixedresolutiongridmod.h"

#include <array>
#include <limits>

#include "rt/units.h"
#include "tnwcommon/error/error.h"

namespace tnw::fixedresolutiongridmod {

// The loop runs over the length of xs, so ys must be at least as long, and box needs four entries.
void getboundingbox(std::span<const double> xs, std::span<const double> ys, std::span<double> box) {
    box[0] = box[1] = xs[0];
    box[2] = box[3] = ys[0];
    for (std::size_t k = 1; k < xs.size(); ++k) {
        box[0] = std::min(box[0], xs[k]);
        box[1] = std::max(box[1], xs[k]);
        box[2] = std::min(box[2], ys[k]);
        box[3] = std::max(box[3], ys[k]);
    }
}

void FixedResGrid::init(int nx_, int ny_, int nelem_, int nln, const rt::Array2<int>& in,
                        const rt::Array<double>& x, const rt::Array<double>& y) {
    if (nln != 6 && nln != 8) input_error("Fixed resolution grid expects prism or block elements.");
    destroy();
    nx = std::max(nx_, 1);
    ny = std::max(ny_, 1);
    // Six nodes give a triangular footprint (3), eight a quadrilateral one (4).
    nv = nln / 2;
    nelem = nelem_;
    xnode = &x;
    ynode = &y;
    incid = &in;

    // The box starts at node 1 and is widened by every footprint node.
    xmin = xmax = x(1);
    ymin = ymax = y(1);
    // If node 1 belongs to no footprint, the box is merely larger than needed; lookups still find
    // the same elements.
    for (int e = 1; e <= nelem; ++e) {
        for (int k = 1; k <= nv; ++k) {
            const int n = in(k, e);
            xmin = std::min(xmin, x(n));
            xmax = std::max(xmax, x(n));
            ymin = std::min(ymin, y(n));
            ymax = std::max(ymax, y(n));
        }
    }
    // A box 100 wide with 4 columns gives dx = 25. Zero width gives dx = 0, which column_of maps
    // to column 0 instead of dividing by it.
    dx = (xmax - xmin) / nx;
    dy = (ymax - ymin) / ny;
    buildtable();
}

// Both passes of buildtable call this and rely on identical ranges: a wider range in the second
// would write into the next cell's list.
void FixedResGrid::cellrange(int e, int& i0, int& i1, int& j0, int& j1) const {
    std::array<double, 4> xs{}, ys{}, box{};
    for (int k = 1; k <= nv; ++k) {
        const int n = (*incid)(k, e);
        xs[k - 1] = (*xnode)(n);
        ys[k - 1] = (*ynode)(n);
    }
    // The spans stop at nv because a triangle leaves the fourth entry at 0.0, which would stretch
    // its box towards the origin.
    getboundingbox(std::span<const double>(xs.data(), nv), std::span<const double>(ys.data(), nv), box);
    // The same floor rule as the lookup: a box ending exactly on a cell boundary is entered in the
    // cell beyond it too.
    i0 = column_of(box[0]);
    // With xmin = 0, dx = 25 and 4 columns, a box from 10 to 50 covers columns 0 to 2, since 50 /
    // 25 floors to 2.
    i1 = column_of(box[1]);
    j0 = row_of(box[2]);
    j1 = row_of(box[3]);
}

void FixedResGrid::buildtable() {
    // The product is formed in 64 bits because nx * ny can exceed the int range.
    const std::int64_t ncell = static_cast<std::int64_t>(nx) * ny;
    rt::Array<int> counter;
    check_alloc(counter.allocate(ncell), "Fixed resolution grid work array");
    counter.fill(0);
    for (int e = 1; e <= nelem; ++e) {
        int i0, i1, j0, j1;
        cellrange(e, i0, i1, j0, j1);
        // First pass: count how many elements each cell will list, so that elemindex can be
        // allocated once at its exact size.
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) ++counter(static_cast<std::int64_t>(j) * nx + i + 1);
    }

    check_alloc(rowindex.allocate(ncell + 1), "Fixed resolution grid row index array");
    std::int64_t total = 0;
    rowindex(1) = 1;
    // Counts become start positions: 2, 0, 1 give rowindex 1, 3, 3, 4. An empty cell has equal
    // start and end.
    for (std::int64_t c = 1; c <= ncell; ++c) {
        total += counter(c);
        // The last rowindex entry is total + 1 and must fit an int, hence the limit one below the
        // maximum. The 64-bit total is tested before the int sum is formed.
        if (total > std::numeric_limits<int>::max() - 1)
            check_alloc(rt::iostat::no_memory, "Fixed resolution grid element index array");
        rowindex(c + 1) = rowindex(c) + counter(c);
        // From here on counter holds the next free position of each cell's list.
        counter(c) = rowindex(c);
    }

    check_alloc(elemindex.allocate(total), "Fixed resolution grid element index array");
    // Second pass: taking elements in ascending order keeps each list ascending, which findelement
    // needs to return the lowest number.
    for (int e = 1; e <= nelem; ++e) {
        int i0, i1, j0, j1;
        cellrange(e, i0, i1, j0, j1);
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                int& pos = counter(static_cast<std::int64_t>(j) * nx + i + 1);
                elemindex(pos) = e;
                ++pos;
            }
        }
    }
}

bool FixedResGrid::pointin(int e, double px, double py) const {
    const rt::Array2<int>& in = *incid;
    const rt::Array<double>& x = *xnode;
    const rt::Array<double>& y = *ynode;
    const int n1 = in(1, e), n2 = in(2, e), n3 = in(3, e);
    // Triangle (1, 2, 3) is the whole footprint of a prism and the first half of a block's.
    if (pointintri(px, py, x(n1), y(n1), x(n2), y(n2), x(n3), y(n3))) return true;
    if (nv == 4) {
        const int n4 = in(4, e);
        return pointintri(px, py, x(n1), y(n1), x(n3), y(n3), x(n4), y(n4));
    }
    return false;
}

int FixedResGrid::findelement(double px, double py) const {
    // Without this test an unbuilt grid, whose box is all zeros, would accept the point (0, 0) and
    // read unallocated lists.
    if (empty()) return 0;
    // Points on the box's boundary are inside it; a NaN coordinate is outside.
    if (!(px >= xmin && px <= xmax && py >= ymin && py <= ymax)) return 0;
    // Cells are numbered row by row from 1: with nx = 4, row 1 and column 2 give cell 7.
    const std::int64_t c = static_cast<std::int64_t>(row_of(py)) * nx + column_of(px) + 1;
    for (int k = rowindex(c); k < rowindex(c + 1); ++k) {
        // A point on an edge shared by two elements goes to the lower number, as the first hit
        // ends the search.
        const int e = elemindex(k);
        if (pointin(e, px, py)) return e;
    }
    return 0;
}

void FixedResGrid::destroy() {
    rowindex.deallocate();
    elemindex.deallocate();
    // The coordinate and incidence arrays belong to the caller, so only the pointers are dropped.
    xnode = ynode = nullptr;
    incid = nullptr;
    nx = ny = nv = nelem = 0;
    xmin = ymin = xmax = ymax = 0.0;
    dx = dy = 0.0;
}

}  // namespace tnw::fixedresolutiongridmod
