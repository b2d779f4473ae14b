// Element library of the travel-time analysis: linear shape functions of the six element kinds,
// the Gauss rules that go with them, interpolation and local-to-global mapping of a point, and
// the sizing of the shared element work arrays.
#pragma once

#include <span>

namespace tnw::element_lib {

// Linear interpolation factor (1 + x) / 2.
inline double linf(double x) {
    return 0.5 * (1.0 + x);
}

// Shape routines. ip is the 1-based position of the point's first coordinate in abss; shap gets
// one value per node; dadl (nodes x local directions, column-major) gets the local derivatives
// and is left untouched when null.
void br8shp(int ip, const double* abss, double* shap, double* dadl = nullptr);
void pr6shp(int ip, const double* abss, double* shap, double* dadl = nullptr);
void tet4shp(int ip, const double* abss, double* shap, double* dadl = nullptr);
void quad4shp(int ip, const double* abss, double* shap, double* dadl = nullptr);
void tria3shp_unit(int ip, const double* abss, double* shap, double* dadl = nullptr);
void tria3shp_areal(int ip, const double* abss, double* shap, double* dadl = nullptr);
void pipe2shp(int ip, const double* abss, double* shap, double* dadl = nullptr);

// Gauss rules: n points of d local coordinates each; point p occupies abss[(p-1)*d .. p*d-1].
// wght gets one weight per point and is left untouched when null.
void gpwpipe3(int& n, int& d, double* abss, double* wght = nullptr);
void gpwquad4(int& n, int& d, double* abss, double* wght = nullptr);
void gpwquad9(int& n, int& d, double* abss, double* wght = nullptr);
void gpwquad25(int& n, int& d, double* abss, double* wght = nullptr);
void gpwquad49(int& n, int& d, double* abss, double* wght = nullptr);
void gpwtria3(int& n, int& d, double* abss, double* wght = nullptr);
void gpwtria7(int& n, int& d, double* abss, double* wght = nullptr);
void gpwbrick8(int& n, int& d, double* abss, double* wght = nullptr);
void gpwbrick27(int& n, int& d, double* abss, double* wght = nullptr);
void gpwtprism21(int& n, int& d, double* abss, double* wght = nullptr);
void gpwtet1(int& n, int& d, double* abss, double* wght = nullptr);
void gpwtet4(int& n, int& d, double* abss, double* wght = nullptr);
void gpwtet15(int& n, int& d, double* abss, double* wght = nullptr);

// Value at a point of the quantity with the given nodal values: sum of values(i) * shap(i).
double fe_interp(std::span<const double> values, std::span<const double> shap);
// Global point of the given shape values: x(r) = sum over the m nodes of xe(r, k) * shap(k) for
// r = 1..n; xe is rows x m, column-major.
void xloc2glo(double* x, int n, const double* xe, int rows, std::span<const double> shap);

// The rule a caller uses for an element of local dimension dim with m nodes at precision prec,
// with the matching shape routine; a rule of 0 points when none applies.
using RuleFn = void (*)(int&, int&, double*, double*);
using ShapeFn = void (*)(int, const double*, double*, double*);
struct ElementRule {
    RuleFn rule = nullptr;
    ShapeFn shape = nullptr;
    int points = 0;
    int abscissas = 0;
};
ElementRule element_rule(int dim, int m, int prec);

}  // namespace tnw::element_lib

namespace tnw {

// Releases and re-allocates vr_data::shap (m), dadl (m, dim), abss and wght for the Gauss rule of
// the element kind at vr_data::gauss_quad_prec, all zero.
void alloc_shape_gauss_weights(int dim, int m);

}  // namespace tnw
