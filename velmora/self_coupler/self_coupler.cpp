// The socket coupling as the time loop drives it: the configuration of the server and of the
// client from the environment, and their start.
#include "velmora/self_coupler/self_coupler.h"

#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/self_coupler/selfcouplerdownstream.h"
#include "velmora/self_coupler/selfcouplerhelpers.h"
#include "velmora/self_coupler/selfcouplerupstream.h"

namespace tnw {

namespace sh = selfcouplerhelpersmod;

// Reads and checks the port, the number of clients and the address in turn, then waits for the
// clients. The server flag is set last, so the run counts as a server only once the connection
// call has returned.
void selfcouplerserverinit() {
    std::string text;
    utilsmod::readenvvarordefault("SELF_COUPLER_SERVER_PORT", "", text, 8);
    // A blank port means that this run is no server; the other server settings are then not even
    // read.
    if (sh::strip(text).empty()) return;
    selfcouplertypesmod::server rec;
    int st = 0;
    stringhelpersmod::str2i4(text, rec.port, &st);
    if (st != 0) input_error_stat(st, "Self-Coupler Server: Conversion of port number to integer failed.");
    if (rec.port < 0) input_error("Self-Coupler Server: Port number must be >= 0.");
    if (rec.port > 65535) input_error("Self-Coupler Server: Port number must be <= 65535.");
    utilsmod::readenvvarordefault("SELF_COUPLER_NUM_CLIENTS", "", text, 8);
    if (sh::strip(text).empty())
        input_error(
            "Self-Coupler Server: Set number of clients with environment variable SELF_COUPLER_NUM_CLIENTS.");
    int n = 0;
    stringhelpersmod::str2i4(text, n, &st);
    if (st != 0)
        input_error_stat(st, "Self-Coupler Server: Conversion of number of clients to integer failed.");
    if (n < 1) input_error("Self-Coupler Server: Number of clients must be >= 1.");
    std::string address;
    utilsmod::readenvvarordefault("SELF_COUPLER_SERVER_ADDRESS", "127.0.0.1", address, 1024);
    address = sh::strip(address);
    // An address of blanks only falls back to the loopback address, as an unset one does.
    if (address.empty()) address = "127.0.0.1";
    // A step that a multi-model master refuses would already have been sent, and its redo would
    // send a time twice.
    if (vr_data::interactive_run)
        input_error("Self-Coupler Server: A coupling server cannot run under the multi-model switch.");
    sh::setiotimeouttime();
    // The host is stored with a closing NUL, the form the client's list parser also builds; the
    // plain address goes along separately for the connection call.
    rec.host = address + '\0';
    selfcouplerupstreammod::selfcouplerusinit(n);
    selfcouplerupstreammod::selfcouplerusconnecttoclients(rec, address);
    vr_data::selfcouplerisserver = true;
}

// Turns the server list into records and hands them to selfcouplerdsinit, which assigns them to
// its own array; the local list can therefore be released at the end.
void selfcouplerclientinit() {
    std::string text;
    utilsmod::readenvvarordefault("SELF_COUPLER_UPSTREAM_SERVERS", "", text, 1024);
    if (sh::strip(text).empty()) return;
    rt::Array<selfcouplertypesmod::server> list;
    selfcouplerdownstreammod::selfcouplerdsparseserverslist(text, list);
    // The handshake inside selfcouplerdsinit already passes the I/O timeout to its socket calls,
    // so it is set beforehand.
    sh::setiotimeouttime();
    selfcouplerdownstreammod::selfcouplerdsinit(list);
    vr_data::selfcouplerisclient = true;
    list.deallocate();
}

}  // namespace tnw
