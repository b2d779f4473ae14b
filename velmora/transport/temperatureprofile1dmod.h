// One-dimensional temperature profiles with depth, driven by a surface temperature series, that
// give temperature-dependent decay an element temperature when heat is not transported.
#pragma once

#include "rt/array.h"

namespace tnw::temperatureprofile1dmod {

struct TemperatureProfile1D {
    // The profile is used.
    bool enabled = false;
    // Surface temperature series: length, increasing times, temperatures in degrees C.
    int n = 0;
    rt::Array<double> times;
    rt::Array<double> temps;
    // Thermal diffusivity, initial temperature of the medium, depth of the deepest level.
    double alpha = 0.0;
    double t0 = 0.0;
    double depth = 0.0;
    // How far back in time the surface history is integrated.
    double window = 0.0;
    // Convergence tolerance and maximum refinements of the integration.
    double tolerance = 0.0;
    int maxrefinements = 0;
    // Cached series index for interpolation.
    int index = 1;
    // Depth levels, their depths and temperatures.
    int m = 0;
    rt::Array<double> leveldepths;
    rt::Array<double> leveltemps;
};

// The most depth levels a profile takes in a model of fewer nodes; a larger model may have one
// level a node.
inline constexpr int max_levels = 10000;

// Reads one profile from the open unformatted unit; an enabled profile gets its depth levels.
void readfromfile(int unit, TemperatureProfile1D& p);
// Level depths at equal spacing from 0 to the profile depth.
void makedepthprofile(TemperatureProfile1D& p);
// A surface temperature history as the conduction integral takes it: the temperature at time t
// (the column and interpolation flag are passed through and not used by the profiles).
using SurfaceFunction = double (*)(double t, int c, bool interpolate);
// Level temperatures of an enabled profile at the time, by conduction from the surface function.
void maketemperatureprofile(double time, TemperatureProfile1D& p, SurfaceFunction f);
// Temperature at a depth, interpolated between the levels and held at the first and last level
// beyond them; 0 when the profile is not enabled. Only reads the profile.
double gettemperature(double depth, const TemperatureProfile1D& p);

}  // namespace tnw::temperatureprofile1dmod

namespace tnw {

// The porous-medium and dual-continuum profiles (species file).
inline temperatureprofile1dmod::TemperatureProfile1D solute_temp_profile;
inline temperatureprofile1dmod::TemperatureProfile1D solute_temp_profile_dual;

// Reads one profile from the species file open on unit.
void readtempprofile1d(int unit, temperatureprofile1dmod::TemperatureProfile1D& p);
// Rebuilds both profiles at the time (before every transport step).
void makesolutetempprofile1d(double time);
// Surface temperature of the porous-medium (dual-continuum) profile at time t from its series.
double soluteatmtemp(double t, int c, bool interpolate);
double soluteatmtempdual(double t, int c, bool interpolate);
// Linear interpolation at xq in the table x(1..n), y(1..n), x increasing; k is the cached segment,
// used when it encloses xq and replaced by a bisection otherwise. A query outside x(1)..x(n) stops
// the run with an input error.
void linearinterpolate(int n, const rt::Array<double>& x, const rt::Array<double>& y, double xq, int& k,
                       double& result);

}  // namespace tnw
