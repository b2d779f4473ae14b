// The pool of file unit numbers 1100..20000: getunit hands out the lowest free number, freeunit
// closes the unit and gives the number back, freeunitall closes every unit of the range. The pool
// keeps no lock: units are taken and given back from one thread at a time.
#pragma once

#include <string_view>

#include "rt/check.h"

namespace tnw::newfileunitmod {

inline constexpr int minunit = 1100;
inline constexpr int maxunit = 20000;

// Flags indexed 1..20000 by unit number: true while the unit is handed out.
class UnitFlags {
  public:
    bool& operator()(int u) {
        TNW_CHECK(u >= 1 && u <= maxunit, "file unit flag index outside 1..20000");
        return used_[u];
    }
    bool operator()(int u) const {
        TNW_CHECK(u >= 1 && u <= maxunit, "file unit flag index outside 1..20000");
        return used_[u];
    }

  private:
    bool used_[maxunit + 1] = {};
};

// Which units are handed out. Besides this module, the end-of-run closing and the debug control
// reader clear entries directly.
inline UnitFlags fileunitused;

// Sets unit to the lowest free number of the pool and marks it used; stops the run when every
// unit is in use.
void getunit(int& unit);
int getunit();
// Marks unit free and closes it (keeping its file); stops the run when unit is outside the range
// or already free.
void freeunit(int unit);
// Marks every pool unit free and closes it.
void freeunitall();
// Open an existing file on a new pool unit, as formatted sequential text or as unformatted
// sequential records; a missing file or a failed open stops the run.
void open_ascii_file(int& unit, std::string_view filename);
void open_unformatted_file(int& unit, std::string_view filename);

}  // namespace tnw::newfileunitmod

namespace tnw {
using newfileunitmod::freeunit;
using newfileunitmod::freeunitall;
using newfileunitmod::getunit;
}  // namespace tnw
