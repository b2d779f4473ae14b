// Fixed advection tables of the block transport element, the upstream-weighting factors of an
// element velocity and the reference matrices of a transport prism.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// The eleven reference matrices of a 3-D transport element, in their fixed order: xx, yy, zz,
// xy, xz, yz second-derivative terms, x, y, z first-derivative terms, then storage and face
// storage. m(k) is matrix k (1-based); entry (i, j) by local node.
struct TransRefMatrices {
    Mat8 m[11];
    Mat8& operator()(int k) { return m[k - 1]; }
    const Mat8& operator()(int k) const { return m[k - 1]; }
    void clear() {
        for (Mat8& t : m) t.fill(0.0);
    }
};

// Block and rectangle advection tables (evx, evy, evz, evxu, evyu, evtf, evlf) of the
// finite-difference scheme and of the finite-element scheme; one of them once per run.
void coeffd_trans();
void coeffe_trans();

// Signed upstream factors ax, ay, az of the velocity (vx, vy, vz) with the squares vx2, vy2, vz2:
// each the maximum of its direction signed by its own component, 0 for a component that is small
// against the squared speed, and all 0 when the maxima sum to at most 0.001.
void upsfac(double vx, double vy, double vz, double almax, double betmax, double gammax, double& ax,
            double& ay, double& az, double vx2, double vy2, double vz2);

// Prism e (nodes in(1..6, e), the base triangle 1-3 below 4-6): the signed plan area of the base
// (positive counter-clockwise) and the eleven reference tables in their leading 6 x 6 blocks (the
// face table 3 x 3); every other entry of m is left as it is.
void coefpr_trans(int e, double& area, TransRefMatrices& m);

}  // namespace tnw
