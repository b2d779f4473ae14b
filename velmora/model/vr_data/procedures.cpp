// Procedures of the global model state: partner positions, cut-off-wall unknowns, volume fractions,
// overland storage heights, text helpers, exchange-flux node sets and the normal end of a run.
#include "velmora/model/vr_data/procedures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/records.h"
#include "rt/stop.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::vr_data {

std::string timetext(bool steady) {
    // The resize both pads a short text and cuts a long one, so the result always has exactly 80
    // characters.
    std::string t = steady ? std::string("1.e20") : rt::list_text(sim_time);
    t.resize(80, ' ');
    return t;
}

void cleartransportelemparams(transportelemparams& record) {
    record = transportelemparams{};
}

bool bcheck(int word, int n) {
    // The second remainder brings a negative n into 0..31, since % keeps the sign in C++: n = -1
    // gives -1 + 32 = 31, and n = 32 gives bit 0.
    const int bit = ((n % 32) + 32) % 32;
    return ((static_cast<unsigned>(word) >> bit) & 1u) != 0;
}

void set(int word, int& n) {
    // n is the bit number on entry and the resulting word on return, so the caller loses the bit
    // number: word 4 with n = 1 leaves n = 6. Unlike bcheck, n is not wrapped here, and a shift
    // outside 0..31 is undefined.
    n = static_cast<int>(static_cast<unsigned>(word) | (1u << n));
}

std::string inttostring(int i) {
    return rt::padded(std::to_string(i), 11);
}

std::string realtostring(double x) {
    return realtostringfmt(x, "(es21.13e3)");
}

std::string realtostringfmt(double x, std::string_view format) {
    std::string s = rt::fmt(format, x);
    // A fixed-width edit descriptor right-justifies, so the leading blanks are dropped before the
    // padding; an all-blank result becomes an empty text.
    const std::size_t first = s.find_first_not_of(' ');
    return rt::padded(first == std::string::npos ? std::string() : s.substr(first), 25);
}

std::string ordinal(int n) {
    // The last two digits decide, because 11 to 13 break the last-digit rule: 112 gives 12 and
    // "th", 121 gives 21 and "st". The absolute value lets negative numbers take the same suffix.
    const int r = std::abs(n % 100);
    if (r >= 11 && r <= 13) return "th";
    switch (r % 10) {
        case 1:
            return "st";
        case 2:
            return "nd";
        case 3:
            return "rd";
        default:
            return "th";
    }
}

