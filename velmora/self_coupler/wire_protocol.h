// The messages between an upstream server and a downstream client: fixed lengths, no framing,
// reals as the machine's 8-byte values. Order on one connection: request header and hydrograph
// name (client), reply header and time step (server), one data pair per solved server step, the
// server's END COMM pair after its last target time, the client's END COMM pair in reply.
#pragma once

#include <string_view>

namespace tnw::selfcouplerprotocol {

inline constexpr std::string_view request_header = "INIT REQUEST    ";  // client to server, 16 bytes
inline constexpr std::string_view reply_header = "INIT RECEIVED   ";    // server to client, 16 bytes
inline constexpr int header_length = 16;
inline constexpr int name_length = 80;   // hydrograph name, blank-padded, client to server
inline constexpr int pair_values = 2;    // (time, value), 16 bytes, server to client
inline constexpr double endcomm = -1.0;  // both reals of the END COMM pair, either direction

inline bool is_endcomm(double t, double v) {
    return t == endcomm && v == endcomm;
}

}  // namespace tnw::selfcouplerprotocol
