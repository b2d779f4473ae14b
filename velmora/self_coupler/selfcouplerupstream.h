// The upstream side of the coupling: a run that listens for a fixed number of downstream runs,
// answers their handshakes and sends each the (time, flux) pair of the hydrograph it asked for
// after every solved step.
#pragma once

#include <string>

#include "rt/array.h"
#include "velmora/self_coupler/logger.h"
#include "velmora/self_coupler/selfcouplertypes.h"

namespace tnw::selfcouplerupstreammod {

inline loggermod::logger logging;                       // "self_coupler_us.log"
inline int ndn = 0;                                     // number of client slots
inline rt::Array<selfcouplertypesmod::client> clients;  // one record per slot, in accept order
inline rt::Array<int> ihydrographs;                     // slot's hydrograph index, 0 for no client
inline double timeouttime = 300.0;                      // wait for all clients, and for END COMM
inline int listensocket = -1;                           // the listening connection

// Opens the log, makes the slot tables, checks that the model has hydrographs, reads the time-out.
void selfcouplerusinit(int n);
void settimeouttime();
// Listens on address:port (the record's port; 0 lets the system choose, and the log names the
// port taken) and fills every slot before the time-out passes. The handshakes of all connections
// are served together; one that does not complete within the I/O time-out is turned away.
void selfcouplerusconnecttoclients(selfcouplertypesmod::server& rec, const std::string& address);
// The rest of the handshake for slot i once a connection's request header and hydrograph name
// are in: a name that is not printable or names no hydrograph of this model is logged and the
// connection closed, taking no slot (false); otherwise the reply goes out, the slot takes the
// connection (conn becomes -1) and the result is true.
bool establishconntods(int i, int& conn, const std::string& peer, const std::string& name);
bool findhydrograph(const std::string& name, int& index);
void selfcouplerussend();
void sendtods(int i);
double getflux(int i);
void selfcouplerusdestroy();
void checkclientendcomm();
void selfcoupleruscleanup();
[[noreturn]] void logerrorandterminate(const std::string& message, const int* status = nullptr);
[[noreturn]] inline void logerrorandterminate(const std::string& message, int status) {
    logerrorandterminate(message, &status);
}

}  // namespace tnw::selfcouplerupstreammod
