// The kept head shifts of the control-volume pairs: one store of records per 3-D pass, opened by
// the assembly's scope, and the digest their inputs are recognised by.
#include "velmora/transport/control_volume_head_shift.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::head_shift {

namespace {

namespace vd = vr_data;

struct Store {
    std::vector<Record> records;
    int count = 0, n = 0;
};
// The porous medium's and the dual continuum's.
Store stores[2];
Store* open_store = nullptr;
void open_brick_spectra();
// Adds the m values at p: four digests over every fourth value, which do not wait on each other,
// then the four.
template <class T>
void add_all(Digest& d, const T* p, std::int64_t m) {
    Digest lane[4];
    std::int64_t k = 0;
    for (; k + 4 <= m; k += 4)
        for (int l = 0; l < 4; ++l) lane[l].add(p[k + l]);
    for (; k < m; ++k) lane[0].add(p[k]);
    for (const Digest& l : lane) {
        const std::uint64_t v = l.value();
        d.add(static_cast<int>(v));
        d.add(static_cast<int>(v >> 32));
    }
}

}  // namespace

Scope::Scope(int count, int n) {
    open_store = nullptr;
    scope_spectra_open = false;
    // Saturated bricks without cross terms or dropped pairs take the spectra, which form a shift in
    // fewer operations than its digest takes: nothing is kept.
    if (vd::cvolume && n == 8 && !vd::finite_diff && vd::saturated && !vd::kxterms &&
        !(vd::rem_neg_c && !vd::tracecontsource))
        open_brick_spectra();
    if (scope_spectra_open) return;
    if (use != Use::kept || !vd::cvolume || (n != 8 && n != 6) || vd::finite_diff || count < 1) return;
    Store& s = stores[vd::processing_3d == 3 ? 1 : 0];
    if (s.count != count || s.n != n) {
        std::vector<Record>(static_cast<std::size_t>(count)).swap(s.records);
        s.count = count;
        s.n = n;
    }
    scope_seed = 0;
    Digest d;
    for (bool b :
         {vd::saturated, vd::upstream, vd::uwharmonic, vd::rem_neg_c, vd::tracecontsource, vd::kxterms})
        d.add(b ? 1 : 0);
    d.add(vd::upwfactor);
    d.add(vd::processing_3d);
    d.add(n);
    d.add(vd::nlnj);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= vd::nlnj; ++k) d.add(vd::jloop(i, k));
    // The block's fixed reference tables of the conductances.
    if (n == 8)
        for (const rt::Array2<double>* t : {&vd::edxx, &vd::edyy, &vd::edzz, &vd::edxy, &vd::edxz, &vd::edyz})
            if (t->size(1) >= 8 && t->size(2) >= 8)
                for (int j = 1; j <= 8; ++j)
                    for (int i = 1; i <= 8; ++i) d.add((*t)(i, j));
    // The flow state every element reads: the node numbers and coordinates (by their version), the
    // heads and elevations, and with density the fluid's density and viscosity.
    d.add(static_cast<int>(vd::coordinate_version));
    d.add(static_cast<int>(vd::coordinate_version >> 32));
    if (vd::in.allocated()) add_all(d, vd::in.data(), vd::in.size());
    for (const rt::Array<double>* a : {&vd::hnew, &vd::elev, &vd::rhof, &vd::viscf}) {
        if ((a == &vd::rhof || a == &vd::viscf) && !vd::density) continue;
        d.add(a->allocated() ? static_cast<int>(a->size()) : -1);
        if (a->allocated()) add_all(d, a->data(), a->size());
    }
    scope_seed = d.value();
    open_store = &s;
}

Scope::~Scope() {
    open_store = nullptr;
    scope_spectra_open = false;
}

Record* record(int j) {
    Store* s = open_store;
    if (!s || j < 1 || j > s->count) return nullptr;
    return &s->records[static_cast<std::size_t>(j - 1)];
}

namespace {

// The elimination with the node count a constant of each form, so that its loops are laid out
// once for it.
template <int n>
bool eliminate(const double (&c)[9][9], const double (&d)[9], double scale, double (&dh)[9]) {
    double a[9][10] = {};
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) a[i][j] = (i == j ? 0.0 : -c[i][j]) + scale;
        for (int j = 1; j <= n; ++j)
            if (j != i) a[i][i] += c[i][j];
        a[i][n + 1] = d[i];
    }
    for (int col = 1; col <= n; ++col) {
        int piv = col;
        for (int r = col + 1; r <= n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
        if (std::fabs(a[piv][col]) < 1e-10 * scale) return false;
        if (piv != col)
            for (int j = 1; j <= n + 1; ++j) std::swap(a[piv][j], a[col][j]);
        for (int r = col + 1; r <= n; ++r) {
            const double q = a[r][col] / a[col][col];
            if (q == 0.0) continue;
            for (int j = col; j <= n + 1; ++j) a[r][j] -= q * a[col][j];
        }
    }
    for (int i = n; i >= 1; --i) {
        double v = a[i][n + 1];
        for (int j = i + 1; j <= n; ++j) v -= a[i][j] * dh[j];
        dh[i] = v / a[i][i];
    }
    return true;
}

