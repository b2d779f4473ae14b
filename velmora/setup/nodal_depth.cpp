// Depth of every porous-medium node below the top of its vertical node column. Columns follow the
// layered numbering (nz sheets of nn / nz nodes, the last sheet on top); when the vertical axis is
// y, or the mesh has no sheets, they are found geometrically instead: the nodes within 1e-5 of each
// other across the vertical axis.
#include "velmora/setup/nodal_depth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// The coordinates nodal_depth was last formed for.
std::uint64_t depth_coordinates = 0;

// Geometric columns along the vertical axis up (y or z): every node within the tolerance of node i
// across it (in a, b), measured from the highest up among them. Each collected node is flagged so
// that its column is searched once; the nodes are searched in the order of a.
void geometric_columns(const rt::Array<double>& a, const rt::Array<double>& b, const rt::Array<double>& up) {
    const int nn = vd::nn;
    rt::Array<int> nchecked;
    check_alloc(nchecked.allocate(std::max(nn, 0)), "nchecked(nn)");
    nchecked.fill(0);
    const double tol = static_cast<double>(1.0e-5f);
    std::vector<int> order(static_cast<std::size_t>(std::max(nn, 0)));
    for (int i = 1; i <= nn; ++i) order[static_cast<std::size_t>(i - 1)] = i;
    std::sort(order.begin(), order.end(),
              [&a](int p, int q) { return a(p) < a(q) || (a(p) == a(q) && p < q); });
    std::vector<int> column;
    column.reserve(static_cast<std::size_t>(2 * std::max(vd::nz, 1)));
    for (int i = 1; i <= nn; ++i) {
        if (nchecked(i) != 0) continue;
        column.clear();
        column.push_back(i);
        double top = -1.0e30;
        // Only nodes within the tolerance in a can be within it across the axis.
        auto j = std::lower_bound(order.begin(), order.end(), a(i) - tol,
                                  [&a](int p, double v) { return a(p) < v; });
        for (; j != order.end() && a(*j) <= a(i) + tol; ++j) {
            const double db = b(i) - b(*j), da = a(i) - a(*j);
            if (std::sqrt(db * db + da * da) < tol) column.push_back(*j);
        }
        for (int n : column) top = std::max(top, up(n));
        for (int n : column) {
            nchecked(n) = 1;
            vd::nodal_depth(n) = top - up(n);
        }
    }
}

}  // namespace

void eval_nodal_depth() {
    const int nn = vd::nn;
    // Kept from call to call, but sized afresh for a mesh of another node count.
    if (!vd::nodal_depth.allocated() || vd::nodal_depth.size() != std::max(nn, 0)) {
        check_alloc(vd::nodal_depth.allocate(std::max(nn, 0)), "nodal_depth(nn)");
    }
    depth_coordinates = vd::coordinate_version;

    if (vd::yvert) {
        geometric_columns(vd::x, vd::z, vd::y);
        return;
    }
    // A mesh without sheets has no numbered columns.
    if (vd::nz < 1) {
        geometric_columns(vd::x, vd::y, vd::z);
        return;
    }
    // Sheet columns: node k of the first sheet and every node c, 2c, ... above it; the top is in
    // the last sheet.
    const int c = nn / vd::nz;
    for (int k = 1; k <= c; ++k) {
        const int top = k + (vd::nz - 1) * c;
        for (int n = k; n <= top; n += c) vd::nodal_depth(n) = vd::z(top) - vd::z(n);
    }
}

void nodal_depth_current() {
    if (!vd::nodal_depth.allocated() || vd::nodal_depth.size() != std::max(vd::nn, 0) ||
        depth_coordinates != vd::coordinate_version)
        eval_nodal_depth();
}

}  // namespace tnw
