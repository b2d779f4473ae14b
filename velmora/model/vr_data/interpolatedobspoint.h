// Interpolated observation points: named points inside the porous-medium mesh, each with the
// element that contains it, at which time series are interpolated from the nodal solution.
#pragma once

#include <string>

#include "rt/array.h"

namespace tnw::interpolatedobspoint {

// One point.
struct InterpolatedObsPoint {
    // Point name, 40 characters as read; blank until read.
    std::string name = std::string(40, ' ');
    // 3-D porous-medium element that contains the point.
    int element = 0;
    // Unit of the flow series (output-file opening).
    int flowunit = 0;
    // Unit of the concentration series of each mobile species (output-file opening).
    rt::Array<int> transunits;
    // Coordinates and the land-surface elevation above the point.
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double zsurf = 0.0;
};

// Number of points (model file).
inline int nobs = 0;
// The points 1..nobs; allocated only when nobs is at least 1 (model file).
inline rt::Array<InterpolatedObsPoint> points;

}  // namespace tnw::interpolatedobspoint

namespace tnw {

// Reads the point list from the general model file (unit vr_data::igen).
void readinterpolatedobspoints();

}  // namespace tnw
