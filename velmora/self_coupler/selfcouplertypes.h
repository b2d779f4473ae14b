// Records of the socket coupling: the (time, value) pair, an upstream server as a client sees it
// and a downstream client as a server sees it, with the fixed text forms used in log lines.
#pragma once

#include <string>

namespace tnw::selfcouplertypesmod {

// One time and value; its 16 bytes are also the data pair on the wire.
struct timevalue {
    double time = 0.0;
    double value = 0.0;
};
static_assert(sizeof(timevalue) == 16);

// One upstream server: host (the name followed by a NUL, 1024 characters), port, connection,
// coupled boundary condition and the upstream hydrograph asked for.
struct server {
    std::string host;
    int port = 0;
    int socket = -1;
    int bcindex = 0;
    std::string bcname;
    std::string hydrographname;
};

// One downstream client: the hydrograph it asked for and its connection; peer is the client's
// address and port as the accept saw them.
struct client {
    std::string hydrographname;
    int socket = -1;
    std::string peer;
};

// "time = " and the time in 17 characters with 10 decimals, ", value = " and the value in 15
// characters with 8 decimals: 49 characters.
std::string serializetimevalue(const timevalue& tv);
// The host without its NUL, ":" and the port, blank-padded to 1034 characters.
std::string serializeserver(const server& s);
// The socket identifier, left-adjusted in 10 characters.
std::string serializeclient(const client& c);

void printtimevalueconsole(const timevalue& tv);
void printtimevaluefile(const timevalue& tv, int unit);
void printserverconsole(const server& s);
void printserverfile(const server& s, int unit);
void printclientconsole(const client& c);
void printclientfile(const client& c, int unit);

}  // namespace tnw::selfcouplertypesmod