double norminf(const rt::Array<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

int pmduallinkloc(int n) {
    // The dual block directly follows the nn porous-medium nodes, so unknown nn + 1 is position 1.
    // The functions below subtract the first unknown of their block and add 1: with olf_s = 501,
    // link 503 is position 3. None of them tests that the node has a partner.
    return link_pm2d(n) - nn;
}
int pmolflinkloc(int n) {
    return link_pm2olf(n) - olf_s + 1;
}
int pmfraclinkloc(int n) {
    return link_pm2frac(n) - frac_s + 1;
}
int pmchanlinkloc(int n) {
    return pmchanlink(n) - chanstartnunk + 1;
}
int pmwelllinkloc(int n) {
    return pmwelllink(n) - wellstartnunk + 1;
}
int pmtilelinkloc(int n) {
    return pmtilelink(n) - tilestartnunk + 1;
}

int getpmunknown(int n, int e) {
    // The side 1 entry tells whether n is duplicated at all; the element then selects the side.
    // The switch is tested first, so the link arrays are not read without walls.
    if (cutoffwallpm && linkpmwallnode(n, 1) > 0) return linkpmwallnode(n, linkpmwallelem(e));
    return n;
}

int getpmwallunknown(int n, int s) {
    return cutoffwallpm ? linkpmwallnode(n, s) : 0;
}

bool ispmwallnode(int n) {
    // The range test comes before the lookup, so an unknown beyond the nn nodes gives false
    // instead of an out-of-range read.
    return cutoffwallpm && n >= 1 && n <= nn && linkpmwallnode(n, 1) > 0;
}

int pmunknownlinkloc(int u) {
    if (u <= nn) return u;
    // With nn = 100 and wallnodestartpm = 501, unknown 501 becomes position 101.
    if (u >= wallnodestartpm && u <= wallnodeendpm) return u - wallnodestartpm + nn + 1;
    return 0;
}

bool ispmwallunknown(int u) {
    return cutoffwallpm && u >= wallnodestartpm && u <= wallnodeendpm;
}

double getvolumefractiondual(int e) {
    // A property number of 0 marks an element without dual continuum and must return before it is
    // used as an index into vol_fracd.
    if (!dual_continuum || iprop_dual(e) == 0) return 0.0;
    return vol_fracd(iprop_dual(e));
}

double getvolumefractionpm(int e) {
    return 1.0 - getvolumefractiondual(e);
}

double getrillstorage(int e) {
    // Folds the 3-D element number onto its column 1..ne2d. With ne2d = 200, element 400 gives 399
    // % 200 + 1 = 200 and element 401 gives 1; a plain remainder would turn 400 into 0.
    if (rillstoragebyelement) return rillsh((iolf_3d_elem_map(e) - 1) % ne2d + 1);
    return rillsh(iolf_id_elem(e));
}

double gettotalobsheight(int e) {
    return getrillstorage(e) + obstsh(iolf_id_elem(e));
}

std::string outputtimeindex(int counter) {
    // Zero-padded to the width, but never cut: a counter that outgrows the width keeps all its
    // digits, so that a later output time never replaces the files of an earlier one.
    std::string digits = rt::fmt("(i0)", counter);
    // A negative width counts as 0, since the conversion to an unsigned type would make it huge.
    // With width 4, counter 12 gives "0012" and 12345 stays as it is.
    const auto width = static_cast<std::size_t>(std::max(outputtimeindexwidth, 0));
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

void readexchfluxnodes(rt::Array<exchfluxnodeset>& sets, int& count) {
    sets.deallocate();
    // The records are read in file order, so the file must stand at the count record. Each count
    // is checked against the file before it sizes an array.
    rt::RecordReader(igen).get(count);
    // Each set takes a name, a count and a node record.
    serialrecords::check_count(igen, serialrecords::FileForm::unformatted, count, 88 + 12 + 8, 0,
                               "Exchange flux node set count");
    check_alloc(sets.allocate(std::max(count, 0)), "readExchangeFluxNodes: node sets");
    for (exchfluxnodeset& s : sets) {
        std::string name;
        rt::RecordReader(igen).get(name, 80);
        s.name = rt::rtrim(name);
        rt::RecordReader(igen).get(s.nnodes);
        serialrecords::check_count(igen, serialrecords::FileForm::unformatted, s.nnodes, 4, 0,
                                   "Nodes of exchange flux node set " + s.name);
        check_alloc(s.nodes.allocate(std::max(s.nnodes, 0)), "readExchangeFluxNodes: node set");
        // Read even for a set without nodes, because its empty record must be passed to reach the
        // next set.
        rt::RecordReader(igen).get(s.nodes);
    }
}

std::string parseunitstrans(int species, std::string_view dimension) {
    const std::string given = rt::rtrim(dimension);
    auto is = [&](const char* text) { return given == text; };
    // For a temperature species the mass dimension stands for heat, so M becomes an energy and M *
    // T^-1 a power. Only these exact spellings are replaced; other texts fall through to the plain
    // parse at the end.
    if (is_temperature.allocated() && is_temperature(species) != 0) {
        if (is("M")) return unitsparsermod::parseunits("M * L^2 * T^-2");
        if (is("M * T^-1")) return unitsparsermod::parseunits("M * L^2 * T^-3");
        if (is("M * L^-3")) {
            unitsparsermod::settempunitstoc();
            return unitsparsermod::parseunits("K");
        }
        if (is("M * L^-2 * T^-1")) return unitsparsermod::parseunits("M * T^-3");
    } else if (is_colloid.allocated() && is_colloid(species) != 0) {
        if (is("M")) return unitsparsermod::parseunits("Nc");
        if (is("M * T^-1")) return unitsparsermod::parseunits("Nc * T^-1");
        if (is("M * L^-3")) return unitsparsermod::parseunits("Nc * L^-3");
        if (is("M * L^-2 * T^-1")) return unitsparsermod::parseunits("Nc * L^-2 * T^-1");
    }
    return unitsparsermod::parseunits(given);
}

double tempcorrection(int species, int unknown) {
    if (!is_temperature.allocated() || is_temperature(species) == 0) return 1.0;
    if (!density) return rho * c_l;
    if (irelconc == 0) return rhof(unknown) * c_l;
    // The relative-concentration density carries the reference density, like the other two cases.
    const double c = cnew(static_cast<std::int64_t>(irelconc - 1) * nunk + unknown);
    // With rho = 1000, gamdens = 0.025 and c at half of cmax, the factor is 1012.5 * c_l.
    return rho * (1.0 + gamdens * c / cmax) * c_l;
}

double gettotalflowbcflux(int unknown) {
    double q = 0.0;
    auto add = [&](bool present, const rt::Array<double>& flux) {
        // The flux array is read only when its condition exists. Fluxes of opposite sign cancel in
        // the sum, and a new flow condition needs its own line below to be counted.
        if (present) q += flux(unknown);
    };
    add(existbc_head, qbc_head);
    add(existbc_flux, qbc_flux);
    add(existbc_fluxnodal, qbc_fluxnodal);
    add(existbc_fluxnodalpressure, qbc_fluxnodalpressure);
    add(existbc_fluxnodaloutlet, qbc_fluxnodaloutlet);
    add(existbc_fluxtnw, qbc_fluxtnw);
    add(existbc_irrigation, qbc_irrigation);
    add(existbc_potentialet, qbc_potentialet);
    add(existbc_freedrainage, qbc_freedrainage);
    add(existbc_simpledrain, qbc_simpledrain);
    add(existbc_tunnel, qbc_tunnel);
    add(existbc_makeupwater, qbc_makeupwater);
    add(existbc_simpleriver, qbc_simpleriver);
    add(existbc_zerodepthgradient, qbc_zerodepthgradient);
    add(existbc_criticaldepth, qbc_criticaldepth);
    add(existbc_criticaldepthchan, qbc_criticaldepthchan);
    add(existbc_zerodepthgradientchan, qbc_zerodepthgradientchan);
    add(existbc_snowmelt, qbc_snowmelt);
    add(existbc_fluidtransfer, qbc_fluidtransfer);
    add(existbc_rainsnowmelt, qbc_rainsnowmelt);
    add(existbc_reservoir, qbc_reservoir);
    add(existbc_reservoirspillway, qbc_reservoirspillway);
    return q;
}

void normalexitstop(std::optional<std::string_view> message) {
    std::string text;
    if (message) text = "\n" + rt::rtrim(*message) + "\n";
    // Three empty lines, the banner and two empty lines; the write ends the last one.
    text += "\n\n\n" + std::string(20, ' ') + "---- NORMAL EXIT ----\n\n";
    screen(text);
    listing(text);
    // The units are released only after the banner is written, because the listing file is closed
    // with them.
    newfileunitmod::freeunitall();
    rt::stop(0);
}

}  // namespace tnw::vr_data
