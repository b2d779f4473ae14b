// The downstream side of the coupling: the server list, set-up and connection, the time windows
// in which the upstream series are received, coarsened and merged into the target times, the
// coupled boundary values, the closing pair and the client's error stop.
#pragma once

#include <string>
#include <string_view>

#include "rt/array.h"
#include "velmora/self_coupler/deque.h"
#include "velmora/self_coupler/logger.h"
#include "velmora/self_coupler/selfcouplertypes.h"

namespace tnw::selfcouplerdownstreammod {

using selfcouplertypesmod::server;

inline loggermod::logger logging;         // "self_coupler_ds.log"
inline rt::Array<server> servers;         // the upstream servers in list order
inline int nup = 0;                       // number of servers
inline rt::Array<dequemod::deque> qup;    // raw pairs received from each server
inline rt::Array<dequemod::deque> qdown;  // each server's values at the coupling times
inline rt::Array<double> coarsetimes;     // coarse times of one server in the window
inline int ncoarse = 0;
inline rt::Array<double> mergedtimes;  // coupling times of the window, ascending
inline int nmerged = 0;
inline int ncoarsemax = 1000;  // most coarse times per server and window
inline double dt = 0.0;        // window length
inline double tleft = 0.0;     // the window (tleft, tright]
inline double tright = 0.0;
inline int itime = 1;                  // window counter: window k is ((k - 1) dt, k dt]
inline int itimefirst = 1;             // the first window, the one holding the run's start
inline int iguess = 1;                 // position of the pair at or before the current time
inline bool readfromus = true;         // false once a server has sent END COMM
inline double timeouttime = 3600.0;    // connection loop, and the wait for the next pair
inline double timemintol = 0.0;        // minimum spacing of coupling times
inline double interperrreltol = 0.01;  // relative tolerance of the coarsening
// Most pairs one server may send in one window, the right bracket included: a server whose step
// is shorter than the window by more than this is refused rather than held in memory.
inline int maxpairswindow = 1000000;
// Largest coupled value taken from a server: beyond any discharge in any unit system a model
// uses, and far from overflowing where it is multiplied by a step or summed.
inline constexpr double maxcoupledvalue = 1.0e20;
// Last time received from each server (the times must rise), and whether the end of its series
// has been reported once.
inline rt::Array<double> lasttime;
inline rt::Array<int> endwarned;
// The time of a server's last pair once it has sent END COMM (infinite while it sends): its
// condition is off beyond it.
inline rt::Array<double> endtime;

// The sleep between connection passes (whole seconds); tests replace it.
void sleepwhole(int seconds);
inline void (*sleepseconds)(int) = sleepwhole;

// ---- set-up, connection and shutdown ----
// Entries "host:port:condition:hydrograph" separated by ","; an entry short of a field, and two
// entries on one condition, are input errors.
void selfcouplerdsparseserverslist(std::string_view list, rt::Array<server>& out);
void selfcouplerdsinit(rt::Array<server>& in);
void checkserversbctype();
void settimeouttime();
void settimemintol();
void setinterperrorreltol();
void setnumcoarsemax();
void selfcouplerdsconnecttoservers();
bool connecttoserver(int i);
void setmaxtimestep();
// The first window: the one whose (tleft, tright] or, at a window start, [tleft, tright) holds t0.
void setfirsttimewindow(double t0);
void sendendcommreceived(int i);
[[noreturn]] void logerrorandterminate(const std::string& message, const int* status = nullptr);
[[noreturn]] inline void logerrorandterminate(const std::string& message, int status) {
    logerrorandterminate(message, &status);
}
void selfcouplerdsdestroy();

// ---- time windows and target times ----
// Per-step entry: receives windows until the downstream queues reach the end of the coming step
// or the target time it heads for (or the servers have ended their series). A run of fixed steps
// then heads for its next target time, which the coupling times of the new windows may have
// brought forward.
void selfcouplerdsreceive();
void selfcouplerreceive();
void receivetimewindow();
void readfromusuntilempty(int i);
void processtimes();
void coarsentimes(int i);
void mergecoarsetimes();
void interpolatetimes();
void mergetargettimes(double tol = 0.0);
void combinetargettimes(rt::Array<double>& x, int& n, double tol = 0.0);
void setnexttimewindow();

// ---- coupled boundary values ----
void selfcouplerdswrite();

// The server's text: host:port.
std::string servertext(int i);

}  // namespace tnw::selfcouplerdownstreammod
