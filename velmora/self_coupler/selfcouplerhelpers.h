// Helpers of the coupling: text splitting and conversions, the boundary-condition lookup, the
// checked socket wrappers that the server and the client call, and the series routines
// (coarsening, merging, folding and interpolation of time series).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/array.h"
#include "velmora/self_coupler/deque.h"
#include "velmora/self_coupler/sockets/fsockets.h"

namespace tnw::selfcouplerhelpersmod {

// ---- texts ----
// Blanks removed at both ends.
std::string strip(std::string_view s);
// Cuts the text at every occurrence of sep's first character; parts are stripped (an empty part
// is empty). Returns the number of parts (at least 1).
int splitstr(std::string_view text, std::string_view sep, std::vector<std::string>& parts);
// A list-directed integer; a failure stops the run with "Conversion of string ... failed.".
int stringtoint(std::string_view text);
// The integer without blanks.
std::string inttostring(int v);
// The index of the first boundary condition named name (blank padding ignored, case counts), or
// -1 with false.
bool findbc(std::string_view name, int& index);
// The time in the 17-character scientific form with 10 decimals, left-adjusted and trimmed.
std::string timetostring(double t);

// ---- checked socket wrappers ----
// The bound on a handshake, on the rest of a message once begun and on a send (seconds); set from
// "SELF_COUPLER_IO_TIMEOUT_TIME" when a server or client starts.
inline double iotimeouttime = 10.0;
// Reads "SELF_COUPLER_IO_TIMEOUT_TIME" (default 10): a number > 0, else an input error.
void setiotimeouttime();

int xacceptone(int listen_sock, double wait, int& conn, std::string& peer, std::string& reason);
// Reads n characters, waiting first_wait seconds for the first of them (iotimeouttime for the
// rest); returns the characters received, the text blank-padded.
f90sockets::sockresult xreadbuffer_s(int sock, std::string& text, int n, double first_wait);
// Reads n reals into values(1..n) (or peeks with flags 2); counts whole values.
f90sockets::sockresult xreadbuffer_dr(int sock, double* values, int n, int flags, double first_wait);
// Sends n reals within iotimeouttime; the count is n only when all went out.
f90sockets::sockresult xwritebuffer_dr(int sock, const double* values, int n);

// ---- series ----
// Greedy coarsening of the pairs 1..n of q: the first time, every breakpoint needed to keep
// linear interpolation within rtol of every pair (relative, absolute at a zero value), the last
// time. Ends closer than mintol to a segment's start are skipped. Stops the run when more times
// than out holds would result.
void coarsentimeseries(const dequemod::deque& q, int n, rt::Array<double>& out, int& m, double rtol = 0.1,
                       double mintol = 0.0);
// Ascending merge of a(1..na) and b(1..nb) into dest (which may be b); ties take b first.
void mergerealarrays(const rt::Array<double>& a, int na, const rt::Array<double>& b, int nb,
                     rt::Array<double>& dest, int& nd);
// Folds each run of values within tol of its running mean into that mean.
void uniqueapprox(rt::Array<double>& x, int& n, double tol = 0.0);
// Linear interpolation of q at t; g is the panel tried first and becomes the panel used.
void interpolate(const dequemod::deque& q, int n, double t, double& value, int& g);
// k with t(k) <= t <= t(k + 1); a time outside the series stops the run.
int locate(const dequemod::deque& q, int n, double t, int g);

}  // namespace tnw::selfcouplerhelpersmod
