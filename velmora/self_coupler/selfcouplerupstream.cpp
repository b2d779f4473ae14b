// The upstream coupling server: connection of its clients, the handshake, the per-step sends and
// the closing exchange. A client that misbehaves after its handshake is dropped, so that the run
// still reaches its final outputs.
#include "velmora/self_coupler/selfcouplerupstream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "rt/clock.h"
#include "rt/stop.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/self_coupler/selfcouplerhelpers.h"
#include "velmora/self_coupler/wire_protocol.h"

namespace tnw::selfcouplerupstreammod {

namespace sh = selfcouplerhelpersmod;
namespace sp = selfcouplerprotocol;
using selfcouplertypesmod::serializeclient;
using selfcouplertypesmod::timevalue;

namespace {

void log(const std::string& m) {
    loggermod::writelogger(logging, m);
}

std::string id(int i) {
    return rt::rtrim(serializeclient(clients(i)));
}
// The slot's identifier and the peer's address: "7 (127.0.0.1:40112)".
std::string who(int i) {
    return id(i) + " (" + clients(i).peer + ")";
}

// Bytes as they came, printable characters kept and the rest as \xNN.
std::string shown(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return rt::rtrim(out);
}

bool printable(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 32 && c < 127; });
}

// A peer that failed its handshake: logged with its address, closed, and its slot stays free.
bool reject(int& conn, const std::string& peer, const std::string& message) {
    log(message);
    log("Closing connection from " + peer + "; the slot stays free.");
    f90sockets::close_socket(conn);
    return false;
}

// A client whose connection failed after its handshake: no more is sent to or awaited from it.
void dropclient(int i, const std::string& message) {
    log(message);
    log("Warning: Dropping client " + who(i) + ".");
    f90sockets::close_socket(clients(i).socket);
    ihydrographs(i) = 0;
}

std::string count_text(const f90sockets::sockresult& r) {
    return sh::inttostring(static_cast<int>(r.count)) + (r.ok() ? "" : " (" + r.reason() + ")");
}

}  // namespace

void selfcouplerusinit(int n) {
    loggermod::openlogger(logging, "self_coupler_us.log");
    log("--- Start logging ---");
    loggermod::echoonlogger(logging);
    loggermod::echolstonlogger(logging);
    log("Initializing server.");
    ndn = n;
    clients.deallocate();
    if (const int st = clients.allocate(n); st != 0)
        logerrorandterminate("Error: Unable to allocate array of clients.", st);
    if (!vr_data::hydrograph) logerrorandterminate("Error: No hydrographs specified in upstream model.");
    ihydrographs.deallocate();
    if (const int st = ihydrographs.allocate(n); st != 0)
        logerrorandterminate("Error: Unable to allocate array of hydrographs.", st);
    ihydrographs.fill(0);
    settimeouttime();
}

void settimeouttime() {
    std::string text;
    utilsmod::readenvvarordefault("SELF_COUPLER_SERVER_TIMEOUT_TIME", "300", text, 64);
    int st = 0;
    stringhelpersmod::str2r8(text, timeouttime, &st);
    if (st != 0)
        logerrorandterminate("Error: Conversion of server timeout time from " + sh::strip(text) + " failed.",
                             st);
    log("Server timeout time (seconds): " + stringhelpersmod::tostring_r8(timeouttime));
}

namespace {

// A connection taken from the listening socket whose handshake is still coming in.
struct Pending {
    int conn = -1;
    std::string peer;
    std::string bytes;      // what has arrived of the request header and the name
    double deadline = 0.0;  // wall-clock time by which the whole request must be in
};

constexpr std::size_t request_bytes = sp::header_length + sp::name_length;
// Handshakes served at once; further connections wait in the listening queue.
constexpr std::size_t most_pending = 64;

// The report of a request that stopped short: which part was short, by how much, and why.
std::string shortrequest(const Pending& p, const std::string& why) {
    const std::size_t n = p.bytes.size();
    if (n < sp::header_length)
        return "Error: Header size does not match expected. Expected: 16, received: " +
               sh::inttostring(int(n)) + " (" + why + ").";
    return "Error: Invalid length for hydrograph name. Expected: 80, received: " +
           sh::inttostring(int(n - sp::header_length)) + " (" + why + ").";
}

bool wrongheader(const Pending& p) {
    return p.bytes.size() >= sp::header_length &&
           p.bytes.compare(0, sp::header_length, sp::request_header) != 0;
}

}  // namespace

