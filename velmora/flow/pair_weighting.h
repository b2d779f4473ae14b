// Pair relative permeabilities of 3-D elements, thresholded pair conductances and the nodal heat
// capacity weights of heat-flow mode. Pure functions of their arguments and read-only model data.
#pragma once

#include "velmora/flow/element_local.h"

namespace tnw {

// For the coupled pairs (i, jloop(i, k)) of nodes 1..n: krw(i, j) from the upstream node of the
// total heads h + zt (up(i, j) = that node; a tie makes i upstream) or, without upstream
// weighting, the logarithmic mean (up 0). Every other entry is 0.
void weighting_krw(const Vec8& h, const Vec8& zt, IMat8& up, Mat8& krw, const Vec8& kr, int n);

// The pair coefficient p when it does not exceed the element's total threshold; otherwise the sum
// of the directional parts within their own thresholds, each times f (the vertical part without f
// when zflag). The element's thresholds are column inflcoeffindptr(element) of inflcoeffthreshold.
double influencecoeffwiththreshold(double p, int element, bool zflag, double f, double cxx, double cyy,
                                   double czz, double cxy, double cyz, double czx);

// Heat-flow storage weights of nodes 1..n of `element` (unknowns u) from the zone's
// temperature-heat-capacity table at the old state (wo) and at h (w), for zones with tables;
// other zones leave wo and w as the caller set them.
void compute_heat_capacity(const Vec8& h, const IVec8& u, Vec8& wo, Vec8& w, int element, int n);

}  // namespace tnw
