// The downstream coupling client: server list, set-up, connection loop, the time windows and
// target times, the coupled boundary values, the closing pair and the error stop.
#include "velmora/self_coupler/selfcouplerdownstream.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rt/clock.h"
#include "rt/stop.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/self_coupler/selfcouplerhelpers.h"
#include "velmora/self_coupler/sockets/fsockets.h"
#include "velmora/self_coupler/wire_protocol.h"

namespace tnw::selfcouplerdownstreammod {

namespace sh = selfcouplerhelpersmod;
namespace sp = selfcouplerprotocol;
namespace sfh = stringhelpersmod;
using selfcouplertypesmod::serializetimevalue;
using selfcouplertypesmod::timevalue;

namespace {

void log(const std::string& m) {
    loggermod::writelogger(logging, m);
}

// The host without its closing NUL.
std::string hostname(const server& s) {
    std::string h = rt::rtrim(s.host);
    // One closing NUL, added by the list parser, comes off here because the socket call and the
    // messages take the bare name.
    if (!h.empty() && h.back() == '\0') h.pop_back();
    return h;
}

// A setting read as a real: conversion failure and range are error stops.
double realsetting(const char* name, const std::string& dflt, const std::string& convmsg) {
    std::string text;
    utilsmod::readenvvarordefault(name, dflt, text, 64);
    double v = 0.0;
    int st = 0;
    sfh::str2r8(text, v, &st);
    if (st != 0) logerrorandterminate(convmsg, st);
    return v;
}

std::string count_text(const f90sockets::sockresult& r) {
    return sh::inttostring(static_cast<int>(r.count));
}

}  // namespace

void sleepwhole(int seconds) {
    rt::sleep_seconds(seconds);
}

std::string servertext(int i) {
    return rt::rtrim(selfcouplertypesmod::serializeserver(servers(i)));
}

// ---- set-up, connection and shutdown ----

void selfcouplerdsparseserverslist(std::string_view list, rt::Array<server>& out) {
    std::vector<std::string> entries, fields;
    const int n = sh::splitstr(list, ",", entries);
    out.deallocate();
    check_alloc(out.allocate(n), "Self-Coupler downstream servers array");
    for (int j = 1; j <= n; ++j) {
        const std::string& entry = entries[j - 1];
        const int nf = sh::splitstr(entry, ":", fields);
        // Fields after the fourth are ignored. For example "hostA:5000:inflow:outlet" couples
        // condition "inflow" to hydrograph "outlet" on port 5000, while "hostA:5000::outlet" stops
        // the run.
        if (nf < 4 ||
            std::any_of(fields.begin(), fields.begin() + 4, [](const std::string& f) { return f.empty(); }))
            input_error("Self-Coupler Client: Entry " + sh::inttostring(j) +
                        " of SELF_COUPLER_UPSTREAM_SERVERS, \"" + entry +
                        "\", must be host:port:condition:hydrograph.");
        server s;
        s.host = fields[0] + '\0';
        s.port = sh::stringtoint(fields[1]);
        s.bcname = rt::padded(fields[2], 80);
        s.hydrographname = rt::padded(fields[3], 80);
        out(j) = s;
    }
    // Each coupled condition takes the flux of one server: a second would overwrite its panels.
    for (int j = 2; j <= n; ++j)
        for (int k = 1; k < j; ++k)
            if (rt::rtrim(out(j).bcname) == rt::rtrim(out(k).bcname))
                input_error("Self-Coupler Client: Boundary condition " + rt::rtrim(out(j).bcname) +
                            " is coupled to two servers (entries " + sh::inttostring(k) + " and " +
                            sh::inttostring(j) + "); a coupled condition takes one server.");
}

// Set-up order matters: the settings come first, the connections next, then the time step read
// over them, then the window built from that step. The queues and time arrays are sized last, once
// nup and ncoarsemax are known.
void selfcouplerdsinit(rt::Array<server>& in) {
    loggermod::openlogger(logging, "self_coupler_ds.log");
    log("--- Start logging ---");
    // The echoes go on after the start line, so that line stands in the log file alone;
    // selfcouplerdsdestroy mirrors this at the end.
    loggermod::echoonlogger(logging);
    loggermod::echolstonlogger(logging);
    log("Initializing client.");
    if (!in.allocated()) logerrorandterminate("Error: Array of upstream models not allocated.");
    if (in.size() == 0) logerrorandterminate("Error: Array of upstream models is empty.");
    servers = in;
    nup = static_cast<int>(in.size());
    for (int i = 1; i <= nup; ++i)
        if (!sh::findbc(servers(i).bcname, servers(i).bcindex))
            logerrorandterminate("Error: Unable to find boundary condition " + servers(i).bcname + ".");
    checkserversbctype();
    settimeouttime();
    settimemintol();
    setinterperrorreltol();
    setnumcoarsemax();
    readfromus = true;
    itime = 1;
    iguess = 1;
    nmerged = 0;
    ncoarse = 0;
    lasttime.deallocate();
    endwarned.deallocate();
    endtime.deallocate();
    check_alloc(lasttime.allocate(nup), "Self-Coupler last times");
    check_alloc(endwarned.allocate(nup), "Self-Coupler end flags");
    check_alloc(endtime.allocate(nup), "Self-Coupler end times");
    // Minus infinity marks a server that has sent nothing yet, so its first time passes the check
    // for rising times. Plus infinity in endtime marks a series that has not ended.
    lasttime.fill(-HUGE_VAL);
    endwarned.fill(0);
    endtime.fill(HUGE_VAL);
    selfcouplerdsconnecttoservers();
    setmaxtimestep();
    setfirsttimewindow(vr_data::cur_time);
    mergedtimes.deallocate();
    // Room for the full coarse list of each server side by side: 3 servers with 1000 coarse times
    // give 3000 entries.
    if (const int st = mergedtimes.allocate(std::max(0, nup * ncoarsemax)); st != 0)
        logerrorandterminate("Error: Unable to allocate array of merged times.", st);
    coarsetimes.deallocate();
    if (const int st = coarsetimes.allocate(std::max(0, ncoarsemax)); st != 0)
        logerrorandterminate("Error: Unable to allocate array of coarse times.", st);
    qup.deallocate();
    if (const int st = qup.allocate(nup); st != 0)
        logerrorandterminate("Error: Unable to allocate array of upstream queues.", st);
    for (int i = 1; i <= nup; ++i) qup(i) = dequemod::makedeque(100);
    qdown.deallocate();
    if (const int st = qdown.allocate(nup); st != 0)
        logerrorandterminate("Error: Unable to allocate array of downstream queues.", st);
    for (int i = 1; i <= nup; ++i) qdown(i) = dequemod::makedeque(100);
}

// The condition must be a nodal flux with exactly two panels, because selfcouplerdswrite
// overwrites panels 1 and 2 at each call.
void checkserversbctype() {
    for (int i = 1; i <= nup; ++i) {
        const int b = servers(i).bcindex;
        if (bc_data::bc_type(b) != bct::fluxnodal || bc_data::bc_npanel(b) != 2)
            logerrorandterminate("Error: Invalid boundary condition for server " + servertext(i) + ".");
    }
}

// The same limit bounds the whole connection phase and, later, the wait for a single time-value
// pair.
void settimeouttime() {
    timeouttime =
        realsetting("SELF_COUPLER_CLIENT_TIMEOUT_TIME", "3600", "Error: Conversion of timeout time failed.");
    log("Timeout time (seconds): " + sfh::tostring_r8(timeouttime));
}

void settimemintol() {
    // The default is the larger of the smallest step and a twentieth of the largest: with deltamin
    // 0.1 and deltamax 10 it is 0.5.
    const double d = std::max(vr_data::deltamin, vr_data::deltamax / 20.0);
    timemintol = realsetting("SELF_COUPLER_CLIENT_MIN_TIME_TOL", sfh::tostring_r8(d),
                             "Error: Conversion of minimum time tolerance failed.");
    if (timemintol < 0.0) logerrorandterminate("Error: Minimum time tolerance must be >= 0.");
    log("Minimum time tolerance [T]: " + sfh::tostring_r8(timemintol));
}

void setinterperrorreltol() {
    interperrreltol = realsetting("SELF_COUPLER_CLIENT_INTERP_ERR_RTOL", "0.01",
                                  "Error: Conversion of interpolation error relative tolerance failed.");
    if (interperrreltol < 0.0) logerrorandterminate("Error: Interpolation relative tolerance must be >= 0.");
    log("Interpolation error relative tolerance [-]: " + sfh::tostring_r8(interperrreltol));
}

void setnumcoarsemax() {
    std::string text;
    utilsmod::readenvvarordefault("SELF_COUPLER_CLIENT_NUM_COARSE_MAX", "1000", text, 64);
    int st = 0;
    sfh::str2i4(text, ncoarsemax, &st);
    if (st != 0) logerrorandterminate("Error: Conversion of maximum number of coarse times failed.", st);
    // The limit sizes the coarse and merged time arrays, so at least one entry is required.
    if (ncoarsemax < 1) logerrorandterminate("Error: Maximum number of coarse times must be > 0.");
    log("Maximum number of coarse times: " + sfh::tostring_i4(ncoarsemax));
}

// Tries the servers in rounds and returns as soon as the last one is connected. Servers already
// connected are skipped in later rounds, so their sockets stay open while the others are awaited.
void selfcouplerdsconnecttoservers() {
    const double start = rt::wall_time();
    // Indexed from 1 like the servers; element 0 is unused.
    std::vector<bool> connected(static_cast<std::size_t>(nup) + 1, false);
    int nconnected = 0, attempts = 0, sleeptime = 1;
    log("Establishing connections to servers.");
    for (;;) {
        for (int i = 1; i <= nup; ++i) {
            if (!connected[i]) {
                log("Attempting to connect to server " + servertext(i) + ".");
                if (connecttoserver(i)) {
                    log("Server has established connection with client.");
                    connected[i] = true;
                    if (++nconnected == nup) return;
                } else {
                    log("Handshake with server failed.");
                }
            }
            // Checked after each server rather than once a round, so a long list of slow servers
            // cannot run far past the limit.
            if (rt::wall_time() - start >= timeouttime)
                logerrorandterminate("Client has timed out trying to establish connections to servers.");
        }
        sleepseconds(sleeptime);
        // The pause doubles from round to round up to a minute: 1, 2, 4, 8, 16, 32, 60, 60
        // seconds.
        sleeptime = std::min(2 * sleeptime, 60);
        ++attempts;
        log("Failed to establish connections to servers after " + sfh::tostring_i4(attempts) + " attempts.");
        log("Retrying...");
    }
}

// Opens the socket, sends the request header and the hydrograph name, and expects the reply header
// back. False means that the caller may try again; a refusal that a retry cannot cure stops the
// run instead.
bool connecttoserver(int i) {
    server& s = servers(i);
    int status = 0;
    std::string reason;
    f90sockets::open_socket(s.socket, s.port, hostname(s), sh::iotimeouttime, status, reason);
    // A failed open is retried by the caller, since the server may simply start later than this
    // client.
    if (status != 0) {
        log("Connecting to server " + servertext(i) + " failed: " + reason + ".");
        return false;
    }
    if (s.socket < 0)
        logerrorandterminate("Error: Unable to obtain valid socket id for server " + servertext(i) + ".");
    auto r = f90sockets::writebuffer_s(s.socket, sp::request_header, sp::header_length, sh::iotimeouttime);
    // Each exchange runs only if the one before succeeded, so r keeps the first failure and the
    // tests below can tell its cause.
    if (r.ok()) r = f90sockets::writebuffer_s(s.socket, s.hydrographname, sp::name_length, sh::iotimeouttime);
    std::string reply;
    if (r.ok()) r = sh::xreadbuffer_s(s.socket, reply, sp::header_length, sh::iotimeouttime);
    // A server closes the connection without a reply when it does not serve the hydrograph asked for.
    if (r.status == f90sockets::sockstatus::closed && r.count == 0)
        logerrorandterminate("Error: Server " + servertext(i) +
                             " closed the connection during the handshake; it does not serve hydrograph " +
                             rt::rtrim(s.hydrographname) + ".");
    if (r.ok() && reply == sp::reply_header) return true;
    log(r.ok() ? "Unexpected reply from server " + servertext(i) + "."
               : "Handshake with server " + servertext(i) + " broke off: " + r.reason() + ".");
    // The next attempt opens a new socket, so this one is closed before returning.
    f90sockets::close_socket(s.socket);
    return false;
}

// The server sends its time step straight after the handshake, and the window length is the
// largest of them. With steps 0.5 and 2 the windows are 2 long, so none is shorter than a step of
// either server.
void setmaxtimestep() {
    dt = 0.0;
    for (int i = 1; i <= nup; ++i) {
        double v = 0.0;
        const auto r = sh::xreadbuffer_dr(servers(i).socket, &v, 1, 0, sh::iotimeouttime);
        if (r.count < 1) logerrorandterminate("Error receiving timestep from server " + servertext(i) + ".");
        // Windows of no length would never advance.
        if (!std::isfinite(v) || !(v > 0.0))
            logerrorandterminate("Error: Invalid timestep " + sfh::tostring_r8(v) + " from server " +
                                 servertext(i) + "; it must be finite and > 0.");
        dt = std::max(dt, v);
    }
}

void setfirsttimewindow(double t0) {
    // Window k is ((k - 1) dt, k dt]; a run starting at t0 begins in the window with
    // (k - 1) dt <= t0 < k dt, so that a restarted run does not read windows long past.
    const double k = std::floor(t0 / dt);
    // With t0 = 25 and dt = 10, k is 2 and the run begins in window 3, (20, 30]. The lower bound
    // of 1 catches a negative start time.
    itime = std::max(1, static_cast<int>(k) + 1);
    // Kept so that receivetimewindow and interpolatetimes can recognise the first window, whose
    // left end may need an added pair.
    itimefirst = itime;
    tleft = (itime - 1) * dt;
    tright = itime * dt;
}

void sendendcommreceived(int i) {
    log("Sending END COMM signal to server " + servertext(i) + ".");
    const double end[2] = {sp::endcomm, sp::endcomm};
    const auto r = sh::xwritebuffer_dr(servers(i).socket, end, 2);
    if (!r.ok())
        logerrorandterminate("Error: Failed to send END COMM signal to server " + servertext(i) + " (" +
                             r.reason() + ").");
}

// Logs first, as the clean-up closes the log, then closes the sockets and file units and stops the
// run with code 1. A null status leaves out the error number. It does not return, so callers carry
// on without a further test.
void logerrorandterminate(const std::string& message, const int* status) {
    log(message);
    if (status) log("Error number: " + sfh::tostring_i4(*status));
    log("Terminating...");
    selfcouplerdsdestroy();
    newfileunitmod::freeunitall();
    rt::stop(1);
}

// Also runs from an error stop in the middle of set-up, so the loops go by each array's own size
// rather than by nup: the queues may not exist yet.
void selfcouplerdsdestroy() {
    loggermod::echoofflogger(logging);
    loggermod::echolstofflogger(logging);
    log("--- Stop logging ---");
    if (logging.unit > 0) loggermod::closelogger(logging);
    for (int i = 1; i <= static_cast<int>(servers.size()); ++i) f90sockets::close_socket(servers(i).socket);
    servers.deallocate();
    mergedtimes.deallocate();
    coarsetimes.deallocate();
    for (int i = 1; i <= static_cast<int>(qup.size()); ++i) qup(i).destroydeque();
    qup.deallocate();
    for (int i = 1; i <= static_cast<int>(qdown.size()); ++i) qdown(i).destroydeque();
    qdown.deallocate();
    lasttime.deallocate();
    endwarned.deallocate();
    endtime.deallocate();
    nup = 0;
}

// ---- time windows and target times ----

namespace {

// Whether the downstream queues reach the end of the coming step: the step's own end, or the
// target time it is heading for, which it does not step past.
bool covered() {
    using namespace vr_data;
    // No window has been received yet, so a first one is needed whatever the step is.
    if (qdown(1).empty()) return false;
    // Server 1 can stand for all, since interpolatetimes pushes the same times into each
    // downstream queue.
    const double back = qdown(1).backtime();
    if (cur_time + delta <= back) return true;
    if (ntloop_target < 1 || ntloop_target > nts) return false;
    const double target = target_time(ntloop_target);
    // With the time at 8, a step of 5 and data up to 10, the step's nominal end 13 is not covered;
    // but if the next target is 10, the step stops there and the data suffice.
    return cur_time < target && target <= back;
}

// Fixed steps go from target to target: the step is the distance to the target aimed at, which
// the merge may have moved closer.
void fittotarget() {
    using namespace vr_data;
    // Under adaptive control (tcontrol) the step is left alone, as it is when no target remains.
    // Otherwise the step can only become shorter: at time 8 with delta 5 and a target at 10 it
    // becomes 2.
    if (tcontrol || ntloop_target < 1 || ntloop_target > nts) return;
    const double d = target_time(ntloop_target) - cur_time;
    if (d > 0.0 && d < delta) delta = d;
}

}  // namespace

// Does nothing while the queued values still cover the coming step. Otherwise it drops the pairs
// the run has passed and takes in windows until the step is covered or a server ends its series.
void selfcouplerdsreceive() {
    if (!readfromus) return;
    if (covered()) return;
    if (!qdown(1).empty()) {
        const int c = sh::locate(qdown(1), qdown(1).sz(), vr_data::cur_time, iguess);
        // Pair c is the left end of the interval around the current time and must stay. The same
        // number of pairs leaves each queue, so positions keep matching across servers.
        if (c > 1) {
            for (int i = 1; i <= nup; ++i)
                for (int k = 1; k < c; ++k) qdown(i).pop_front();
            // Dropping c - 1 pairs shifts the positions: with c = 4, position 5 becomes 2.
            iguess = iguess + 1 - c;
        }
    }
    // An upstream whose steps are shorter than this run's sends several windows per step: each is
    // taken before the step uses it.
    do {
        selfcouplerreceive();
        // The window just merged may have put a target closer than the step's end, so the step is
        // shortened before coverage is tested again.
        fittotarget();
    } while (readfromus && !covered());
}

// One window from socket to target list. The raw pairs are resampled before setnexttimewindow
// discards them, and the targets are merged while mergedtimes still holds this window's times.
void selfcouplerreceive() {
    receivetimewindow();
    processtimes();
    mergetargettimes(timemintol);
    setnexttimewindow();
}

void receivetimewindow() {
    log("Receiving time window " + sh::inttostring(itime) + ", (" + sh::timetostring(tleft) + "," +
        sh::timetostring(tright) + "].");
    // All servers are read even when one of them ends its series here, so each queue is complete
    // for this window before END COMM goes out.
    for (int i = 1; i <= nup; ++i) readfromusuntilempty(i);
    if (!readfromus)
        for (int i = 1; i <= nup; ++i) sendendcommreceived(i);
    for (int i = 1; i <= nup; ++i)
        if (qup(i).empty())
            logerrorandterminate("Error: Server " + servertext(i) +
                                 " ended its series before sending any time-value pair.");
    // The first window reaches back to its start: a series that begins after it starts with its
    // first value.
    if (itime == itimefirst)
        for (int i = 1; i <= nup; ++i)
            if (qup(i).fronttime() > tleft) qup(i).push_front_tv(tleft, qup(i).frontvalue());
    // Interpolation at the start of the window needs a pair at or before tleft. Later windows
    // normally have one, because setnexttimewindow carries over the last two pairs.
    for (int i = 1; i <= nup; ++i)
        if (qup(i).fronttime() > tleft)
            logerrorandterminate("Error: Left endpoint of time window not bracketed.");
}

// Reads pairs from one server until one lies beyond the window, the peek finds no further pair, or
// END COMM arrives. Each pair passes all checks before it is queued; a failed check ends the run.
void readfromusuntilempty(int i) {
    server& s = servers(i);
    log("Receiving data from server " + servertext(i) + ".");
    for (;;) {
        double v[2] = {0.0, 0.0};
        const auto r = sh::xreadbuffer_dr(s.socket, v, 2, 0, timeouttime);
        if (r.status == f90sockets::sockstatus::timeout && r.count == 0)
            logerrorandterminate("Error: Server " + servertext(i) + " sent no time-value pair within " +
                                 sfh::tostring_r8(timeouttime) + " seconds.");
        if (r.count != 2)
            logerrorandterminate("Error receiving time-value pair or remote hung up. Number received: " +
                                 count_text(r) + " (server " + servertext(i) + ": " + r.reason() + ").");
        if (sp::is_endcomm(v[0], v[1])) {
            // One server's end stops the reading of further windows from all of them; the series
            // ends at the last time accepted from this server.
            readfromus = false;
            endtime(i) = lasttime(i);
            log("Received END COMM signal, skipping all future reads.");
            return;
        }
        // Everything the peer sends is checked before it enters the series.
        if (!std::isfinite(v[0]) || v[0] < 0.0 || !(v[0] > lasttime(i)) || !std::isfinite(v[1]) || v[1] < 0.0)
            logerrorandterminate("Error: Invalid time-value pair from server " + servertext(i) + ": " +
                                 sh::strip(serializetimevalue({v[0], v[1]})) +
                                 "; times must be finite, >= 0 and rising, values finite and >= 0.");
        if (v[1] > maxcoupledvalue)
            logerrorandterminate("Error: Value " + sfh::tostring_r8(v[1]) + " at time " +
                                 sh::timetostring(v[0]) + " from server " + servertext(i) +
                                 " is beyond any physical discharge (at most " +
                                 sfh::tostring_r8(maxcoupledvalue) + ").");
        // Bounds the queue, which would otherwise grow for as long as a server kept sending times
        // inside the window.
        if (qup(i).sz() >= maxpairswindow)
            logerrorandterminate("Error: Server " + servertext(i) + " sent more than " +
                                 sh::inttostring(maxpairswindow) + " time-value pairs in time window " +
                                 sh::inttostring(itime) + "; dropping it.");
        // Every window holds a time of each running server, as its steps are no longer than the
        // window: a pair beyond the window whose predecessor (or, first of all, the run's start)
        // lies before it means the server steps longer than it announced, and the window has
        // nothing to resample.
        if (v[0] > tright) {
            // In window (10, 20], a pair at 25 after one at 12 is accepted as the right bracket;
            // after one at 8 it stops the run, since nothing lies between 10 and 20.
            const double before = lasttime(i) > -HUGE_VAL ? lasttime(i) : vr_data::cur_time;
            if (before <= tleft)
                logerrorandterminate("Error: Server " + servertext(i) +
                                     " sent no time-value pair inside time window " + sh::inttostring(itime) +
                                     ", (" + sh::timetostring(tleft) + "," + sh::timetostring(tright) +
                                     "]: its pair at time " + sh::timetostring(v[0]) + " follows time " +
                                     sh::timetostring(before) + ", further apart than the window length " +
                                     sh::timetostring(dt) + ", the longest time step the servers announced.");
        }
        lasttime(i) = v[0];
        qup(i).push_back_tv(v[0], v[1]);
        log("Received " + serializetimevalue(qup(i).back()) + ".");
        // The pair beyond the window stays in the queue: it is the right-hand neighbour for
        // interpolating up to tright.
        if (v[0] > tright) return;
        // Peeking leaves the pair in the stream, so the next pass reads it again in full; v is
        // only scratch space here.
        const auto p = sh::xreadbuffer_dr(s.socket, v, 2, f90sockets::peek_flag, timeouttime);
        if (p.status == f90sockets::sockstatus::timeout)
            logerrorandterminate("Error: Server " + servertext(i) + " sent no time-value pair within " +
                                 sfh::tostring_r8(timeouttime) + " seconds.");
        if (p.count == 0 && p.ok()) return;
        if (p.count != 2)
            logerrorandterminate("Error peeking time-value pair or remote hung up. Server " + servertext(i) +
                                 ": " + p.reason() + ".");
    }
}

// Builds one list of times common to all servers: each series is coarsened and merged in,
// near-duplicates within timemintol are thinned out, and then all series are interpolated at the
// result.
void processtimes() {
    nmerged = 0;
    for (int i = 1; i <= nup; ++i) {
        coarsentimes(i);
        mergecoarsetimes();
    }
    sh::uniqueapprox(mergedtimes, nmerged, timemintol);
    interpolatetimes();
}

// Picks the times that matter for one server, leaving its raw queue as it was. The pairs that
// bracket the window are set aside, because only times inside it may become coupling times.
void coarsentimes(int i) {
    log("Coarsening times from server " + servertext(i) + ".");
    dequemod::deque& q = qup(i);
    timevalue first{}, last{};
    // For window (10, 20] and times 8, 12, 17, 23 the pairs at 8 and 23 come off and 12 and 17 are
    // coarsened. A pair exactly at 10 also comes off, as it belongs to the window before.
    const bool hasfirst = q.fronttime() <= tleft;
    if (hasfirst) first = q.front(), q.pop_front();
    const bool haslast = !q.empty() && q.backtime() > tright;
    if (haslast) last = q.back(), q.pop_back();
    sh::coarsentimeseries(q, q.sz(), coarsetimes, ncoarse, interperrreltol, timemintol);
    // Both brackets go back to their ends, since interpolatetimes needs them for the stretches
    // next to the window's limits.
    if (hasfirst) q.push_front_tvtype(first);
    if (haslast) q.push_back_tvtype(last);
}

void mergecoarsetimes() {
    log("Merging coarse times.");
    // mergedtimes is input and output at once, so the list gathers the servers one after another.
    sh::mergerealarrays(coarsetimes, ncoarse, mergedtimes, nmerged, mergedtimes, nmerged);
}

void interpolatetimes() {
    for (int i = 1; i <= nup; ++i) {
        log("Interpolating data from server " + servertext(i) + ".");
        // The search position starts afresh for each server, whose queue has its own times, and is
        // handed on from one merged time to the next.
        int g = 1;
        for (int j = 1; j <= nmerged; ++j) {
            double value = 0.0;
            // A server that has ended sends nothing beyond its last time: no flux there.
            if (mergedtimes(j) > endtime(i) && mergedtimes(j) > qup(i).backtime())
                value = 0.0;
            else
                sh::interpolate(qup(i), qup(i).sz(), mergedtimes(j), value, g);
            qdown(i).push_back_tv(mergedtimes(j), value);
        }
    }
    // If the first merged time is 2 in window (0, 10], a pair at 0 with the value at 2 is added,
    // so that times between 0 and 2 are bracketed as well.
    if (itime == itimefirst && nmerged > 0 && mergedtimes(1) > tleft)
        for (int i = 1; i <= nup; ++i) qdown(i).push_front_tv(tleft, qdown(i).frontvalue());
}

// Adds the coupling times to the run's target times so that steps end on them. The new list is
// complete, and the index of the next target found, before target_time and nts are replaced, as
// both steps still read the old ones.
void mergetargettimes(double tol) {
    using vr_data::nts;
    using vr_data::target_time;
    log("Updating target times.");
    rt::Array<double> list;
    if (const int st = list.allocate(std::max(1, nts + nmerged)); st != 0)
        logerrorandterminate("Error: Failed to allocate memory in mergeTargetTimes.", st);
    // Coupling times the stepping has already passed are no targets.
    int j = 1;
    while (j <= nmerged && mergedtimes(j) <= vr_data::cur_time) ++j;
    int n = 0, i = 1;
    while (i <= nts && j <= nmerged) {
        // On a tie the run's own target goes first; combinetargettimes then folds the equal
        // coupling time into it.
        if (target_time(i) <= mergedtimes(j))
            list(++n) = target_time(i++);
        else
            list(++n) = mergedtimes(j++);
    }
    while (i <= nts) list(++n) = target_time(i++);
    while (j <= nmerged) list(++n) = mergedtimes(j++);
    combinetargettimes(list, n, tol);
    if (vr_data::ntloop_target > 1) {
        // The next target is the first entry after the last one already passed. With targets 10,
        // 20, 30, next index 2 and coupling times 14 and 25, the list is 10, 14, 20, 25, 30 and
        // index 2 now means 14.
        const double last = target_time(vr_data::ntloop_target - 1);
        int k = 1;
        while (k <= n - 1 && !(list(k) > last)) ++k;
        vr_data::ntloop_target = k;
    }
    rt::Array<double> fresh;
    check_alloc(fresh.allocate(std::max(1, n)), "target_time");
    for (int k = 1; k <= n; ++k) fresh(k) = list(k);
    target_time = std::move(fresh);
    nts = n;
}

// Snaps entries of the sorted list that lie close to one of the run's own targets onto that
// target, so no tiny step arises between them. It works in place: i reads, j writes, and k is the
// current target. As the caller's list holds the targets themselves, j does not overtake i.
void combinetargettimes(rt::Array<double>& x, int& n, double tol) {
    const int m = vr_data::nts;
    if (m < 1) return;
    const rt::Array<double>& t = vr_data::target_time;
    // The reach around a target is tol, cut to half the gap to its neighbour so that two reaches
    // cannot overlap: for targets 10 and 10.4 with tol 0.5 they meet at 10.2.
    auto lo = [&](int k) { return k == 1 ? t(1) - tol : t(k) - std::min(tol, (t(k) - t(k - 1)) / 2.0); };
    auto hi = [&](int k) { return k == m ? t(m) + tol : t(k) + std::min(tol, (t(k + 1) - t(k)) / 2.0); };
    int i = 1, j = 1, k = 1, last = 0;
    while (i <= n) {
        if (k > m) {
            x(j) = x(i);
            last = j++;
            ++i;
        } else if ((lo(k) < x(i) && x(i) <= hi(k)) || x(i) == t(k)) {
            // j stays put here, so several entries near one target share a slot. With targets 10
            // and 20 and tol 0.5, the list 9.8, 10, 14, 20 becomes 10, 14, 20.
            x(j) = t(k);
            last = j;
            ++i;
        } else if (x(i) <= lo(k)) {
            x(j) = x(i);
            last = j++;
            ++i;
        } else {
            // The entry lies beyond the reach of target k, so the shared slot is closed and the
            // same entry is tested against the next target.
            ++j;
            ++k;
        }
    }
    // last is the final slot written; j may already point one past it.
    n = last;
}

void setnexttimewindow() {
    log("Updating time window.");
    for (int i = 1; i <= nup; ++i) {
        dequemod::deque& q = qup(i);
        // A single pair is all there is to carry over, so it stays.
        if (q.sz() < 2) continue;
        const timevalue b = q.back();
        q.pop_back();
        const timevalue a = q.back();
        q.clear();
        // The pair before the last goes in first to keep the times rising. After window (10, 20]
        // with times 12, 17, 23, the pairs at 17 and 23 remain and bracket the new start at 20.
        q.push_back_tvtype(a);
        q.push_back_tvtype(b);
    }
    ++itime;
    tleft = tright;
    // The end is computed from the window number rather than by adding dt, so rounding errors do
    // not build up over many windows.
    tright = itime * dt;
}

// ---- coupled boundary values ----

void selfcouplerdswrite() {
    const double st = vr_data::sim_time;
    for (int i = 1; i <= nup; ++i) {
        log("Writing data from server " + servertext(i) + ".");
        const dequemod::deque& q = qdown(i);
        const int b = servers(i).bcindex;
        const int n = q.sz();
        // Past the end of a finished series the condition stays off: an empty panel at its end.
        double tend = endtime(i);
        // While reading continues more data may follow; after the end, the last resampled time
        // also limits what can be interpolated.
        if (!readfromus && n > 0) tend = std::min(tend, q.backtime());
        if (!readfromus && (n < 2 || st > tend)) {
            if (n < 2) tend = n > 0 ? q.backtime() : st;
            // The flag limits the warning to one per server, though this branch runs at each later
            // call.
            if (!endwarned(i)) {
                endwarned(i) = 1;
                const std::string m = "Warning: Server " + servertext(i) + " has ended its series at time " +
                                      sh::timetostring(tend) + "; boundary condition " +
                                      rt::rtrim(servers(i).bcname) + " is inactive beyond it.";
                log(m);
                warningmsg(m);
            }
            bc_data::bc_time(1, b) = tend;
            bc_data::bc_time(2, b) = tend;
            bc_data::bc_val(1, b) = 0.0;
            bc_data::bc_val(2, b) = 0.0;
            continue;
        }
        double value = 0.0;
        // iguess comes back as the position of the pair at or left of st, and the panel choice
        // below relies on it. The value itself is only logged; the condition gets the two end
        // pairs.
        sh::interpolate(q, n, st, value, iguess);
        log(serializetimevalue({st, value}));
        const int g = iguess;
        // The server's flux is shared equally among the condition's nodes: 6 over 3 nodes gives 2
        // each. The lower bound of 1 avoids dividing by zero for an empty node list.
        const double m = std::max(1, bc_data::bc_nodelist(b).size);
        // Strictly between two pairs, the panel runs from pair g to pair g + 1.
        if (st != q.gettime(g)) {
            bc_data::bc_time(1, b) = q.gettime(g);
            bc_data::bc_time(2, b) = q.gettime(g + 1);
            bc_data::bc_val(1, b) = q.getvalue(g) / m;
            bc_data::bc_val(2, b) = q.getvalue(g + 1) / m;
        } else if (g == 1) {
            // Exactly on the first pair there is no earlier one, so a short panel of constant
            // value is made to end there: for time 100 it runs from 99 to 100.
            bc_data::bc_time(1, b) = 0.99 * q.gettime(1);
            bc_data::bc_time(2, b) = q.gettime(1);
            bc_data::bc_val(1, b) = q.getvalue(1) / m;
            bc_data::bc_val(2, b) = q.getvalue(1) / m;
        } else {
            // Exactly on a later pair, the panel that ends there is used, which also works on the
            // last pair, where no pair g + 1 exists.
            bc_data::bc_time(1, b) = q.gettime(g - 1);
            bc_data::bc_time(2, b) = q.gettime(g);
            bc_data::bc_val(1, b) = q.getvalue(g - 1) / m;
            bc_data::bc_val(2, b) = q.getvalue(g) / m;
        }
    }
}

}  // namespace tnw::selfcouplerdownstreammod
