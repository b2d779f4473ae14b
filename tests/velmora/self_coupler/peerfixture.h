// Fake peers of the coupling on the loopback interface: raw sockets with bounded waits, the
// models a coupling server and client need, and the coupling runs in forked children.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "rt/text.h"
#include "support/concurrentrun.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/self_coupler/deque.h"

namespace tnw::coupling_test {

using namespace std::chrono_literals;

// The times and the values of a deque, front to back.
inline std::vector<double> times(const dequemod::deque& q) {
    std::vector<double> v;
    for (int i = 1; i <= q.sz(); ++i) v.push_back(q.gettime(i));
    return v;
}
inline std::vector<double> values(const dequemod::deque& q) {
    std::vector<double> v;
    for (int i = 1; i <= q.sz(); ++i) v.push_back(q.getvalue(i));
    return v;
}

inline std::string slurp(const std::string& name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A listening socket on 127.0.0.1 at a port the system picks.
inline int listen_any(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(s, 8);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

// Whether a connection waits on the listening socket within the time given.
inline bool pending(int listen_sock, int ms) {
    pollfd p{listen_sock, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

inline int accept_within(int listen_sock, int ms) {
    if (!pending(listen_sock, ms)) return -1;
    return ::accept(listen_sock, nullptr, nullptr);
}

inline int connect_to(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

inline void send_bytes(int s, const void* p, std::size_t n) {
    ::send(s, p, n, MSG_NOSIGNAL);
}
inline void send_text(int s, const std::string& t, std::size_t n) {
    send_bytes(s, rt::padded(t, n).data(), n);
}
inline void send_reals(int s, const std::vector<double>& v) {
    send_bytes(s, v.data(), 8 * v.size());
}

// Reads up to n bytes, waiting at most ms for each part; the bytes that came before the peer
// closed or the wait passed.
inline std::string recv_upto(int s, std::size_t n, int ms = 5000) {
    std::string out;
    while (out.size() < n) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) break;
        char buf[256];
        const ssize_t r = ::recv(s, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
}

// Whether the peer has closed the connection (within ms), having sent nothing more.
inline bool closed_by_peer(int s, int ms = 5000) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return false;
    char c;
    return ::recv(s, &c, 1, 0) == 0;
}

inline std::vector<double> reals(const std::string& bytes) {
    std::vector<double> v(bytes.size() / 8);
    std::memcpy(v.data(), bytes.data(), 8 * v.size());
    return v;
}

// The port a coupling server listens on, as its log names it (0 when it did not within 10 s).
inline int logged_port() {
    int port = 0;
    testing::wait_until(
        [&] {
            std::smatch m;
            const std::string log = slurp("self_coupler_us.log");
            static const std::regex re("Listening on 127\\.0\\.0\\.1:([0-9]+)\\.");
            if (std::regex_search(log, m, re)) port = std::stoi(m[1]);
            return port != 0;
        },
        10s);
    return port;
}

// An upstream model with the one hydrograph "Outlet" whose overland flux is flux; its step ends at
// time 5 on its last target time.
inline void upstream_model(double flux) {
    vr_data::hydrograph = true;
    vr_data::nhyd = 1;
    vr_data::label_hyd.allocate(1);
    vr_data::label_hyd(1) = rt::padded("Outlet", 80);
    vr_data::hyd_olf_flux.allocate(1);
    vr_data::hyd_pm2olf_flux.allocate(1);
    vr_data::hyd_olf_flux(1) = flux;
    vr_data::hyd_pm2olf_flux(1) = 0.0;
    vr_data::channelsexist = false;
    vr_data::delta = 1.0;
    vr_data::deltamax = 2.5;
    vr_data::sim_time = 5.0;
    vr_data::at_target_time = true;
    vr_data::nts = 1;
    vr_data::ntloop_target = 1;
}

// A downstream model with one condition "inflow" of the given type and panel count.
inline void downstream_model(int type = 11, int npanel = 2) {
    bc_data::nbc = 1;
    bc_data::bc_name.allocate(1);
    bc_data::bc_name(1) = "inflow";
    bc_data::bc_type.allocate(1);
    bc_data::bc_type(1) = type;
    bc_data::bc_npanel.allocate(1);
    bc_data::bc_npanel(1) = npanel;
    bc_data::bc_time.allocate(2, 1);
    bc_data::bc_val.allocate(2, 1);
    bc_data::bc_nodelist.allocate(1);
    vr_data::deltamin = 0.01;
    vr_data::deltamax = 1.0;
    vr_data::cur_time = 0.0;
    vr_data::delta = 0.5;
    vr_data::nts = 1;
    vr_data::target_time.allocate(1);
    vr_data::target_time(1) = 100.0;
    vr_data::ntloop_target = 1;
}

inline void set_env(const std::vector<std::pair<std::string, std::string>>& env) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
}

}  // namespace tnw::coupling_test
