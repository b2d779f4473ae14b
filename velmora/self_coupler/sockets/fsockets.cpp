// The coupling's socket calls over POSIX, with poll deadlines on every wait.
#include "velmora/self_coupler/sockets/fsockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace tnw::f90sockets {

namespace {

using Clock = std::chrono::steady_clock;

// Turns a relative wait into one fixed end point, so a loop that wakes and waits again spends from
// the same allowance. The clock is steady, so a change of the system time neither stretches nor
// shortens a wait.
Clock::time_point deadline_of(double wait) {
    // The largest time point stands for no deadline; ms_left tests for exactly this value.
    if (wait < 0) return Clock::time_point::max();
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
}

// Milliseconds left until the deadline for poll (-1 for none), or -2 when it has passed.
int ms_left(Clock::time_point end) {
    if (end == Clock::time_point::max()) return -1;
    const auto now = Clock::now();
    if (now >= end) return -2;
    // The cast drops the fraction, so one is added: with 0.4 ms left poll gets 1 rather than 0,
    // which would make the callers spin until the deadline.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
    // The cap keeps the value within an int, so one poll may end before the deadline and callers
    // must loop. A wait of 3600 s takes four polls: three of 1000000 ms and one of about 600000.
    return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

// Waits until the socket is ready for events or the deadline passes: 1 ready, 0 timed out,
// -1 failed (errno set).
int wait_for(int sock, short events, Clock::time_point end) {
    for (;;) {
        const int ms = ms_left(end);
        if (ms == -2) return 0;
        pollfd p{sock, events, 0};
        const int r = ::poll(&p, 1, ms);
        // Error and hang-up events count as ready too; the caller's next socket call then reports
        // what happened.
        if (r > 0) return 1;
        if (r < 0 && errno != EINTR) return -1;
        // An empty poll is a time-out only once the deadline itself has passed; after a capped
        // poll the loop goes round again.
        if (r == 0 && ms >= 0 && ms_left(end) == -2) return 0;
    }
}

std::string address_text(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(ntohs(a.sin_port));
}

// Keeps the bytes already moved beside the errno, so a caller can tell a partial transfer from one
// that never began.
sockresult fail(long count, int err) {
    return {count, sockstatus::error, err};
}

}  // namespace

std::string sockresult::reason() const {
    switch (status) {
        case sockstatus::ok:
            return "no error";
        case sockstatus::closed:
            return "the peer closed the connection";
        case sockstatus::timeout:
            return "no data within the time-out";
        case sockstatus::error:
            return std::strerror(err);
    }
    return {};
}

int listen_socket(const std::string& address, int port, int& sock, std::string& reason) {
    sock = -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // Only a numeric IPv4 address gives 1 here; other text goes through the resolver.
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        addrinfo hints{}, *res = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        const int rc = ::getaddrinfo(address.c_str(), nullptr, &hints, &res);
        if (rc != 0 || !res) {
            reason = std::string("cannot resolve the address: ") + ::gai_strerror(rc);
            return -1;
        }
        // Takes just the host part of the first result, since no service was passed and the port
        // is already set. It must be copied before the list is freed.
        a.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        ::freeaddrinfo(res);
    }
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    const int one = 1;
    // SO_REUSEADDR has to be set before the bind to have effect; it lets a restarted run bind
    // while old connections on the port are still in TIME_WAIT. The chain stops at the first
    // failing call, so errno belongs to that call.
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 128) != 0) {
        // The text is taken before the close, which may change errno.
        reason = std::strerror(errno);
        ::close(s);
        return -1;
    }
    sock = s;
    return 0;
}

int bound_port(int sock) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