// The corner of brick node k (1-based) as the bits x, y (2) and z (4).
constexpr int kCorner[9] = {0, 0, 1, 3, 2, 4, 5, 7, 6};

// The brick's pairs by the offset g of their corners (1..7): the four node pairs of each.
struct OffsetPairs {
    int pair[8][4][2] = {};
};
constexpr OffsetPairs offset_pairs() {
    OffsetPairs p;
    int count[8] = {};
    for (int i = 1; i <= 8; ++i)
        for (int j = i + 1; j <= 8; ++j) {
            const int g = kCorner[i] ^ kCorner[j];
            p.pair[g][count[g]][0] = i;
            p.pair[g][count[g]][1] = j;
            ++count[g];
        }
    return p;
}
constexpr OffsetPairs kOffsetPairs = offset_pairs();

// For each sign pattern s (1..7) the four offsets g with an odd count of bits of s & g: those the
// pattern changes sign across.
struct OddOffsets {
    int g[8][4] = {};
};
constexpr OddOffsets odd_offsets() {
    OddOffsets o;
    for (int s = 1; s < 8; ++s) {
        int count = 0;
        for (int g = 1; g < 8; ++g)
            if (std::popcount(static_cast<unsigned>(s & g)) & 1) o.g[s][count++] = g;
    }
    return o;
}
constexpr OddOffsets kOddOffsets = odd_offsets();

// The spectra of the block tables edxx, edyy and edzz, valid where each has one pair value per
// offset of the corners and each pattern one ratio of own to two-point flows over the three.
void open_brick_spectra() {
    const rt::Array2<double>* tables[3] = {&vd::edxx, &vd::edyy, &vd::edzz};
    double own[3][8] = {};
    for (int k = 0; k < 3; ++k) {
        const rt::Array2<double>& t = *tables[k];
        if (!t.allocated() || t.size(1) != 8 || t.size(2) != 8) return;
        double offset[8] = {};
        for (int g = 1; g < 8; ++g) {
            const auto& q = kOffsetPairs.pair[g];
            offset[g] = t(q[0][0], q[0][1]);
            for (int p = 1; p < 4; ++p)
                if (t(q[p][0], q[p][1]) != offset[g]) return;
        }
        for (int s = 1; s < 8; ++s) {
            const int* g = kOddOffsets.g[s];
            own[k][s] = offset[g[0]] + offset[g[1]] + offset[g[2]] + offset[g[3]];
        }
        scope_spectra.table[k] = t.column(1);
    }
    // Pattern s changes sign across the edges along the directions of its bits, each pair of them
    // -1/2 of its direction's factor; the tables of the directions not among them carry nothing.
    for (int s = 1; s < 8; ++s) {
        const int first = std::countr_zero(static_cast<unsigned>(s));
        const double ratio = own[first][s] / -0.5;
        for (int k = 0; k < 3; ++k) {
            const double expected = s & (1 << k) ? -0.5 * ratio : 0.0;
            if (!(std::fabs(own[k][s] - expected) <= 1e-14 * std::fabs(ratio))) return;
        }
        scope_spectra.gain[s] = ratio - 1.0;
    }
    scope_spectra_open = true;
}

}  // namespace

bool solve_shift_by_elimination(int n, const double (&c)[9][9], const double (&d)[9], double scale,
                                double (&dh)[9]) {
    return n == 8 ? eliminate<8>(c, d, scale, dh) : eliminate<6>(c, d, scale, dh);
}

bool solve_brick_shift(const double (&c)[9][9], const double (&d)[9], double scale, double (&dh)[9]) {
    // The conductance of each offset g (1..7), that of its first pair: every other pair of the
    // offset must have it exactly.
    double offset[8] = {};
    for (int g = 1; g < 8; ++g) {
        const auto& q = kOffsetPairs.pair[g];
        const double t = c[q[0][0]][q[0][1]];
        if (c[q[1][0]][q[1][1]] != t || c[q[2][0]][q[2][1]] != t || c[q[3][0]][q[3][1]] != t) return false;
        offset[g] = t;
    }
    // Pattern s: the sum over the offsets g of offset[g] (1 - (-1)^(bits of s & g)); the constant
    // pattern takes the rank-one term, 8 scale.
    double eigen[8];
    eigen[0] = 8.0 * scale;
    for (int s = 1; s < 8; ++s) {
        const int* g = kOddOffsets.g[s];
        eigen[s] = 2.0 * (offset[g[0]] + offset[g[1]] + offset[g[2]] + offset[g[3]]);
        if (!(eigen[s] >= 1e-6 * scale)) return false;
    }
    double v[8];
    for (int k = 1; k <= 8; ++k) v[kCorner[k]] = d[k];
    sign_transform(v);
    for (int s = 0; s < 8; ++s) v[s] /= eigen[s];
    sign_transform(v);
    for (int k = 1; k <= 8; ++k) dh[k] = 0.125 * v[kCorner[k]];
    return true;
}

bool solve_shift(int n, const double (&c)[9][9], const double (&d)[9], double scale, double (&dh)[9]) {
    if (n == 8 && solve_brick_shift(c, d, scale, dh)) return true;
    return solve_shift_by_elimination(n, c, d, scale, dh);
}

}  // namespace tnw::head_shift
