// The level-1 kernels of the system BLAS that the accelerators use, with unit strides.
#pragma once

extern "C" {
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
void dscal_(const int* n, const double* a, double* x, const int* incx);
}

namespace tnw::quenlo_blas {

inline double ddot(int n, const double* x, const double* y) {
    const int one = 1;
    return ddot_(&n, x, &one, y, &one);
}
// y := y + a x
inline void daxpy(int n, double a, const double* x, double* y) {
    const int one = 1;
    daxpy_(&n, &a, x, &one, y, &one);
}
// y := x
inline void dcopy(int n, const double* x, double* y) {
    const int one = 1;
    dcopy_(&n, x, &one, y, &one);
}
// x := a x
inline void dscal(int n, double a, double* x) {
    const int one = 1;
    dscal_(&n, &a, x, &one);
}

}  // namespace tnw::quenlo_blas
