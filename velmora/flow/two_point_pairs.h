// The two-point form of the pair couplings of a brick, a prism or a rectangle: the form that the
// elements take, with positive couplings removed, in place of a consistent form that couples a
// pair of nodes positively. The flow element's conductances, the transport's control-volume pairs
// and its dispersion matrices read it here, so that all of them carry the same pairs.
//
// A brick couples the nodes of each edge by a quarter of the cross-section of the edge's
// direction over its length (-c / 2 with the factor c = k b c / (2 a) of the unit tables) and its
// diagonal pairs by nothing; a prism keeps the triangle's couplings within each sheet of nodes
// (the consistent tables hold 2/3 of them there) and couples the sheets along its vertical edges
// alone; a rectangle couples the nodes of each side by half the element's width across it. None
// of them has a positive pair from principal factors (the prism's only where its triangle is
// obtuse), and on a field that varies along one axis alone each carries what the consistent form
// carries.
#pragma once

#include <algorithm>
#include <cmath>

namespace tnw {

// The coupling of the pair (i, j), i != j, of a brick (n = 8) or prism (n = 6) in the two-point
// form of the principal factors cx, cy, cz; sheet: the prism's consistent coupling of the pair from
// its plan factors (cx xx(i, j) + cy yy(i, j)), read only for two nodes of one sheet.
inline double two_point_pair_3d(int n, int i, int j, double cx, double cy, double cz, double sheet) {
    if (n == 6) {
        if ((i <= 3) == (j <= 3)) return 1.5 * sheet;
        return std::abs(i - j) == 3 ? -0.5 * cz : 0.0;
    }
    const int lo = std::min(i, j), hi = std::max(i, j);
    if (hi - lo == 4) return -0.5 * cz;
    if (lo <= 4 && hi >= 5) return 0.0;
    const int a = (lo - 1) % 4 + 1, b = (hi - 1) % 4 + 1;
    if ((a == 1 && b == 2) || (a == 3 && b == 4)) return -0.5 * cx;
    if ((a == 1 && b == 4) || (a == 2 && b == 3)) return -0.5 * cy;
    return 0.0;
}

// The coupling of the pair (i, j), i != j, of a rectangle in the two-point form of the factors cl
// and ct along its sides 1-2 (and 3-4) and 1-4 (and 2-3).
inline double two_point_pair_rectangle(int i, int j, double cl, double ct) {
    const int lo = std::min(i, j), hi = std::max(i, j);
    if ((lo == 1 && hi == 2) || (lo == 3 && hi == 4)) return -0.5 * cl;
    if ((lo == 1 && hi == 4) || (lo == 2 && hi == 3)) return -0.5 * ct;
    return 0.0;
}

// True when one of the pairs i < j of an n-node element couples positively beyond round-off of
// the largest coupling (1e-12 of it); pair(i, j) gives the coupling.
template <class Pair>
bool couples_a_pair_positively(int n, const Pair& pair) {
    double largest = 0.0, positive = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const double t = pair(i, j);
            largest = std::max(largest, std::fabs(t));
            positive = std::max(positive, t);
        }
    return positive > 1.0e-12 * largest;
}

}  // namespace tnw
