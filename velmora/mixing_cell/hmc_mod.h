// The hydraulic mixing-cell analysis object: every cell of the interpreted flow holds fractions of
// named source waters, advanced after each accepted step.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::hmc_mod {

// Statistics of one mixing-cell step; -9999 is "not set".
struct hmcinfotype {
    double time = -9999.0;
    double maxhmcerror = -9999.0;
    int numberclasses = -9999;
    int hmcerrornodes = -9999;
    // Further fields are filled by the information-file writer.
};

class hydraulicmixingcell {
public:
    // Set-up at the first analysed step (prefix: the problem prefix; iphmc: the output counter).
    void initialise_hmc(std::string_view prefix, int iphmc);
    // One step of the analysis after an accepted flow step; hmciter counts the analysed steps.
    void hmc_main(int hmciter);
    // The mixing-cell segment of the restart state file on the open stream unit.
    void writerestartdata(int unit);
    void readrestartdata(int unit);

    void init_hmc();
    void allocate_hmc_types(int nnodes, int nexch, int nbcs, int nneigh);
    void deallocate_hmc_types();

    // Counts and names.
    bool use_time_points = false;
    int nnodes = 0;
    int nbcs = 0;
    int nfrac = 0;
    int nzones = 0;
    std::string setup_file;
    std::string model_prefix;
    int output_count = 0;
};

}  // namespace tnw::hmc_mod
