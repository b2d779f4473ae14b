// TCP over IPv4 for the coupling: listening on one address, accepting, connecting, and sends and
// reads that either complete or report why not. Every wait is bounded by a deadline given in
// seconds (a negative wait is unbounded); nothing here ends the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tnw::f90sockets {

enum class sockstatus { ok, closed, timeout, error };

// The outcome of a transfer: the bytes moved (values, for the typed wrappers) and why it stopped
// short when it did.
struct sockresult {
    long count = 0;
    sockstatus status = sockstatus::ok;
    int err = 0;  // errno of a failed call
    bool ok() const { return status == sockstatus::ok; }
    // "the peer closed the connection", "no data within the time-out" or the system's reason.
    std::string reason() const;
};

inline constexpr int peek_flag = 2;

// Creates an IPv4 stream socket with SO_REUSEADDR, binds it to address:port (port 0: the system
// picks one) and listens with a backlog of 128. Returns 0 and the socket, or -1 with the reason.
int listen_socket(const std::string& address, int port, int& sock, std::string& reason);
// The local port a socket is bound to (0 when it cannot be told).
int bound_port(int sock);
// Waits up to wait seconds for one connection on the listening socket. Returns 0 with the new
// connection and its peer ("address:port"), 1 when the wait passed, -1 with the reason.
int socket_accept_one(int listen_sock, double wait, int& conn, std::string& peer, std::string& reason);
// Resolves host (IPv4) and connects within wait seconds. status: 0 connected (sock the new
// connection), 1 the host could not be resolved, -1 no socket, 2 refused, unreachable or no
// answer in time. A failed attempt closes its socket and leaves sock at -1; reason says why.
void open_socket(int& sock, int port, const std::string& host, double wait, int& status, std::string& reason);
// Sends all n bytes within wait seconds (broken pipes do not raise a signal).
sockresult writebuffer(int sock, const void* data, std::size_t n, double wait);
// Reads n bytes. The first byte is awaited for first_wait seconds, the rest for rest_wait seconds
// from the first byte on. With the peek flag the call only waits for data to be pending: it
// reports n when at least one byte is pending and leaves everything in the connection.
sockresult readbuffer(int sock, void* data, std::size_t n, int flags, double first_wait, double rest_wait);
// Waits up to wait seconds until one of the sockets has data or a connection to take (a
// closed or failed connection counts as ready too); ready gets one flag per socket. Returns the
// number ready, 0 when the wait passed, -1 with errno set.
int poll_readable(const std::vector<int>& socks, double wait, std::vector<bool>& ready);
// Reads what is pending, at most n bytes, without waiting, and appends it to bytes. The count is
// the bytes read; status closed when the peer has closed the connection and nothing was pending.
sockresult readpending(int sock, std::string& bytes, std::size_t n);
// Closes the connection and marks the identifier -1; -1 is left alone.
void close_socket(int& sock);

// Typed wrappers: texts move n characters, arrays n reals of 8 bytes; counts are in characters
// or whole values. A text read is blank-filled first, an array read zero-filled.
sockresult writebuffer_s(int sock, std::string_view text, int n, double wait);
sockresult writebuffer_dv(int sock, const double* values, int n, double wait);
sockresult readbuffer_s(int sock, std::string& text, int n, double first_wait, double rest_wait);
sockresult readbuffer_dv(int sock, double* values, int n, int flags, double first_wait, double rest_wait);

}  // namespace tnw::f90sockets