int socket_accept_one(int listen_sock, double wait, int& conn, std::string& peer, std::string& reason) {
    // One deadline covers all retries, so connections that vanish before being accepted do not
    // prolong the wait.
    const auto end = deadline_of(wait);
    for (;;) {
        const int w = wait_for(listen_sock, POLLIN, end);
        if (w == 0) return 1;
        if (w < 0) {
            reason = std::strerror(errno);
            return -1;
        }
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const int c = ::accept4(listen_sock, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
        if (c >= 0) {
            conn = c;
            peer = address_text(a);
            return 0;
        }
        // A connection that went away between the poll and the accept: wait for the next.
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        reason = std::strerror(errno);
        return -1;
    }
}

// The wait bounds the connect alone; the name lookup comes before its deadline is set. Only the
// first resolved address is tried.
void open_socket(int& sock, int port, const std::string& host, double wait, int& status,
                 std::string& reason) {
    sock = -1;
    status = 0;
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
    if (rc != 0 || !res) {
        reason = std::string("cannot resolve the host: ") + ::gai_strerror(rc);
        status = 1;
        return;
    }
    const int s = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    if (s < 0) {
        reason = std::strerror(errno);
        ::freeaddrinfo(res);
        status = -1;
        return;
    }
    // Connect without blocking so that an unanswering host is given up after the wait.
    const int fl = ::fcntl(s, F_GETFL, 0);
    ::fcntl(s, F_SETFL, fl | O_NONBLOCK);
    // On the non-blocking socket this normally returns at once with EINPROGRESS, and the outcome
    // is collected below.
    int r = ::connect(s, res->ai_addr, res->ai_addrlen);
    ::freeaddrinfo(res);
    int err = 0;
    if (r != 0 && errno == EINPROGRESS) {
        // A socket becomes writable when the attempt ends, whether it succeeded or failed, so
        // readiness alone proves nothing and SO_ERROR must be asked.
        const int w = wait_for(s, POLLOUT, deadline_of(wait));
        if (w == 1) {
            socklen_t len = sizeof err;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        } else {
            // A passed deadline sets no errno, so ETIMEDOUT is supplied to give the reason a text
            // and to take the common failure path.
            err = w == 0 ? ETIMEDOUT : errno;
        }
    } else if (r != 0) {
        err = errno;
    }
    if (err != 0) {
        reason = std::strerror(err);
        ::close(s);
        status = 2;
        return;
    }
    ::fcntl(s, F_SETFL, fl);
    sock = s;
}

// Sends first and polls only when the socket's buffer is full. The deadline is set once, so slow
// progress does not extend it.
sockresult writebuffer(int sock, const void* data, std::size_t n, double wait) {
    const auto end = deadline_of(wait);
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::send(sock, p + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            // A send may take only part: if 10 bytes of a 16-byte pair go out, the next round
            // sends the remaining 6 from offset 10.
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Both codes mean the peer is gone, which callers see as closed rather than as a
            // system error.
            if (errno == EPIPE || errno == ECONNRESET)
                return {static_cast<long>(done), sockstatus::closed, errno};
            return fail(static_cast<long>(done), errno);
        }
        const int w = wait_for(sock, POLLOUT, end);
        if (w == 0) return {static_cast<long>(done), sockstatus::timeout, 0};
        if (w < 0) return fail(static_cast<long>(done), errno);
    }
    return {static_cast<long>(done), sockstatus::ok, 0};
}

// Reads until n bytes are in, trying the socket before each wait so that bytes already buffered
// need no poll. On a shortfall the count says how many bytes of data were filled.
sockresult readbuffer(int sock, void* data, std::size_t n, int flags, double first_wait, double rest_wait) {
    char* p = static_cast<char*>(data);
    auto end = deadline_of(first_wait);
    if (flags & peek_flag) {
        const int w = wait_for(sock, POLLIN, end);
        if (w == 0) return {0, sockstatus::timeout, 0};
        if (w < 0) return fail(0, errno);
        for (;;) {
            const ssize_t r = ::recv(sock, p, n, MSG_PEEK | MSG_DONTWAIT);
            // Reports the n asked for, not the bytes seen: with 3 bytes pending and n at 16 the
            // count is 16. Callers must not take it as proof that a whole message has arrived.
            if (r > 0) return {static_cast<long>(n), sockstatus::ok, 0};
            if (r == 0) return {0, sockstatus::closed, 0};
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (wait_for(sock, POLLIN, end) == 1) continue;
                return {0, sockstatus::timeout, 0};
            }
            if (errno == ECONNRESET) return {0, sockstatus::closed, errno};
            return fail(0, errno);
        }
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::recv(sock, p + done, n - done, MSG_DONTWAIT);
        if (r > 0) {
            // The first byte replaces the deadline once. With waits of 300 s and 5 s, a message
            // that starts after 120 s must be complete by 125 s.
            if (done == 0) end = deadline_of(rest_wait);
            done += static_cast<std::size_t>(r);
            continue;
        }
        // A count of 0 here means the peer closed before this message began; a larger one means it
        // was cut off midway.
        if (r == 0) return {static_cast<long>(done), sockstatus::closed, 0};
        if (errno == EINTR) continue;
        if (errno == ECONNRESET) return {static_cast<long>(done), sockstatus::closed, errno};
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(static_cast<long>(done), errno);
        const int w = wait_for(sock, POLLIN, end);
        if (w == 0) return {static_cast<long>(done), sockstatus::timeout, 0};
        if (w < 0) return fail(static_cast<long>(done), errno);
    }
    return {static_cast<long>(done), sockstatus::ok, 0};
}

