// Creation and set-up of the mixing-cell analysis object.
#include "velmora/mixing_cell/hmc_mod.h"

namespace tnw::hmc_mod {

void hydraulicmixingcell::initialise_hmc(std::string_view, int) {}
void hydraulicmixingcell::hmc_main(int) {}
void hydraulicmixingcell::writerestartdata(int) {}
void hydraulicmixingcell::readrestartdata(int) {}
void hydraulicmixingcell::init_hmc() {}
void hydraulicmixingcell::allocate_hmc_types(int, int, int, int) {}
void hydraulicmixingcell::deallocate_hmc_types() {}

}  // namespace tnw::hmc_mod
