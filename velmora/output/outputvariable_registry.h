// The on/off registry of the run's named results and the output-variable control file (the prefix
// followed by ".output_variable.control") through which the user switches them. A writer asks
// outputenabled with the result's name before it writes that result.
#pragma once

#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::outputvariablecontrolmod {

// Length of the name and key texts.
inline constexpr std::size_t namelen = 40;

// Kinds of entry: public ones are listed in the control file, internal ones never are.
inline constexpr int kind_public = 0;
inline constexpr int kind_internal = 1;

struct OutputVariable {
    // The name as registered, cut or blank filled to 40 characters.
    std::string name = std::string(namelen, ' ');
    // The name with A to Z in lower case, cut and filled the same way.
    std::string key = std::string(namelen, ' ');
    // kind_public or kind_internal.
    int kind = kind_public;
    // The result is written.
    bool enabled = true;
};

// The registry, entries 1..nvars in use; the allocated size is its room (registration).
inline rt::Array<OutputVariable> vars;
// Number of entries in use (registration).
inline int nvars = 0;
// The entries are in ascending order of key; cleared whenever an entry is added (sorting).
inline bool sorted = false;

// Registers a public (listed) or internal variable, or updates the kind and state of a registered
// one.
void setpublicoutputvar(std::string_view name, bool enabled = true);
void setinternaloutputvar(std::string_view name, bool enabled = true);
void registervar(std::string_view name, int kind, bool enabled);
// Appends an entry, growing the registry when it is full.
void addvar(std::string_view name, int kind, bool enabled);
// Index of the entry whose key equals the lower-cased name, or 0.
int findvar(std::string_view name);
// The state of the named result; true for a name that was never registered.
bool outputenabled(std::string_view name);
// Sorts the entries by key unless they are sorted.
void sortoutputcontrol();
// Applies the control file: one line per variable, its name and "yes" or "no". Bad lines stop the
// run; unknown names are reported in one warning.
void readoutputcontrolfile(std::string_view filename);
// Writes the control file with every public entry and its state.
void writeoutputcontrolfile(std::string_view filename);

}  // namespace tnw::outputvariablecontrolmod