int poll_readable(const std::vector<int>& socks, double wait, std::vector<bool>& ready) {
    ready.assign(socks.size(), false);
    std::vector<pollfd> p(socks.size());
    // Order is kept, so ready[k] belongs to socks[k]. Poll ignores a negative descriptor, so a
    // slot holding -1 is never marked ready.
    for (std::size_t k = 0; k < socks.size(); ++k) p[k] = {socks[k], POLLIN, 0};
    const auto end = deadline_of(wait);
    for (;;) {
        const int ms = ms_left(end);
        // Even when the deadline has passed the sockets are looked at once without blocking, so a
        // wait of 0 works as a plain check.
        const int r = ::poll(p.data(), p.size(), ms == -2 ? 0 : ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // Goes round again when a capped poll ended before the deadline.
        if (r == 0 && ms != -2 && ms_left(end) != -2) continue;
        int n = 0;
        for (std::size_t k = 0; k < p.size(); ++k)
            if (p[k].revents != 0) ready[k] = true, ++n;
        return n;
    }
}

sockresult readpending(int sock, std::string& bytes, std::size_t n) {
    // Without this test a recv of length 0 would return 0 and be mistaken for a closed connection.
    if (n == 0) return {0, sockstatus::ok, 0};
    std::string buf(n, '\0');
    for (;;) {
        const ssize_t r = ::recv(sock, buf.data(), n, MSG_DONTWAIT);
        if (r > 0) {
            bytes.append(buf.data(), static_cast<std::size_t>(r));
            return {static_cast<long>(r), sockstatus::ok, 0};
        }
        if (r == 0) return {0, sockstatus::closed, 0};
        if (errno == EINTR) continue;
        // Nothing pending is a normal outcome: ok with a count of 0, as opposed to closed with a
        // count of 0.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, sockstatus::ok, 0};
        if (errno == ECONNRESET) return {0, sockstatus::closed, errno};
        return fail(0, errno);
    }
}

void close_socket(int& sock) {
    if (sock < 0) return;
    ::close(sock);
    // Resetting the caller's variable makes a second call harmless; the system may since have
    // given the same number to another connection.
    sock = -1;
}

sockresult writebuffer_s(int sock, std::string_view text, int n, double wait) {
    std::string buf(text.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0));
    // Cuts or blank-pads the text to exactly n characters, since the messages have fixed lengths:
    // "abc" with n of 5 goes out as "abc" and two blanks. An n of 0 or less sends nothing.
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
    return writebuffer(sock, buf.data(), buf.size(), wait);
}

sockresult writebuffer_dv(int sock, const double* values, int n, double wait) {
    sockresult r = writebuffer(sock, values, sizeof(double) * static_cast<std::size_t>(n), wait);
    // Integer division drops a value sent only in part: 12 bytes count as 1.
    r.count /= static_cast<long>(sizeof(double));
    return r;
}

sockresult readbuffer_s(int sock, std::string& text, int n, double first_wait, double rest_wait) {
    // The text is sized first because the read writes straight into it; after a short read the
    // tail stays blank and the length is still n.
    text.assign(static_cast<std::size_t>(n), ' ');
    return readbuffer(sock, text.data(), text.size(), 0, first_wait, rest_wait);
}

sockresult readbuffer_dv(int sock, double* values, int n, int flags, double first_wait, double rest_wait) {
    // Bytes land in a separate buffer, so a half-received value never reaches the caller's array.
    std::vector<char> buf(sizeof(double) * static_cast<std::size_t>(n), 0);
    sockresult r = readbuffer(sock, buf.data(), buf.size(), flags, first_wait, rest_wait);
    if (flags & peek_flag) {
        // A peek returns before values is touched, so the array keeps its old contents.
        r.count /= static_cast<long>(sizeof(double));
        return r;
    }
    for (int i = 0; i < n; ++i) values[i] = 0.0;
    // After 12 of 16 bytes, whole is 1: values[0] is set and values[1] stays 0. The 4 odd bytes
    // are dropped though already taken from the connection, so a later read would not start on a
    // value boundary.
    const long whole = r.count / static_cast<long>(sizeof(double));
    std::memcpy(values, buf.data(), sizeof(double) * static_cast<std::size_t>(whole));
    r.count = whole;
    return r;
}

}  // namespace tnw::f90sockets
