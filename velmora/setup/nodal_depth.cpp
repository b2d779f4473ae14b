// Depth of every porous-medium node below the top of its vertical node column. Columns follow the
// layered numbering (nz sheets of nn / nz nodes, the last sheet on top); when the vertical axis is
// y they are found geometrically instead: the nodes within 1e-5 of each other in x and z.
#include "velmora/setup/nodal_depth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

void eval_nodal_depth() {
    const int nn = vd::nn;
    // Kept from call to call, but sized afresh for a mesh of another node count.
    if (!vd::nodal_depth.allocated() || vd::nodal_depth.size() != std::max(nn, 0)) {
        check_alloc(vd::nodal_depth.allocate(std::max(nn, 0)), "nodal_depth(nn)");
    }

    // Sheet columns: node k of the first sheet and every node c, 2c, ... above it; the top is in
    // the last sheet.
    if (vd::nz >= 1) {
        const int c = nn / vd::nz;
        for (int k = 1; k <= c; ++k) {
            const int top = k + (vd::nz - 1) * c;
            for (int n = k; n <= top; n += c) vd::nodal_depth(n) = vd::z(top) - vd::z(n);
        }
    }

    if (!vd::yvert) return;

    // Geometric columns: every node within the tolerance of node i in the x-z plane, measured from
    // the highest y among them. Each collected node is flagged so that its column is searched once.
    rt::Array<int> nchecked;
    check_alloc(nchecked.allocate(std::max(nn, 0)), "nchecked(nn)");
    nchecked.fill(0);
    const double tol = static_cast<double>(1.0e-5f);
    std::vector<int> column;
    column.reserve(static_cast<std::size_t>(2 * std::max(vd::nz, 1)));
    for (int i = 1; i <= nn; ++i) {
        if (nchecked(i) != 0) continue;
        column.clear();
        column.push_back(i);
        double top = -1.0e30;
        for (int j = 1; j <= nn; ++j) {
            const double dz = vd::z(i) - vd::z(j), dx = vd::x(i) - vd::x(j);
            if (std::sqrt(dz * dz + dx * dx) < tol) column.push_back(j);
        }
        for (int n : column) top = std::max(top, vd::y(n));
        for (int n : column) {
            nchecked(n) = 1;
            vd::nodal_depth(n) = top - vd::y(n);
        }
    }
}

}  // namespace tnw
