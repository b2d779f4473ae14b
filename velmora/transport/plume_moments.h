// Spatial moments of the first species' plume in the porous medium: centre, variances and
// covariance, skewness and kurtosis per axis, principal horizontal variances and orientation.
#pragma once

#include "rt/array.h"

namespace tnw {

// The moments of one step.
struct PlumeMoments {
    double m0 = 0.0;
    double xm = 0.0, ym = 0.0, zm = 0.0;
    double sxx = 0.0, syy = 0.0, szz = 0.0, sxy = 0.0;
    double skew[3] = {0.0, 0.0, 0.0};
    double kurt[3] = {0.0, 0.0, 0.0};
    double l1 = 0.0, l2 = 0.0;
    double angle = 0.0;  // degrees against the x axis
};

// Moments of the element mean concentrations c (the first nn values are read), each element
// weighted alike (no volume or porosity).
PlumeMoments plumemoments(const rt::Array<double>& c, const rt::Array<double>& x, const rt::Array<double>& y,
                          const rt::Array<double>& z, int ne, int nln, const rt::Array2<int>& in);
// Principal variances and orientation from the horizontal second moments.
void plumeorientation(PlumeMoments& m);

// One line of the plume file on unit: the time, mass and the 16 moments; nothing when the element
// means sum to less than 1e-25.
void compute_statistical_plume_props(int unit, double time, const rt::Array<double>& c, double mass,
                                     const rt::Array<double>& x, const rt::Array<double>& y,
                                     const rt::Array<double>& z, int ne, int nln, const rt::Array2<int>& in);

}  // namespace tnw
