// The factor laid out for the preconditioner solve: L and U held apart, each in the order its
// sweep walks (see quenlo12::ilf .. dinvf), and the solve L U z = r on that layout.
#include "velmora/quenlo/sweep_layout.h"

#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/quenlo/huge_pages.h"
#include "velmora/quenlo/quenlo12.h"

namespace tnw::quenlo_sweep {

void build_pattern(int nblack, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
                   const rt::Array<int>& idiagf) {
    using namespace quenlo12;
    const int nfill = iaf(nblack + 1) - 1;
    int nl = 0;
    for (int k = 1; k <= nblack; ++k) nl += idiagf(k) - iaf(k);
    const int nu = nfill - nl - nblack;
    arrayhelpersmod::allocate(nblack + 1, ilf, std::nullopt, "quenlo ilf array");
    arrayhelpersmod::allocate(nblack + 1, iuf, std::nullopt, "quenlo iuf array");
    arrayhelpersmod::allocate(std::max(nl, 1), jlf, std::nullopt, "quenlo jlf array");
    arrayhelpersmod::allocate(std::max(nu, 1), juf, std::nullopt, "quenlo juf array");
    arrayhelpersmod::allocate(std::max(nl, 1), alf, std::nullopt, "quenlo alf array");
    arrayhelpersmod::allocate(std::max(nu, 1), auf, std::nullopt, "quenlo auf array");
    arrayhelpersmod::allocate(std::max(nblack, 1), dinvf, std::nullopt, "quenlo dinvf array");
    arrayhelpersmod::allocate(std::max(nblack, 1), pivf, std::nullopt, "quenlo pivf array");
    int pos = 1;
    for (int k = 1; k <= nblack; ++k) {
        ilf(k) = pos;
        for (int p = iaf(k); p < idiagf(k); ++p) jlf(pos++) = jaf(p);
    }
    ilf(nblack + 1) = pos;
    pos = 1;
    iuf(nblack + 1) = 1;
    for (int k = nblack; k >= 1; --k) {
        for (int p = idiagf(k) + 1; p < iaf(k + 1); ++p) juf(pos++) = jaf(p);
        iuf(k) = pos;
    }
    sweep_rows = nblack;
    sweep_fill = 0;
    for (const auto* a : {&ilf, &iuf, &jlf, &juf}) quenlo_pages::advise(*a);
    for (const auto* a : {&alf, &auf, &dinvf, &pivf}) quenlo_pages::advise(*a);
}

void fill_values(int nblack, const rt::Array<int>& iaf, const rt::Array<int>& idiagf,
                 const rt::Array<double>& af) {
    using namespace quenlo12;
    const int* rs = iaf.data();
    const int* dg = idiagf.data();
    const double* v = af.data() - 1;  // v[p] = af(p)
    double* l = alf.data() - 1;
    double* u = auf.data() - 1;
    double* dinv = dinvf.data();
    double* piv = pivf.data();
    int lp = 1, up = iuf(1);
    // U is filled from its end (row 1) backwards so that af is read forwards once.
    for (int k = 0; k < nblack; ++k) {
        const int beg = rs[k], d = dg[k], end = rs[k + 1];
        for (int p = beg; p < d; ++p) l[lp++] = v[p];
        piv[k] = v[d];
        dinv[k] = 1.0 / v[d];
        up -= end - d - 1;
        for (int p = d + 1, q = up; p < end; ++p) u[q++] = v[p];
    }
    sweep_fill = rs[nblack] - 1;
}

void invert_pivots(int nblack, int nfill) {
    using namespace quenlo12;
    const double* piv = pivf.data();
    double* dinv = dinvf.data();
    for (int k = 0; k < nblack; ++k) dinv[k] = 1.0 / piv[k];
    sweep_fill = nfill;
}

void row_values(int nblack, const rt::Array<int>& iaf, const rt::Array<int>& idiagf, rt::Array<double>& af) {
    using namespace quenlo12;
    const int nfill = iaf(nblack + 1) - 1;
    if (!af.allocated() || af.size() < nfill) check_alloc(af.allocate(std::max(nfill, 1)), "quenlo af array");
    for (int k = 1; k <= nblack; ++k) {
        const int d = idiagf(k);
        for (int p = iaf(k); p < d; ++p) af(p) = alf(ilf(k) + p - iaf(k));
        af(d) = pivf(k);
        for (int p = d + 1; p < iaf(k + 1); ++p) af(p) = auf(iuf(k + 1) + p - d - 1);
    }
}

void invalidate() {
    quenlo12::sweep_rows = 0;
    quenlo12::sweep_fill = 0;
}

void release() {
    using namespace quenlo12;
    invalidate();
    for (auto* a : {&ilf, &iuf, &jlf, &juf}) arrayhelpersmod::deallocate(*a);
    for (auto* a : {&alf, &auf, &dinvf, &pivf}) arrayhelpersmod::deallocate(*a);
}

bool laid_out(int nblack) {
    return quenlo12::sweep_rows == nblack && nblack > 0 && quenlo12::pivf.allocated();
}

bool ready(int nblack, int nfill) {
    return quenlo12::sweep_rows == nblack && quenlo12::sweep_fill == nfill && nblack > 0;
}

void apply(int n, const double* r, double* z) {
    using namespace quenlo12;
    const int* lr = ilf.data();  // lr[i] = ilf(i + 1)
    const int* lc = jlf.data();  // lc[p - 1] = jlf(p)
    const double* lv = alf.data();
    const int* ur = iuf.data();  // ur[i] = iuf(i + 1)
    const int* uc = juf.data();
    const double* uv = auf.data();
    const double* dinv = dinvf.data();
    const double* x = z - 1;  // x[c] = z(c)
    // Both sweeps are chains from row to row. The neighbouring row's value (column i - 1 in the
    // forward sweep, the last lower entry; column i + 1 in the backward sweep, the first upper
    // entry) is carried in a register and taken last, so that a row waits for a multiply-add
    // (and a multiply) instead of a reload. Rows that have that neighbour, nearly all, take the
    // straight path; each row's end is the next row's start.
    double zprev = 0.0;
    int beg = lr[0] - 1;
    for (int i = 0; i < n; ++i) {
        const int end = lr[i + 1] - 1;
        double s = r[i];
        if (end > beg && lc[end - 1] == i) [[likely]] {
            for (int p = beg; p < end - 1; ++p) s -= lv[p] * x[lc[p]];
            s -= lv[end - 1] * zprev;
        } else {
            for (int p = beg; p < end; ++p) s -= lv[p] * x[lc[p]];
        }
        z[i] = zprev = s;
        beg = end;
    }
    // zprev enters the backward sweep as the forward sweep left it (its last row has no upper
    // neighbour and takes it times 0), exactly as the combined rows take it.
    int end = ur[n] - 1;
    for (int i = n - 1; i >= 0; --i) {
        const int first = end;
        end = ur[i] - 1;
        const double inv = dinv[i];
        double s = z[i];
        if (first < end && uc[first] == i + 2) [[likely]] {
            for (int p = first + 1; p < end; ++p) s -= uv[p] * x[uc[p]];
            const double vn = uv[first] * inv;
            z[i] = zprev = s * inv - vn * zprev;
        } else {
            for (int p = first; p < end; ++p) s -= uv[p] * x[uc[p]];
            z[i] = zprev = s * inv - 0.0 * zprev;
        }
    }
}

}  // namespace tnw::quenlo_sweep
