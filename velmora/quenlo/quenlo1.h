// The serial solver package of the global sparse system A x = b: row arrangement and scaling,
// red-black reduction, incomplete-LU analysis and factorisation (level of fill or drop
// tolerance) and five preconditioned Krylov accelerators on the reduced black system.
//
// Matrices are in compressed-row form with 1-based rows: row i holds positions ia(i) ..
// ia(i+1)-1 of ja (columns) and a (values); after w1rowf every row starts with its diagonal.
// Every entry reports through ierr (0 success, positive error, negative warning; texts from
// w1errp) and writes its diagnostic lines to the output unit iunit. The package keeps its state
// in quenlo12 (one instance, not re-entrant).
//
// Calling order: once w1rowf, once a level-of-fill analysis (w1anly or w0anfc); for every solve
// w1scal, then w1fctr (drtype 0) or w1anfc (drtype 1..8), then w1solv.
#pragma once

#include <span>
#include <string>

#include "rt/array.h"

namespace tnw {

// Initialisation check of every entry: 0 in this system.
int w0ichk();
// Hook called with every error code set by the package; does nothing.
void w0errp(int ierr, int iunit);

// Error text of code (80 characters) and its output: selector -2 one line on standard output,
// -1 on unit, > 0 on unit number selector, 0 message := tag, blank, text. A selector above 99 or
// a code outside -4..17 gives ierr 8 and leaves message unchanged.
void w1errp(int code, int selector, std::string& message, int& ierr, int unit);

// Puts the diagonal first in every row (one exchange with the first entry) and stores its
// position in idiag.
void w1rowf(int neq, int nja, const rt::Array<int>& ia, rt::Array<int>& ja, rt::Array<double>& a,
            rt::Array<int>& idiag, int& ierr, int iunit);
// Scales a and b in place: symm < 0 nothing, 0 each row by its diagonal, 1 D A D and D b with
// D the square roots of the row factors. The solution of the scaled system is y, with x = D y:
// with symm 1 the factors D are stored in scale when it is given, for the caller to scale back.
// nthreads > 1 scales the rows on that many threads, to the same values.
void w1scal(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int symm,
            rt::Array<double>& a, rt::Array<double>& b, int& ierr, int iunit,
            rt::Array<double>* scale = nullptr, int nthreads = 1);
// The factor by which row scaling multiplies a row whose diagonal is d (eps: d1mach(1)).
inline double row_scale_factor(double d, double eps) {
    return d >= 0.0 ? 1.0 / (d + eps) : 1.0 / (d - eps);
}
// Checks the structure of a pattern and, when iord(1) >= 1, an ordering vector.
void w1chek(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<int>& iord,
            int& ierr, int iunit);

// Level-of-fill analysis, once per run.
void w1anly(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int redblk, int level,
            const rt::Array<int>& lorder, int& ierr, int iunit);
// Drop-tolerance analysis and factorisation together, every solve (drtype 1..8).
void w1anfc(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            int redblk, int imilu, int drtype, double mindia, double thresh, const rt::Array<int>& lorder,
            int& ierr, int iunit);
// Parameter checks, red-black split and factor pattern (drtype 0) or drop-tolerance factors
// (drtype > 0). a is read only for drtype > 0 and may be null otherwise. lorder(1) != 0 gives
// the order in which the equations are visited.
void w0anfc(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>* a,
            int redblk, int level, int imilu, int drtype, double mindia, double thresh,
            const rt::Array<int>& lorder, int& ierr, int iunit);
// Red-black split: iatorb(i) black index (> 0) or minus the red index; blist holds the black
// equations from the front and the red ones from the back.
void w0rbpt(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int redblk,
            const rt::Array<int>& lorder, int& nred, int& nblack, rt::Array<int>& iatorb,
            rt::Array<int>& blist, int& ierr, int iunit);
// Level-of-fill pattern of the factors of the black system.
void w0leva(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, int level, int nblack,
            const rt::Array<int>& iatorb, const rt::Array<int>& iblata, int& nfill, rt::Array<int>& iaf,
            rt::Array<int>& jaf, rt::Array<int>& idiagf, int& ierr, int iunit);
// Shell sort of list[0 .. n-1] into increasing order.
void w0shel(int n, int* list, int iunit);
// Drop-tolerance incomplete factorisation of the black system, row by row.
void w0drop(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            int nblack, int nred, int imilu, int drtype, double thresh, double mindia,
            const rt::Array<int>& iatorb, const rt::Array<int>& iblata, int& nfill, rt::Array<int>& iaf,
            rt::Array<int>& jaf, rt::Array<int>& idiagf, rt::Array<double>& af, int& ierr, int iunit);

// Numeric factorisation on the analysed level-of-fill pattern, every solve.
void w1fctr(const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a, int imilu,
            double mindia, int& ierr, int iunit);
void w0nfac(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            int nblack, int nfill, const rt::Array<int>& iaf, const rt::Array<int>& jaf,
            const rt::Array<int>& idiagf, const rt::Array<int>& iatorb, const rt::Array<int>& iblata,
            int imilu, double mindia, rt::Array<double>& af, int& ierr, int iunit);
// The parts of w1fctr around the numeric factorisation, for a caller that factorises the rows
// itself: the checks of the stage and the parameters (false with ierr set when they fail), and
// the bookkeeping once every row is done. A caller whose factor no serial solve uses passes
// sweep_values false: the sweep layout of the serial solve is then marked stale instead of
// filled.
bool w1fctr_begin(int imilu, double mindia, int& ierr, int iunit);
void w1fctr_end(bool sweep_values = true);
// Allocates the row form of the factor's values (quenlo12::af) when it is not held: w1fctr
// writes the factor into the serial solve's sweep layout alone where that layout is laid out,
// and the row form only for the threaded solve.
void ensure_row_values();

// Solve entry: parameter checks and the accelerated iteration on the reduced black system.
// itmax returns the iterations done, x the solution (in: the initial guess). status as in
// quenlo12::solverstatusmessage. A positive ierr (malformed row, GMRES breakdown) is returned
// with converged false after its text has been written; it is the caller's to act on.
void w1solv(const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            const rt::Array<double>& b, int iaccel, int north, int& itmax, int ischek, double rstall,
            double rtoler, double tol, double rgmres, bool checkinit, double resdivtol, std::span<double> x,
            int& ierr, int iprint, bool& converged, int& status, int iunit);

// Preconditioner solve L U z = r with the factors (z[0..n-1] for rows 1..n; z may not alias r).
void w0lu(int n, int nja, const rt::Array<int>& iaf, const rt::Array<int>& jaf, const rt::Array<int>& idiagf,
          const rt::Array<double>& af, const double* r, double* z, int iprint);
// Reduced product w = S v on the black numbering (v, w of nblack entries), with xfull (neq
// entries, the solution array) as scratch; nred returns neq - nblack.
void w0matv(int neq, int nblack, int& nred, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja,
            const rt::Array<double>& a, const rt::Array<int>& iblata, const rt::Array<int>& iredta,
            const double* v, double* w, double* xfull, int iprint);

}  // namespace tnw
