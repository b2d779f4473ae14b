// A small global transport system for the term tests.
#include "support/transportsystem.h"

#include <algorithm>
#include <set>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"

namespace tnw::testing {

namespace vd = tnw::vr_data;

// Builds a symmetric sparsity pattern in compressed rows, diagonal first and the other columns
// ascending, and zeroes the arrays of the system. Without pairs, dense links every unknown to
// every other, and otherwise the matrix is diagonal; with pairs, dense is ignored. For 3 unknowns
// and the pair (1, 2), ia is 1, 3, 5, 6 and ja is 1, 2, 2, 1, 3.
void transport_system(int nunk, int nsptot, const std::vector<std::pair<int, int>>& pairs, bool dense) {
    vd::nunk = nunk;
    vd::nsptot = nsptot;
    vd::nspeciesmob = nsptot;
    std::vector<std::set<int>> cols(static_cast<std::size_t>(nunk) + 1);
    for (int i = 1; i <= nunk; ++i) {
        if (pairs.empty() && dense)
            for (int j = 1; j <= nunk; ++j) cols[static_cast<std::size_t>(i)].insert(j);
    }
    for (const auto& [a, b] : pairs) {
        cols[static_cast<std::size_t>(a)].insert(b);
        cols[static_cast<std::size_t>(b)].insert(a);
    }
    int nnz = 0;
    for (int i = 1; i <= nunk; ++i) {
        // The diagonal is written separately, so leaving it in the set would store it twice.
        cols[static_cast<std::size_t>(i)].erase(i);
        nnz += 1 + static_cast<int>(cols[static_cast<std::size_t>(i)].size());
    }
    vd::ia.allocate(nunk + 1);
    vd::ja.allocate(nnz);
    vd::iadpiv.allocate(nunk);
    int p = 1;
    for (int i = 1; i <= nunk; ++i) {
        vd::ia(i) = p;
        vd::iadpiv(i) = p;
        vd::ja(p++) = i;  // diagonal first
        for (int j : cols[static_cast<std::size_t>(i)]) vd::ja(p++) = j;
    }
    // The closing entry gives the last row its end, which residual relies on.
    vd::ia(nunk + 1) = p;
    vd::r.allocate(nnz);
    vd::r.fill(0.0);
    vd::gb.allocate(nunk);
    vd::gb.fill(0.0);
    for (auto* a : {&vd::cnew, &vd::cold}) {
        a->allocate(static_cast<std::int64_t>(nunk) * std::max(nsptot, 1));
        a->fill(0.0);
    }
    for (auto* a : {&vd::hnew, &vd::hold}) {
        a->allocate(nunk);
        a->fill(0.0);
    }
    vd::nodtyp_t.allocate(nunk);
    vd::nodtyp_t.fill(0);
    vd::bdlinktype.allocate(nunk);
    vd::bdlinktype.fill(0);
    vd::type3.allocate(nunk);
    vd::type3.fill(0);
    vd::ic.allocate(nunk);
    vd::ic.fill(0);
    vd::transbcflux.allocate(nunk, std::max(nsptot, 1));
    vd::transbcflux.fill(0.0);
    vd::twc = 1.0;
    vd::delta = 1.0;
}

double entry_value(int i, int j) {
    const int x = precondmod::getmatrixindex(i, j);
    return x > 0 ? vd::r(x) : 0.0;
}

// Species lie in blocks of nunk: with 3 unknowns, species 2 at unknown 1 is entry 4.
double& conc(int s, int u) {
    return vd::cnew(static_cast<std::int64_t>(s - 1) * vd::nunk + u);
}
double& conc_old(int s, int u) {
    return vd::cold(static_cast<std::int64_t>(s - 1) * vd::nunk + u);
}

// There is one matrix and one right-hand side, so the result is meaningful only while they hold
// the equations of species s.
double residual(int i, int s) {
    double sum = 0.0;
    for (int p = vd::ia(i); p < vd::ia(i + 1); ++p) sum += vd::r(p) * conc(s, vd::ja(p));
    return sum - vd::gb(i);
}

}  // namespace tnw::testing
