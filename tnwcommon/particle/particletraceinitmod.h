// Particle start definitions: a start file, the way its positions are read (its kind) and the
// number of particles it holds; and the readers of the start files.
//
// Start files are plain text, one particle per line as a free-form list of values (commas or
// blanks between them, further values ignored); a line is taken as at most 256 characters and
// trimmed of blanks and tabs, and an empty line or one starting with "!" is a comment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::particletraceinitmod {

// Kinds of start definition: how a start line gives the position.
inline constexpr int kind_xyz = 1;         // x, y, z, group id, release time
inline constexpr int kind_layer = 2;       // x, y, layer, group id, release time
inline constexpr int kind_watertable = 3;  // x, y, group id, release time

class traceInitType {
  public:
    // Name of the start file, opened as given; unset until init or deserialize.
    std::optional<std::string> filename;
    // Number of particles (lines of the start file).
    int count = 0;
    // count numbers carried with the definition, unused by the simulator.
    rt::Array<double> values;
    // kind_xyz, kind_layer or kind_watertable.
    int kind = kind_xyz;

    // Empties the definition, then sets the name (trailing blanks removed) and, when given, the kind.
    void init(std::string_view name, std::optional<int> newkind = std::nullopt);
    // Back to the defaults: no name, count 0, kind 1, no values.
    void destroy();
    // The serialised record on an open sequential unit of either form: name length, name, kind,
    // count, and the values when count >= 1.
    void serialize(int unit) const;
    void deserialize(int unit);
};

// Appends a copy of d to the list a of n used entries (capacity: the array's size), growing it
// to max(1, ceiling(1.5 n)) when full; the allocation is checked under label, by default
// "pushback: traceInitType array".
void pushback_traceinit(const traceInitType& d, int& n, rt::Array<traceInitType>& a,
                        std::optional<std::string_view> label = std::nullopt);

// What a start line gives for one particle. For kind_layer, z holds the layer number; for
// kind_watertable, z is 0 (placed later).
struct ParticleStart {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    int groupid = 1;
    double time = 0.0;
};

// Reads the start file of d, numbering its particles on from nparticles (raised by one per
// particle line) and handing each to store(p, start). A file whose particle lines do not match
// d.count stops the run with an input error, as does a line that cannot be read; a file that
// cannot be opened stops it with "Failed to open file: " and the name.
using StoreParticle = std::function<void(int, const ParticleStart&)>;
void readparticlelocation(const traceInitType& d, int& nparticles, const StoreParticle& store);
void readparticlelocationbylayer(const traceInitType& d, int& nparticles, const StoreParticle& store);
void readparticlelocationgwt(const traceInitType& d, int& nparticles, const StoreParticle& store);
// The reader of d's kind; a definition of another kind stops the run with an input error.
void readparticlestarts(const traceInitType& d, int& nparticles, const StoreParticle& store);

}  // namespace tnw::particletraceinitmod
