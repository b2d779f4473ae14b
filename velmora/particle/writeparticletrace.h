// Particle result files after each tracing step: trace plot files at the output times (all at
// once in a steady-state run), the particle location file and the travel-time table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "velmora/model/vr_data/particles.h"
#include "velmora/particle/particletrackerhelpers.h"

namespace tnw {

void writeparticletrace();
void writeparticletracefile();
// Name of the trace plot file of output time j (the binary file's name without its ".vtk").
std::string getoutputfilename(int j);
void particletraceplotascii(std::string_view name, double t);
// The trace plot files of several output times (names[j] at times[j]) in one sweep.
void particletraceplotascii(std::span<const std::string> names, std::span<const double> times);
void writeparticletraveltimefile();
void writeparticlelocationfile();
// Smallest k >= 2 with v(k) >= x for v(1) < x <= v(n); 2 when n <= 2.
int binfindsorted(double x, int n, const rt::Array<double>& v);
// Points of particle p's path shown at output time t.
int particlezonepoints(const trace_particle::particle& p, double t);
// Point k of particle p's path as shown at output time t: the point itself, or for the last one
// shown, the position interpolated at t; with its trace time and mean speed from point k - 1.
void particlelocationdata(int k, const trace_particle::particle& p, double t, particletrackerhelpers::Vec3& x,
                          double& tracetime, double& velocity);
// Appends v in the exponent form of the plot files: one digit, ten decimals, a signed three-digit
// exponent, right-aligned in 20 columns.
void appendes20(std::string& out, double v);
// A CSV field: a text holding a comma or a double quote is quoted, its quotes doubled.
std::string csvfield(std::string_view text);

}  // namespace tnw
