// Spatial moments of the plume of the first species, one line per accepted step.
#include "velmora/transport/plume_moments.h"

#include <cmath>

#include "velmora/transport/transport_series.h"

namespace tnw {

// Each element is reduced to its mean concentration and the mean of its node coordinates. Power
// sums about the origin are gathered in one pass, then converted to moments about the centre, and
// plumeorientation finishes the horizontal part.
PlumeMoments plumemoments(const rt::Array<double>& c, const rt::Array<double>& x, const rt::Array<double>& y,
                          const rt::Array<double>& z, int ne, int nln, const rt::Array2<int>& in) {
    double s[3] = {}, s2[3] = {}, s3[3] = {}, s4[3] = {}, sxy = 0.0;
    PlumeMoments m;
    for (int e = 1; e <= ne; ++e) {
        double ce = 0.0, p[3] = {};
        for (int k = 1; k <= nln; ++k) {
            const int n = in(k, e);
            ce += c(n);
            p[0] += x(n);
            p[1] += y(n);
            p[2] += z(n);
        }
        ce /= nln;
        for (double& v : p) v /= nln;
        m.m0 += ce;
        for (int a = 0; a < 3; ++a) {
            const double q = p[a];
            s[a] += ce * q;
            s2[a] += ce * q * q;
            s3[a] += ce * q * q * q;
            s4[a] += ce * q * q * q * q;
        }
        sxy += ce * p[0] * p[1];
    }
    // Below this sum the divisions by m0 have no meaning, so the result keeps its zeros. The
    // caller repeats the test to skip the row.
    if (m.m0 < 1e-25) return m;
    double mean[3], var[3];
    for (int a = 0; a < 3; ++a) {
        mean[a] = s[a] / m.m0;
        var[a] = s2[a] / m.m0 - mean[a] * mean[a];
        // Equal elements at 1 and 3 have mean 2 and raw moments 5, 14 and 41. That gives var 1,
        // mu3 = 14 - 2 * (4 + 3) = 0 and mu4 = 41 - 16 - 2 * 12 = 1.
        const double mu3 = s3[a] / m.m0 - mean[a] * (mean[a] * mean[a] + 3.0 * var[a]);
        const double mu4 =
            s4[a] / m.m0 - std::pow(mean[a], 4) - mean[a] * (6.0 * mean[a] * var[a] + 4.0 * mu3);
        // A plume one element thick has a variance near zero, which rounding can even make
        // negative; skewness and kurtosis then stay 0. Kurtosis is not reduced by 3.
        if (var[a] > 1e-10) {
            m.skew[a] = mu3 / std::pow(var[a], 1.5);
            m.kurt[a] = mu4 / (var[a] * var[a]);
        }
    }
    m.xm = mean[0];
    m.ym = mean[1];
    m.zm = mean[2];
    m.sxx = var[0];
    m.syy = var[1];
    m.szz = var[2];
    m.sxy = sxy / m.m0 - m.xm * m.ym;
    // Reads sxx, syy and sxy, so it has to come after they are set.
    plumeorientation(m);
    return m;
}

void plumeorientation(PlumeMoments& m) {
    // These are the eigenvalues of the 2 x 2 covariance matrix. With sxx 5, syy 2 and sxy 2, r is
    // 5, l1 is 6, l2 is 1 and the angle is about -26.57 degrees.
    const double r = std::sqrt((m.sxx - m.syy) * (m.sxx - m.syy) + 4.0 * m.sxy * m.sxy);
    m.l1 = (m.sxx + m.syy + r) / 2.0;
    m.l2 = (m.sxx + m.syy - r) / 2.0;
    // atan2 keeps the quadrant: a plume longer in y than in x is at -90 degrees, not folded to 0.
    m.angle = m.l1 - m.l2 < 1e-25 ? 0.0 : -28.64789 * std::atan2(2.0 * m.sxy, m.sxx - m.syy);
}

void compute_statistical_plume_props(int unit, double time, const rt::Array<double>& c, double mass,
                                     const rt::Array<double>& x, const rt::Array<double>& y,
                                     const rt::Array<double>& z, int ne, int nln, const rt::Array2<int>& in) {
    const PlumeMoments m = plumemoments(c, x, y, z, ne, nln, in);
    if (m.m0 < 1e-25) return;
    SeriesLine line(time, 17);
    // The mass column is the caller's value, not m0, which is only a sum of element means.
    line.put(mass).put(m.xm).put(m.ym).put(m.zm).put(m.sxx).put(m.syy).put(m.szz).put(m.sxy);
    for (double v : m.skew) line.put(v);
    for (double v : m.kurt) line.put(v);
    line.put(m.l1).put(m.l2).put(m.angle);
    line.write(unit);
}

}  // namespace tnw