void selfcouplerusconnecttoclients(selfcouplertypesmod::server& rec, const std::string& address) {
    log("Establishing connections to clients on port " + sh::inttostring(rec.port) + ".");
    std::string reason;
    if (f90sockets::listen_socket(address, rec.port, listensocket, reason) != 0)
        logerrorandterminate("Error: Unable to listen on " + address + ":" + sh::inttostring(rec.port) +
                             ": " + reason + ".");
    rec.socket = listensocket;
    log("Listening on " + address + ":" + sh::inttostring(f90sockets::bound_port(listensocket)) + ".");
    // The handshakes of all connections are served together: a peer that connects and sends
    // nothing (or too little) holds up no other, and is turned away after the I/O time-out
    // without taking a slot, while the wait for the clients runs on.
    const double start = rt::wall_time();
    std::vector<Pending> pending;
    int filled = 0;
    log("Listening for client on socket: " + sh::inttostring(rec.socket) + ".");
    while (filled < ndn) {
        double now = rt::wall_time();
        const double left = timeouttime - (now - start);
        for (std::size_t k = 0; k < pending.size();) {
            if (pending[k].deadline <= now) {
                reject(pending[k].conn, pending[k].peer,
                       shortrequest(pending[k], "no data within the time-out"));
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                ++k;
            }
        }
        // Once the wait has passed no connection is taken any more; a handshake already under way
        // still has its I/O time-out to complete.
        const bool waiting = left > 0.0;
        if (!waiting && pending.empty())
            logerrorandterminate("Server has timed out waiting for client connections.");
        double wait = waiting ? left : HUGE_VAL;
        for (const Pending& p : pending) wait = std::min(wait, p.deadline - now);
        std::vector<int> socks;
        const bool listening = waiting && pending.size() < most_pending;
        if (listening) socks.push_back(rec.socket);
        for (const Pending& p : pending) socks.push_back(p.conn);
        std::vector<bool> ready;
        if (f90sockets::poll_readable(socks, std::max(wait, 0.0), ready) < 0)
            logerrorandterminate(std::string("Error: Waiting for client connections failed: ") +
                                 std::strerror(errno) + ".");
        now = rt::wall_time();
        // Requests that came in: each is read as far as it has arrived.
        const std::size_t first = listening ? 1 : 0;
        std::vector<Pending> still;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            Pending& p = pending[k];
            if (!ready[first + k] || filled == ndn) {
                still.push_back(std::move(p));
                continue;
            }
            const auto r = f90sockets::readpending(p.conn, p.bytes, request_bytes - p.bytes.size());
            if (!r.ok()) {
                reject(p.conn, p.peer, shortrequest(p, r.reason()));
            } else if (wrongheader(p)) {
                reject(p.conn, p.peer,
                       "Server: Expected 'INIT REQUEST' header but received: " +
                           shown(p.bytes.substr(0, sp::header_length)) + ", ignoring it...");
            } else if (p.bytes.size() == request_bytes) {
                if (establishconntods(filled + 1, p.conn, p.peer, p.bytes.substr(sp::header_length)))
                    ++filled;
            } else {
                still.push_back(std::move(p));
            }
        }
        pending = std::move(still);
        if (listening && ready[0] && filled < ndn) {
            int conn = -1;
            std::string peer;
            // The connection is pending: the short wait only lets the accept see it.
            const int rc = sh::xacceptone(rec.socket, 0.01, conn, peer, reason);
            if (rc < 0) logerrorandterminate("Error: Accepting a client connection failed: " + reason + ".");
            if (rc == 0) {
                log("Accepted client with socket: " + sh::inttostring(conn) + ".");
                log("Client address: " + peer + ".");
                pending.push_back({conn, peer, {}, now + sh::iotimeouttime});
            }
        }
    }
    for (Pending& p : pending) reject(p.conn, p.peer, "Server: Every client slot is taken.");
}

