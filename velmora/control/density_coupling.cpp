// The density coupling of flow and transport and the steady-state density march.
#include "velmora/control/density_coupling.h"

#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/chemistry/fluid_density_viscosity.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

void driver_density() { fatalerror("driver_density: not available in this build."); }
void check_density_solution() { fatalerror("check_density_solution: not available in this build."); }
void read_denmarch() { fatalerror("read_denmarch: not available in this build."); }
void denmarch_begin_step() { fatalerror("denmarch_begin_step: not available in this build."); }
void denmarch_end_step() { fatalerror("denmarch_end_step: not available in this build."); }


void update_fluid_properties() {
    namespace vd = vr_data;
    const char* line = "    Updating fluid properties...";
    rt::write_list(rt::stdout_unit, " ");
    rt::write_list(rt::stdout_unit, line);
    if (vd::ilst > 0) {
        rt::write_list(vd::ilst, " ");
        rt::write_list(vd::ilst, line);
    }
    if (vd::irelconc == 0) {
        if (vd::first_iteration && vd::first_timestep) {
            for (int i = 1; i <= vd::nunk; ++i) vd::rhof_old(i) = fluid_density("new", i);
        }
        for (int i = 1; i <= vd::nunk; ++i) vd::rhof(i) = fluid_density("new", i);
    }
    if (!vd::const_visc) {
        for (int i = 1; i <= vd::nunk; ++i) vd::viscf(i) = fluid_viscosity("new", i);
    }
}

}  // namespace tnw
