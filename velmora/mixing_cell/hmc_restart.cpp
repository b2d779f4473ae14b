// The mixing-cell segment of the restart state file: the two extents of the fraction matrix and
// its values, cells fastest.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/mixing_cell/hmc_mod.h"

namespace tnw::hmc_mod {

namespace {
constexpr const char* state_file = "restart_state.dat";

// A zero-length item is skipped rather than read, so an empty fraction matrix passes. On any
// nonzero status input_error names the item that could not be read.
void read_or_stop(int unit, void* p, std::size_t n, const char* item) {
    if (n > 0 && rt::stream_read(unit, p, n) != 0)
        input_error(std::string("Error reading restart state file ") + state_file + ": mixing-cell " + item +
                    " missing");
}
}  // namespace

void hydraulicmixingcell::writerestartdata(int unit) {
    std::int32_t n[2] = {0, 0};
    if (frac.allocated()) {
        n[0] = static_cast<std::int32_t>(frac.size(1));
        n[1] = static_cast<std::int32_t>(frac.size(2));
    }
    // Both extents go out in one 8-byte write, which readrestartdata takes back as two 4-byte
    // reads. An unallocated frac leaves them 0 and 0.
    int status = rt::stream_write(unit, n, sizeof n);
    // Cells fastest, one fraction after the other.
    if (status == 0 && frac.size() > 0) {
        // Each fraction is gathered cell by cell into one buffer and written whole: 3 cells and 2
        // fractions give two writes of 24 bytes. The first failing write ends the loop, and its
        // status is reported below.
        std::vector<double> column(static_cast<std::size_t>(frac.size(1)));
        for (std::int64_t l = 1; l <= frac.size(2) && status == 0; ++l) {
            for (std::int64_t u = 1; u <= frac.size(1); ++u)
                column[static_cast<std::size_t>(u - 1)] = frac(u, l);
            status = rt::stream_write(unit, column.data(), sizeof(double) * column.size());
        }
    }
    if (status != 0) fatalerrorstat(status, std::string("Error writing file: ") + state_file);
}

void hydraulicmixingcell::readrestartdata(int unit) {
    frac_restart.deallocate();
    std::int32_t n1 = 0;
    std::int32_t n2 = 0;
    read_or_stop(unit, &n1, sizeof n1, "first extent");
    read_or_stop(unit, &n2, sizeof n2, "second extent");
    // A negative extent from the file becomes 0, so the array is allocated empty and the read of
    // the fractions is skipped.
    check_alloc(frac_restart.allocate(std::max(n1, 0), std::max(n2, 0)),
                "HMC initial fraction restart array");
    read_or_stop(unit, frac_restart.data(), sizeof(double) * static_cast<std::size_t>(frac_restart.size()),
                 "fractions");
}

}  // namespace tnw::hmc_mod
