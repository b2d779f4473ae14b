// Procedures of the global model state: output-counter and output-time texts, partner positions, cut-off-wall
// unknowns, domain tests, dual volume fractions, overland storage heights, the heat factor of the
// temperature species, the boundary flux sum of an unknown, the exchange-flux node sets, the unit
// texts of transport outputs, the accessors of concentrations, heads and per-species entries, and
// the normal end of a run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rt/array.h"
#include "velmora/model/vr_data/mesh.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/state.h"
#include "velmora/model/vr_data/switches.h"
#include "velmora/model/vr_data/transport.h"

namespace tnw::vr_data {

// The 80-character description of the files of an output time: "1.e20" for a steady-state result,
// otherwise the simulation time in free form.
std::string timetext(bool steady);

// A named node set for exchange-flux output.
struct exchfluxnodeset {
    // Name, 80 characters.
    std::string name;
    // Number of nodes.
    int nnodes = 0;
    // The node numbers; unallocated until read.
    rt::Array<int> nodes;
};

// Overland and channel exchange-flux node sets (model file, readexchfluxnodes).
inline rt::Array<exchfluxnodeset> excholfnodes;
inline int excholfnodessize = 0;
inline rt::Array<exchfluxnodeset> exchchannodes;
inline int exchchannodessize = 0;

// The per-element work record of the transport element assembly: 35 values 1..35, all 0 at first.
struct transportelemparams {
    std::array<double, 35> values{};
    double& operator()(int i) { return values[static_cast<std::size_t>(i - 1)]; }
    double operator()(int i) const { return values[static_cast<std::size_t>(i - 1)]; }
};
// Resets every value of the record to 0.
void cleartransportelemparams(transportelemparams& record);

// Bit n mod 32 (0-based) of word is set.
bool bcheck(int word, int n);
// n receives word with bit n (0..31) set.
void set(int word, int& n);
// i in as few characters as it needs, left-justified in 11 characters.
std::string inttostring(int i);
// x as ES21.13E3, or with the given format, left-justified in 25 characters.
std::string realtostring(double x);
std::string realtostringfmt(double x, std::string_view format);
// English ordinal suffix of n: "st", "nd", "rd" or "th".
std::string ordinal(int n);
// Largest absolute value of v; 0 for an empty array.
double norminf(const rt::Array<double>& v);

// Position of the partner of porous-medium node n within its domain block.
int pmduallinkloc(int n);
int pmolflinkloc(int n);
int pmfraclinkloc(int n);
int pmchanlinkloc(int n);
int pmwelllinkloc(int n);
int pmtilelinkloc(int n);

// Unknown of porous-medium node n on the wall side of 3-D element e.
int getpmunknown(int n, int e);
// Wall duplicate of node n on side s; 0 without walls.
int getpmwallunknown(int n, int s);
// Node n has cut-off-wall duplicates.
bool ispmwallnode(int n);
// Position of unknown u among the porous-medium nodes followed by their wall duplicates; 0 outside.
int pmunknownlinkloc(int u);
// Unknown u is a cut-off-wall duplicate.
bool ispmwallunknown(int u);

// domainexists, nodesindomain1 and nodesindomain2 are in velmora/model/vr_data/domains.h.

// Volume fraction of the dual continuum and of the porous medium in 3-D element e.
double getvolumefractiondual(int e);
double getvolumefractionpm(int e);
// Rill storage height and total obstruction height of overland element e.
double getrillstorage(int e);
double gettotalobsheight(int e);

// The output counter zero-padded to outputtimeindexwidth digits (more digits when it needs them).
std::string outputtimeindex(int counter);
// Reads count and the node sets from the general model file (unit igen).
void readexchfluxnodes(rt::Array<exchfluxnodeset>& sets, int& count);
// Unit text of a transport output of species for the dimension text.
std::string parseunitstrans(int species, std::string_view dimension);
// Factor on the advective terms of species at unknown: 1, or the heat capacity of the fluid per
// volume for the temperature species.
double tempcorrection(int species, int unknown);
// Sum of the nodal fluxes of the present flow boundary conditions at unknown (seepage excluded).
double gettotalflowbcflux(int unknown);

// Concentration of species isp at unknown u (the species' block of cnew).
inline double conc(int isp, int u) {
    return cnew(std::int64_t(isp - 1) * nunk + u);
}
// Head of node n with unknown u as the result files show it: the stored value in the head form, the
// pressure head plus the elevation in the update form.
inline double head_of(int u, int n) {
    return saturated ? hnew(u) : hnew(u) + elev(n);
}
// Entry s of a per-species logical array: false when the array is not allocated or s is past its end.
inline bool flag(const rt::Array<std::uint8_t>& a, int s) {
    return a.allocated() && s <= a.ubound() && a(s) != 0;
}
// Entry s of a per-species array: 0 when the array is not allocated or s is past its end.
inline double value_of(const rt::Array<double>& a, int s) {
    return a.allocated() && s <= a.ubound() ? a(s) : 0.0;
}

// Ends a successful run: the optional message, the "---- NORMAL EXIT ----" banner on the screen and
// in the listing file, every unit closed, exit status 0.
[[noreturn]] void normalexitstop(std::optional<std::string_view> message = std::nullopt);

}  // namespace tnw::vr_data
