// The upstream side of the coupling: a run that listens for a fixed number of downstream runs,
// answers their handshakes and sends each the (time, flux) pair of the hydrograph it asked for
// after every solved step.
#pragma once

#include <string>

#include "rt/array.h"
#include "velmora/self_coupler/logger.h"
#include "velmora/self_coupler/selfcouplertypes.h"

namespace tnw::selfcouplerupstreammod {

inline loggermod::logger logging;                        // "self_coupler_us.log"
inline int ndn = 0;                                      // number of client slots
inline rt::Array<selfcouplertypesmod::client> clients;  // one record per slot, in accept order
inline rt::Array<int> ihydrographs;                      // slot's hydrograph index, 0 for no client
inline double timeouttime = 300.0;                       // wait for all clients, and for END COMM
inline int listensocket = -1;                            // the listening connection

// Opens the log, makes the slot tables, checks that the model has hydrographs, reads the time-out.
void selfcouplerusinit(int n);
void settimeouttime();
// Listens on address:port (the record's port; 0 lets the system choose, and the log names the
// port taken) and fills every slot before the time-out passes.
void selfcouplerusconnecttoclients(selfcouplertypesmod::server& rec, const std::string& address);
// Accepts one connection and takes it through the handshake for slot i within wait seconds. A peer
// that sends something else than a request for one of this model's hydrographs is logged and
// closed and takes no slot: the result is then false.
bool establishconntods(selfcouplertypesmod::server& rec, int i, double wait);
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
