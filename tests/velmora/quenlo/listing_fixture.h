// A listing file for the diagnostic lines of the solver package, in a temporary folder.
#pragma once

#include <string>

#include "rt/units.h"
#include "support/tempdir.h"

namespace tnw::testing {

struct Listing {
    static constexpr int unit = 1210;
    TempDir dir;
    Listing() { rt::open(unit, "list.txt", {.status = rt::OpenStatus::replace}); }
    ~Listing() { rt::close(unit); }
    std::string text() {
        rt::flush(unit);
        return dir.read("list.txt");
    }
};

}  // namespace tnw::testing