bool establishconntods(int i, int& conn, const std::string& peer, const std::string& name) {
    if (!printable(name))
        return reject(conn, peer,
                      "Error: Hydrograph name holds characters that are not printable: " + shown(name) + ".");
    // The name is looked up before the reply, so that a client asking for a hydrograph this model
    // lacks gets no answer: it sees the connection closed during the handshake.
    int h = 0;
    if (!findhydrograph(name, h))
        return reject(conn, peer, "Error: Unable to find hydrograph " + rt::rtrim(name) + ".");

    const double dt = std::max(vr_data::delta, vr_data::deltamax);
    auto r = f90sockets::writebuffer_s(conn, sp::reply_header, sp::header_length, sh::iotimeouttime);
    if (r.ok()) r = f90sockets::writebuffer_dv(conn, &dt, 1, sh::iotimeouttime);
    if (!r.ok()) return reject(conn, peer, "Error: Sending the handshake reply failed: " + r.reason() + ".");
    log("Server: INIT RECEIVED");
    clients(i).socket = conn;
    clients(i).hydrographname = name;
    clients(i).peer = peer;
    ihydrographs(i) = h;
    conn = -1;
    return true;
}

bool findhydrograph(const std::string& name, int& index) {
    const std::string want = rt::rtrim(name);
    for (int k = 1; k <= vr_data::nhyd; ++k) {
        if (rt::rtrim(vr_data::label_hyd(k)) == want) {
            index = k;
            return true;
        }
    }
    index = 0;
    return false;
}

void selfcouplerussend() {
    for (int i = 1; i <= ndn; ++i)
        if (ihydrographs(i) != 0) sendtods(i);
}

void sendtods(int i) {
    log("Sending data to client " + id(i) + ".");
    const timevalue tv{vr_data::sim_time, getflux(i)};
    log(selfcouplertypesmod::serializetimevalue(tv) + ".");
    const double pair[2] = {tv.time, tv.value};
    auto r = sh::xwritebuffer_dr(clients(i).socket, pair, 2);
    if (!r.ok())
        return dropclient(i, "Warning: Sending to client " + who(i) + " failed: " + r.reason() + ".");
    if (vr_data::at_target_time && vr_data::ntloop_target >= vr_data::nts) {
        log("Sending END COMM signal.");
        const double end[2] = {sp::endcomm, sp::endcomm};
        r = sh::xwritebuffer_dr(clients(i).socket, end, 2);
        if (!r.ok()) dropclient(i, "Warning: Sending to client " + who(i) + " failed: " + r.reason() + ".");
    }
}

double getflux(int i) {
    const int h = ihydrographs(i);
    const double x = vr_data::channelsexist ? vr_data::hyd_chan_flux(h) + vr_data::hyd_pmolf2chan_flux(h)
                                            : vr_data::hyd_olf_flux(h) + vr_data::hyd_pm2olf_flux(h);
    if (std::isnan(x)) return x;
    return x > 0.0 ? x : 0.0;
}

void selfcouplerusdestroy() {
    checkclientendcomm();
    selfcoupleruscleanup();
}

void checkclientendcomm() {
    log("Listening for END COMM signal from clients.");
    bool all = true;
    for (int i = 1; i <= ndn; ++i) {
        // Every slot held a client after the handshakes: an index of 0 is a client dropped since.
        if (ihydrographs(i) == 0) {
            all = false;
            continue;
        }
        double v[2] = {0.0, 0.0};
        const auto r = sh::xreadbuffer_dr(clients(i).socket, v, 2, 0, timeouttime);
        if (r.count != 2) {
            dropclient(i, "Error receiving END COMM signal or remote hung up. Number received: " +
                              count_text(r) + ". Client " + who(i) + ".");
            all = false;
        } else if (sp::is_endcomm(v[0], v[1])) {
            log("Received END COMM signal from client " + id(i) + ".");
        } else {
            dropclient(i, "Error receiving END COMM signal from client " + who(i) + ": received " +
                              selfcouplertypesmod::serializetimevalue({v[0], v[1]}) + ".");
            all = false;
        }
    }
    if (all)
        log("Received END COMM signal from all clients.");
    else
        log("Warning: Not every client sent its END COMM signal.");
}

void selfcoupleruscleanup() {
    loggermod::echoofflogger(logging);
    loggermod::echolstofflogger(logging);
    log("--- Stop logging ---");
    if (logging.unit > 0) loggermod::closelogger(logging);
    for (int i = 1; i <= static_cast<int>(clients.size()); ++i) f90sockets::close_socket(clients(i).socket);
    f90sockets::close_socket(listensocket);
    clients.deallocate();
    ihydrographs.deallocate();
    ndn = 0;
}

void logerrorandterminate(const std::string& message, const int* status) {
    log(message);
    if (status) log("Error number: " + stringhelpersmod::tostring_i4(*status));
    log("Terminating...");
    selfcoupleruscleanup();
    newfileunitmod::freeunitall();
    rt::stop(1);
}

}  // namespace tnw::selfcouplerupstreammod
