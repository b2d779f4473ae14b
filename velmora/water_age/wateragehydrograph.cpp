// Hydrograph ages: the flux-weighted mean age of the water through each hydrograph's overland
// nodes and their paired channel nodes, appended to the hydrograph line of the step.
#include <string>

#include "tnwcommon/file_units/filebuffers.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::trackwaterageoutputmod {

namespace {
namespace vd = vr_data;
namespace ifm = interface_flow_model_mod;

// Flux-weighted mean age of the unknowns that unknownof gives for the entries of hydrograph h (0 =
// none), else storage-weighted, else -9999.
template <class UnknownOf>
double hydrographaverage(int h, int kind, const rt::Array<double>& flux, UnknownOf unknownof) {
    const auto& D = ifm::model.domains(ifm::model.domainmap(kind));
    double fa = 0.0, f = 0.0, s = 0.0, sa = 0.0;
    for (int k = 1; k <= vd::nnlist_hyd(h); ++k) {
        const int u = unknownof(vd::hydlist(h, k));
        if (u == 0) continue;
        const double st = D.getstoragenew(u);
        const double a = trackwateragemod::agenew(u);
        fa += flux(u) * a;
        f += flux(u);
        s += st;
        sa += st * a;
    }
    if (f > 0.0) return fa / f;
    if (s > 0.0) return sa / s;
    return -9999.0;
}

void append(int h, double mean) {
    vd::hydrographbuf(h).writestring(stringhelpersmod::tostring_r8(mean, "(ES20.10e3)"));
}

}  // namespace

void hydrographaverageolf(int h, double& mean) {
    mean = hydrographaverage(h, ifm::kind_olf, vd::a_olf_flux, [](int u) { return u; });
}

void hydrographaveragechan(int h, double& mean) {
    mean = hydrographaverage(h, ifm::kind_chan, vd::a_chan_flux, [](int u) {
        if (u == 0) return 0;
        const int p = vd::olf_scheme == 1 ? vd::link_olf2pm(u - vd::olf_s + 1) : u;
        return vd::pmchanlink(p);
    });
}

void waterageappendhydrograph() {
    if (!vd::hydrograph) return;
    if (vd::gopredefinedflow && !vd::first_timestep) return;
    for (int h = 1; h <= vd::nhyd; ++h) {
        double mean = 0.0;
        if (vd::olf_scheme == 1) {
            hydrographaverageolf(h, mean);
            append(h, mean);
        }
        if (vd::channelsexist && vd::chancplscheme == 1) {
            hydrographaveragechan(h, mean);
            append(h, mean);
        }
    }
}

}  // namespace tnw::trackwaterageoutputmod
