// Text forms and print operations of the coupling records.
#include "velmora/self_coupler/selfcouplertypes.h"

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"

namespace tnw::selfcouplertypesmod {

// Builds the one-line texts of the coupling records and writes them out. The console printers call
// the file printers with rt::stdout_unit, and those trim the trailing padding that the serialize
// functions add, so a written line ends at its last non-blank character.
std::string serializetimevalue(const timevalue& tv) {
    return "time = " + rt::fmt("(ES17.10)", tv.time) + ", value = " + rt::fmt("(ES15.8)", tv.value);
}

std::string serializeserver(const server& s) {
    // The host text ends in a NUL: everything before its last non-blank character.
    const std::string h = rt::rtrim(s.host);
    // The last character is cut unseen, so host must carry its closing NUL: "abc" plus NUL has
    // size 4 and yields "abc". A host shorter than two characters gives an empty name, leaving ":"
    // and the port.
    std::string text = h.size() >= 2 ? h.substr(0, h.size() - 1) : std::string();
    text += ":" + std::to_string(s.port);
    return rt::padded(text, 1034);
}

std::string serializeclient(const client& c) {
    return rt::padded(std::to_string(c.socket), 10);
}

void printtimevalueconsole(const timevalue& tv) {
    printtimevaluefile(tv, rt::stdout_unit);
}
void printtimevaluefile(const timevalue& tv, int unit) {
    rt::write_line(unit, rt::rtrim(serializetimevalue(tv)));
}
void printserverconsole(const server& s) {
    printserverfile(s, rt::stdout_unit);
}
void printserverfile(const server& s, int unit) {
    rt::write_line(unit, rt::rtrim(serializeserver(s)));
}
void printclientconsole(const client& c) {
    printclientfile(c, rt::stdout_unit);
}
void printclientfile(const client& c, int unit) {
    rt::write_line(unit, rt::rtrim(serializeclient(c)));
}

}  // namespace tnw::selfcouplertypesmod
