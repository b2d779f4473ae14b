// Nodal mass storage report: named sets of porous-medium nodes whose solute mass in storage, its
// decay rate, the sorbed mass and its decay rate are summed per domain for every species.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw {
class SeriesLine;
}
namespace tnw::thread_sums {
class Partials;
}

namespace tnw::nodalmassstoragemod {

// The four sums of one domain.
struct MassStorage {
    double storage = 0.0;
    double decayrate = 0.0;
    double sorbed = 0.0;
    double sorbeddecayrate = 0.0;

    void clearmassstorage() { *this = MassStorage{}; }
    // Appends the four values to a table row.
    void writemassstorage(SeriesLine& row) const;
    // Adds the four values by thread_sums::add (called from the threaded element passes: into the
    // pass's per-thread partials when the sums are bound there).
    void accummassstorage(double s, double d, double sb, double sd);
};

// The sums of the porous medium, dual continuum, fractures and overland flow, in this order.
struct MassStorageAll {
    MassStorage pm;
    MassStorage dual;
    MassStorage frac;
    MassStorage olf;

    void clearmassstorageall();
    // Appends the porous medium's values and those of every other domain the model has.
    void writemassstorageall(SeriesLine& row) const;
    // The 16 sums in one run of doubles (the four domains in the order above), for binding them
    // as one target of a threaded pass.
    static constexpr std::size_t kValues = 16;
    double* values();
};

// One node set.
class NodalMassStorage {
  public:
    // Set name without trailing blanks.
    std::string name;
    MassStorageAll storage;
    // File unit of each species' table, -1 while it is not open.
    rt::Array<int> units;
    // Bit set over the porous-medium nodes 1..nn.
    rt::Array<std::int32_t> chosennodes;

    // Replaces the set by the listed nodes (numbers 1..nn), the name and nsp species without open
    // tables.
    void init(const rt::Array<int>& nodes, std::string_view setname, int nsp);
    // Gives back every open unit and empties the set.
    void destroy();
    bool chosen(int node) const;
    // Zeroes the sums of the porous medium and of every other domain the model has.
    void clear();
    // Adds to the sums of domain code 1 porous medium, 2 fractures, 3 dual continuum, 4 overland;
    // any other code adds nothing.
    void accumulate(int domain, double s, double d, double sb, double sd);
    // Creates the set's files, one per species, with their headers (output-file opening); an
    // appending run gets no header.
    void openoutputfiles();
    void openoutputfile(int species);
    // One row of the species' table: the time and the four sums of each domain of the model;
    // nothing when the table is not open.
    void writeoutputfile(int species, double time) const;
};

// Number of node sets and the sets (model file).
inline int nodalmsobscount = 0;
inline rt::Array<NodalMassStorage> nodalms;

// Binds the sums of every set to a threaded pass's partials, so that its elements add into them
// in the pass's fixed order.
void bindnodalmassstorage(thread_sums::Partials& sums);

}  // namespace tnw::nodalmassstoragemod

namespace tnw {

// Reads the node sets from the general model file (unit vr_data::igen). Needs nn and nsptot.
void readnodalmassstorage();

}  // namespace tnw
