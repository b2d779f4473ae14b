// Unit-element matrices of the 8-node block and the unit square, filled once at set-up for the
// finite-difference and finite-element modes, with the vertical node signs.
#include "velmora/flow/block_influence_coefficients.h"

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

using T4 = double[4][4];

// Finite-element base tables, row by row.
constexpr T4 kAax = {{2, -2, -1, 1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {1, -1, -2, 2}};
constexpr T4 kAay = {{2, 1, -1, -2}, {1, 2, -2, -1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}};
constexpr T4 kAaxy = {{1, 0, -1, 0}, {0, -1, 0, 1}, {-1, 0, 1, 0}, {0, 1, 0, -1}};
constexpr T4 kAayz = {{2, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, -2, -1}, {0, 0, -1, -2}};
constexpr T4 kAazx = {{2, 0, 0, 1}, {0, -2, -1, 0}, {0, -1, -2, 0}, {1, 0, 0, 2}};
constexpr T4 kAayzh = {{0, 0, -1, -2}, {0, 0, -2, -1}, {1, 2, 0, 0}, {2, 1, 0, 0}};
constexpr T4 kAazxh = {{0, -2, -1, 0}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, -1, -2, 0}};
constexpr T4 kCmi = {{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}};
// Finite-difference base tables.
constexpr T4 kFdAax = {{0.5, -0.5, 0, 0}, {-0.5, 0.5, 0, 0}, {0, 0, 0.5, -0.5}, {0, 0, -0.5, 0.5}};
constexpr T4 kFdAay = {{0.5, 0, 0, -0.5}, {0, 0.5, -0.5, 0}, {0, -0.5, 0.5, 0}, {-0.5, 0, 0, 0.5}};
constexpr T4 kId = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr T4 kZero = {};

void alloc8(rt::Array2<double>& a, const char* label) {
    check_alloc(a.allocate(8, 8), label);
}

void alloc_all() {
    alloc8(vd::edxx, "coeff: edxx");
    alloc8(vd::edyy, "coeff: edyy");
    alloc8(vd::edzz, "coeff: edzz");
    alloc8(vd::edxy, "coeff: edxy");
    alloc8(vd::edyz, "coeff: edyz");
    alloc8(vd::edxz, "coeff: edxz");
    alloc8(vd::eb, "coeff: eb");
    alloc8(vd::ec, "coeff: ec");
    check_alloc(vd::edll.allocate(4, 4), "coeff: edll");
    check_alloc(vd::edtt.allocate(4, 4), "coeff: edtt");
    check_alloc(vd::edlt.allocate(4, 4), "coeff: edlt");
    check_alloc(vd::fdens.allocate(8), "coeff: fdens");
}

// a = [[fp P, fq Q], [fr R, fs S]] with each block scaled; `rt` transposes R.
void blocks(rt::Array2<double>& a, const T4& p, double fp, const T4& q, double fq, const T4& r, double fr,
            bool rt, const T4& s, double fs) {
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            a(k + 1, l + 1) = fp * p[k][l];
            a(k + 1, l + 5) = fq * q[k][l];
            a(k + 5, l + 1) = fr * (rt ? r[l][k] : r[k][l]);
            a(k + 5, l + 5) = fs * s[k][l];
        }
}

void four(rt::Array2<double>& a, const T4& t, double f) {
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) a(k + 1, l + 1) = f * t[k][l];
}

// Bottom nodes point down, top nodes up; on prism meshes node 4 is already a top node.
void set_fdens() {
    for (int k = 1; k <= 8; ++k) vd::fdens(k) = k <= 4 ? -1.0 : 1.0;
    if (vd::nln == 6) vd::fdens(4) = 1.0;
}

}  // namespace

void coeffe() {
    alloc_all();
    // Scaled base tables: X = AAX / 6, Y = AAY / 6, XY = AAXY / 2, YZ, ZX, YZH, ZXH = / 3, C = CMI / 9.
    const double x = 1.0 / 6.0, xy = 0.5, yz = 1.0 / 3.0, c = 1.0 / 9.0;
    blocks(vd::edxx, kAax, 2.0 / 3.0 * x, kAax, x / 3.0, kAax, x / 3.0, false, kAax, 2.0 / 3.0 * x);
    blocks(vd::edyy, kAay, 2.0 / 3.0 * x, kAay, x / 3.0, kAay, x / 3.0, false, kAay, 2.0 / 3.0 * x);
    blocks(vd::edxy, kAaxy, 2.0 / 3.0 * xy, kAaxy, xy / 3.0, kAaxy, xy / 3.0, false, kAaxy, 2.0 / 3.0 * xy);
    blocks(vd::eb, kCmi, 2.0 / 3.0 * c, kCmi, c / 3.0, kCmi, c / 3.0, false, kCmi, 2.0 / 3.0 * c);
    blocks(vd::edzz, kCmi, c / 2.0, kCmi, -c / 2.0, kCmi, -c / 2.0, false, kCmi, c / 2.0);
    blocks(vd::edyz, kAayz, yz / 2.0, kAayzh, yz / 2.0, kAayzh, yz / 2.0, true, kAayz, -yz / 2.0);
    blocks(vd::edxz, kAazx, yz / 2.0, kAazxh, yz / 2.0, kAazxh, yz / 2.0, true, kAazx, -yz / 2.0);
    four(vd::ec, kCmi, c);
    four(vd::edll, kAax, x);
    four(vd::edtt, kAay, x);
    four(vd::edlt, kAaxy, xy);
    set_fdens();
}

void coeffd() {
    alloc_all();
    blocks(vd::edxx, kFdAax, 1.0, kZero, 0.0, kZero, 0.0, false, kFdAax, 1.0);
    blocks(vd::edyy, kFdAay, 1.0, kZero, 0.0, kZero, 0.0, false, kFdAay, 1.0);
    blocks(vd::edzz, kId, 0.5, kId, -0.5, kId, -0.5, false, kId, 0.5);
    blocks(vd::eb, kId, 1.0, kZero, 0.0, kZero, 0.0, false, kId, 1.0);
    four(vd::ec, kId, 1.0);
    four(vd::edll, kFdAax, 1.0);
    four(vd::edtt, kFdAay, 1.0);
    set_fdens();
}

}  // namespace tnw
