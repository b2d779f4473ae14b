// Dense 3x3 inverse, element Jacobians and the Gauss integrations of influence volumes and mass
// matrices used by the travel-time analysis.
#include "velmora/traveltime/element_matrices.h"

#include <cmath>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/traveltime/element_lib/element_lib.h"

namespace tnw {

namespace vd = vr_data;

// Works by cofactors, with both matrices addressed through 1-based accessors. The determinant is
// stored in det before it is tested, and a zero stops the run ahead of the division. ainv must not
// share storage with a, because entries of a are still read after the first entries of ainv are
// written.
void mat_inv3(int n, const double* a, double* ainv, double& det) {
    if (n < 1 || n > 3) fatalerror("Input matrix size out of range 1,3 in mat_inv3.");
    // a(i, j) with 1-based i, j.
    const auto A = [a, n](int i, int j) { return a[(i - 1) + n * (j - 1)]; };
    const auto I = [ainv, n](int i, int j) -> double& { return ainv[(i - 1) + n * (j - 1)]; };
    if (n == 1) {
        det = A(1, 1);
        if (det == 0.0) fatalerror("Matrix determinant is zero in mat_inv3.");
        I(1, 1) = 1.0 / det;
        return;
    }
    if (n == 2) {
        det = A(1, 1) * A(2, 2) - A(2, 1) * A(1, 2);
        if (det == 0.0) fatalerror("Matrix determinant is zero in mat_inv3.");
        const double r = 1.0 / det;
        // For a with rows (2, 1) and (0, 4), det is 8 and the inverse has rows (0.5, -0.125) and
        // (0, 0.25).
        I(1, 1) = A(2, 2) * r;
        I(2, 1) = -A(2, 1) * r;
        I(1, 2) = -A(1, 2) * r;
        I(2, 2) = A(1, 1) * r;
        return;
    }
    // Cofactors of the first row: expanded along that row they give the determinant, and divided
    // by it they are the first column of the inverse.
    const double c1 = A(2, 2) * A(3, 3) - A(3, 2) * A(2, 3);
    const double c2 = -(A(2, 1) * A(3, 3) - A(3, 1) * A(2, 3));
    const double c3 = A(2, 1) * A(3, 2) - A(2, 2) * A(3, 1);
    det = A(1, 1) * c1 + A(1, 2) * c2 + A(1, 3) * c3;
    if (det == 0.0) fatalerror("Matrix determinant is zero in mat_inv3.");
    const double r = 1.0 / det;
    I(1, 1) = c1 * r;
    I(2, 1) = c2 * r;
    I(3, 1) = c3 * r;
    I(1, 2) = -(A(1, 2) * A(3, 3) - A(3, 2) * A(1, 3)) * r;
    I(2, 2) = (A(1, 1) * A(3, 3) - A(3, 1) * A(1, 3)) * r;
    I(3, 2) = -(A(1, 1) * A(3, 2) - A(3, 1) * A(1, 2)) * r;
    I(1, 3) = (A(1, 2) * A(2, 3) - A(2, 2) * A(1, 3)) * r;
    I(2, 3) = -(A(1, 1) * A(2, 3) - A(2, 1) * A(1, 3)) * r;
    I(3, 3) = (A(1, 1) * A(2, 2) - A(2, 1) * A(1, 2)) * r;
}

namespace {

// J = xyz * dadl (nsd x ndm); for ndm < nsd also G = J^T J (ndm x ndm).
void jacobian(int nsd, int ndm, int n, const double* dadl, const double* xyz, double* J) {
    for (int a = 0; a < ndm; ++a)
        for (int k = 0; k < nsd; ++k) {
            double s = 0.0;
            for (int i = 0; i < n; ++i) s += xyz[k + nsd * i] * dadl[i + n * a];
            J[k + nsd * a] = s;
        }
}

// G(a, b) is the dot product of columns a and b of J, and its determinant is the squared length or
// area scale of the mapping. Columns (3, 0, 0) and (0, 4, 0) give G = diag(9, 16), determinant 144
// and scale 12.
void metric(int nsd, int ndm, const double* J, double* G) {
    for (int a = 0; a < ndm; ++a)
        for (int b = 0; b < ndm; ++b) {
            double s = 0.0;
            for (int k = 0; k < nsd; ++k) s += J[k + nsd * a] * J[k + nsd * b];
            G[a + ndm * b] = s;
        }
}

}  // namespace

void gradient_matrix(int nsd, int ndm, int nnodes, const double* dadl, const double* xyz, double* gram,
                     double& det) {
    double J[9] = {}, P[9] = {};  // P: the inverse or pseudo-inverse, ndm x nsd
    jacobian(nsd, ndm, nnodes, dadl, xyz, J);
    if (ndm == nsd) {
        mat_inv3(nsd, J, P, det);
    } else {
        double G[9] = {}, Gi[9] = {};
        metric(nsd, ndm, J, G);
        // det holds the squared scale until the root is taken below; a collapsed element with a
        // zero metric determinant stops the run here.
        mat_inv3(ndm, G, Gi, det);
        det = std::sqrt(det);
        // P = G^-1 J^T is a left inverse of J, so the gradients built from it lie in the element's
        // own plane or line.
        for (int a = 0; a < ndm; ++a)
            for (int k = 0; k < nsd; ++k) {
                double s = 0.0;
                for (int b = 0; b < ndm; ++b) s += Gi[a + ndm * b] * J[k + nsd * b];
                P[a + ndm * k] = s;
            }
    }
    // Chain rule: P(a, k) is the derivative of local coordinate a with respect to global
    // coordinate k.
    for (int i = 0; i < nnodes; ++i)
        for (int k = 0; k < nsd; ++k) {
            double s = 0.0;
            for (int a = 0; a < ndm; ++a) s += dadl[i + nnodes * a] * P[a + ndm * k];
            gram[i + nnodes * k] = s;
        }
}

void element_determinant(int nsd, int ndm, int n, const double* dadl, const double* xyz, double& det) {
    double J[9] = {}, inv[9] = {};
    jacobian(nsd, ndm, n, dadl, xyz, J);
    if (ndm == nsd) {
        // The inverse is scratch; mat_inv3 is called for the determinant and its zero check.
        mat_inv3(nsd, J, inv, det);
        return;
    }
    double G[9] = {};
    metric(nsd, ndm, J, G);
    mat_inv3(ndm, G, inv, det);
    det = std::sqrt(det);
}

void node_influence_volume(int nsd, int ndm, int n, double* volumes) {
    vd::abss.fill(0.0);
    vd::wght.fill(0.0);
    for (int j = 0; j < n; ++j) volumes[j] = 0.0;
    const element_lib::ElementRule r = element_lib::element_rule(ndm, n, vd::gauss_quad_prec);
    // An element kind without a rule keeps the zero volumes set above.
    if (!r.rule) return;
    int points = 0, d = 0;
    r.rule(points, d, vd::abss.data(), vd::wght.data());
    for (int g = 1; g <= points; ++g) {
        // Points are packed d coordinates apart, so with d = 3 the second point starts at position
        // 4.
        r.shape((g - 1) * d + 1, vd::abss.data(), vd::shap.data(), vd::dadl.data());
        double det = 0.0;
        element_determinant(nsd, ndm, n, vd::dadl.data(), vd::xyz.data(), det);
        // A mirrored node order gives a negative determinant; the volume is its magnitude.
        const double w = std::abs(det) * vd::wght(g);
        for (int j = 0; j < n; ++j) volumes[j] += vd::shap.data()[j] * w;
    }
}

void mass_matrix_gauss(int nsd, int ndm, int n, double factor) {
    vd::abss.fill(0.0);
    vd::wght.fill(0.0);
    // Room for the packed lower triangle of 8 nodes, 8 * 9 / 2 = 36, which limits n to 8.
    double packed[36] = {};
    const element_lib::ElementRule r = element_lib::element_rule(ndm, n, vd::gauss_quad_prec);
    int points = 0, d = 0;
    if (r.rule) r.rule(points, d, vd::abss.data(), vd::wght.data());
    for (int p = 1; p <= points; ++p) {
        r.shape((p - 1) * d + 1, vd::abss.data(), vd::shap.data(), vd::dadl.data());
        double det = 0.0;
        // Only det is used here; vd::gram is overwritten along the way.
        gradient_matrix(nsd, ndm, n, vd::dadl.data(), vd::xyz.data(), vd::gram.data(), det);
        const double w = vd::wght(p) * std::abs(det);
        const double* s = vd::shap.data();
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) packed[locof(i, j) - 1] += factor * w * s[i - 1] * s[j - 1];
    }
    // Unfolds the triangle into both halves: locof(3, 2) and locof(2, 3) are both 5. Without a
    // rule the result is a zero matrix.
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) vd::stiffm(i, j) = packed[locof(i, j) - 1];
}

}  // namespace tnw
