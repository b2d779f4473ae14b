// The two kernels of every accelerator step: the incomplete-LU solve and the product with the
// reduced operator of the black equations. Single passes over the compressed rows, no
// allocation. Positions and numbers are 1-based in the arrays; the loops run on 0-based views.
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/row_products.h"

namespace tnw {

void w0lu(int n, int nja, const rt::Array<int>& iaf, const rt::Array<int>& jaf, const rt::Array<int>& idiagf,
          const rt::Array<double>& af, const double* r, double* z, int iprint) {
    const int* rs = iaf.data();     // rs[i] = iaf(i + 1): first position of row i + 1
    const int* dg = idiagf.data();  // dg[i] = idiagf(i + 1)
    const int* col = jaf.data();    // col[p - 1] = jaf(p)
    const double* v = af.data();    // v[p - 1] = af(p)
    // Both sweeps are chains from row to row. The neighbouring row's value (column i - 1 in the
    // forward sweep, the last lower entry; column i + 1 in the backward sweep, the first upper
    // entry) is carried in a register and taken last, and the pivot's reciprocal is formed off
    // the chain, so that a row waits for a multiply-add (and a multiply) instead of a reload and
    // a division.
    // The sums are the same; only their rounding may differ in the last bits.
    double zprev = 0.0;
    for (int i = 0; i < n; ++i) {
        const int beg = rs[i] - 1, end = dg[i] - 1;
        const bool near = end > beg && col[end - 1] == i;
        const int stop = near ? end - 1 : end;
        double s = r[i];
        for (int p = beg; p < stop; ++p) s -= v[p] * z[col[p] - 1];
        if (near) s -= v[stop] * zprev;
        z[i] = zprev = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        const int d = dg[i] - 1, end = rs[i + 1] - 1;
        const double inv = 1.0 / v[d];
        const bool near = d + 1 < end && col[d + 1] == i + 2;
        double s = z[i];
        for (int p = near ? d + 2 : d + 1; p < end; ++p) s -= v[p] * z[col[p] - 1];
        // The neighbour's coefficient is divided by the pivot off the chain as well.
        const double vn = near ? v[d + 1] * inv : 0.0;
        z[i] = zprev = s * inv - vn * zprev;
    }
    (void)nja;
    (void)iprint;
}

void w0matv(int neq, int nblack, int& nred, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja,
            const rt::Array<double>& a, const rt::Array<int>& iblata, const rt::Array<int>& iredta,
            const double* v, double* w, double* xfull, int iprint) {
    const int* rs = ia.data();  // rs[i] = ia(i + 1)
    const int* cj = ja.data();  // cj[p - 1] = ja(p)
    const double* av = a.data();
    nred = neq - nblack;
    if (nred == 0 && quenlo12::identity_order) {
        // Natural order without red equations: S is A itself and v is read directly.
        quenlo_rows::times(0, neq, rs, cj, av, v, w);
        return;
    }
    const int* bl = iblata.data();
    for (int k = 0; k < nblack; ++k) xfull[bl[k] - 1] = v[k];
    const int* rl = nred > 0 ? iredta.data() : nullptr;
    for (int kr = 0; kr < nred; ++kr) {
        const int i = rl[kr] - 1;
        double s = 0.0;
        const int end = rs[i + 1] - 1;
        for (int p = rs[i]; p < end; ++p) s += av[p] * xfull[cj[p] - 1];
        xfull[i] = -s / av[rs[i] - 1];
    }
    for (int k = 0; k < nblack; ++k) {
        const int i = bl[k] - 1;
        double s = 0.0;
        const int end = rs[i + 1] - 1;
        for (int p = rs[i] - 1; p < end; ++p) s += av[p] * xfull[cj[p] - 1];
        w[k] = s;
    }
    (void)nja;
    (void)iprint;
}

}  // namespace tnw
