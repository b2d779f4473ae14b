// Water from snowpacks over face sets: "Snowmelt" (type 25, one pack for the model) and "Rain and
// snowmelt" (type 27, a pack per overland element), both degree-day models.
#include "velmora/bc/snowmelt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/interception.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Turns the snowpack of a step into water fluxes on the nodes of face sets. Both kinds add the
// step's snowfall to the old depth, pass it through this budget and convert the melt from snow to
// water; the overland kind adds rain. The application puts the nodal shares into gb, and the walks
// compute them again for the balance. Pack state is kept in vr_data. An overland pack whose old
// depth is still marked unset must see the application before the walk, as the application alone
// replaces the marker.
double snowbudget(double s, double dt, double temperature, double threshold, double meltfactor,
                  double sublimconst, double density, double& melt, double& sublim) {
    // The rate that empties the pack within the step, so neither loss can make the depth negative.
    // With s = 0.1 and dt = 2 it is 0.05; a melt factor of 5, 4 degrees above the threshold and
    // density 200 ask for 0.1, get 0.05 and leave depth 0.
    const double rmax = s / dt;
    if (temperature >= threshold) {
        sublim = 0.0;
        melt = std::min(rmax, meltfactor * (temperature - threshold) / density);
        return s - dt * melt;
    }
    sublim = std::min(sublimconst / density, rmax);
    melt = 0.0;
    return s - dt * sublim;
}

namespace {

using bc_data::param;

// Melt water per unit area of the "Snowmelt" pack of condition ibc in the current step; stores the
// step's snowfall, air temperature, melt and sublimation, and the new depth when asked.
double snowmeltwater(int ibc, int panel, bool storedepth) {
    using namespace vr_data;
    const double rhos = param(ibc, 1);
    double m = param(ibc, 2);
    auto& tab = bc_data::bc_tvtab1(ibc);
    // A melt factor table takes over from its first time on; until then the constant parameter
    // holds.
    if (!tab.empty() && tab.gettime(1) <= sim_time) {
        tab.cachetimepanel(sim_time);
        m = tab.queryvalue(sim_time, false);
    }
    getbc2value(ibc, panel, 1, q_snow, t_air);
    // The snowfall joins the pack before the budget, so fresh snow can melt in the same step.
    // Starting from the old depth lets the balance repeat the call and get the same melt.
    const double s = q_snow * delta + snow_depth_old;
    const double depth =
        snowbudget(s, delta, t_air, param(ibc, 4), m, param(ibc, 3), rhos, snow_melt, sublimation);
    if (storedepth) snow_depth = depth;
    // Converts melted snow to water: a rate of 0.05 at density 200 against water at 1000 gives
    // 0.01. Sublimation reaches no node and is left out.
    return snow_melt * rhos / rho;
}

// Geometry of one face. The first count entries of nodes and w are used, and a node's share of the
// flux is w times parea, not area.
struct Face {
    int count = 0;
    std::array<int, 4> nodes{};
    double x = 0.0, y = 0.0, z = 0.0, area = 0.0, parea = 0.0;
    std::array<float, 4> w{};
};

Face faceof(int ibc, int f) {
    Face g;
    const auto& list = bc_data::bc_facelist(ibc);
    faces::getfaceinfo(list.element(f), list.face(f), g.count, g.nodes, g.x, g.y, g.z, g.area, g.parea, g.w);
    return g;
}

// State of the overland element under face f of a "Rain and snowmelt" condition for this step.
// Returns the water flux per unit area; p is the precipitation used (effective under interception
// in the application), o the overland element and rz the snow-to-water density ratio.
double rainsnowstate(int ibc, int panel, int f, const Face& g, bool apply, double& p, int& o, double& rz) {
    using namespace vr_data;
    const int e = bc_data::bc_facelist(ibc).element(f);
    double t = 0.0;
    getbc2pointvalue(ibc, panel, f, g.x, g.y, g.z, p, t);
    const double lapse = param(ibc, 13);
    // Moves the temperature from the reference height, parameter 12, to the face: a lapse of
    // -0.0065 lowers it by 6.5 on a face 1000 higher.
    if (std::abs(lapse) > 1.0e-5) t += lapse * ((yvert ? g.y : g.z) - param(ibc, 12));
    o = ipm_olf_elem_map(e);
    if (o == 0)
        input_error("Rain and snowmelt BC " + rt::rtrim(bc_data::bc_name(ibc)) + ": face " +
                    std::to_string(f) + " has no overland element on top.");
    const int zn = iolf_id_elem(o);
    const double rhoz = snowdensity(zn);
    rz = rhoz / rho;
    // Rain and snow part at 0, while melting waits for the zone's threshold: with a threshold of
    // 2, precipitation at t = 1 is rain and the pack still sublimates.
    if (t >= 0.0) {
        sublimation = 0.0;
        if (apply && canopy_face(e, bc_data::bc_facelist(ibc).face(f))) p = canopy_share(e, p);
        qsnowfall(o) = 0.0;
        qliquid(o) = p;
    } else {
        qsnowfall(o) = rho / rhoz * p;
        qliquid(o) = 0.0;
    }
    // An old depth of -999 marks a pack not yet started; it gets its initial depth, per element or
    // per zone, before the budget reads it.
    if (apply && std::abs(snowdepth_old(o) + 999.0) < static_cast<double>(0.001f)) {
        snowdepth_old(o) = initsnowdepthvariable ? initialsnowdepth(o) : initialsnowdepth(zn);
        snowdepth(o) = 0.0;
    }
    const double s = snowdepth_old(o) + qsnowfall(o) * delta;
    double melt = 0.0, sub = 0.0;
    snowdepth(o) = snowbudget(s, delta, t, thresholdtemp(zn), snowmeltingconst(zn), sublimationconst(zn),
                              rhoz, melt, sub);
    qsnowmelt(o) = melt;
    sublimation = sub;
    return rz * qsnowmelt(o) + qliquid(o);
}

void track_melt(int ibc, int node, double q) {
    if (polygontrackingmod::dopolygontracking)
        polygontrackingmod::polygontrackingbc(bc_data::bc_domain(ibc), node, q);
}

}  // namespace

void setbc_snowmelt(int ibc, int panel) {
    using namespace vr_data;
    const double qw = snowmeltwater(ibc, panel, true);
    const auto& list = bc_data::bc_facelist(ibc);
    for (int f = 1; f <= list.size; ++f) {
        const Face g = faceof(ibc, f);
        for (int j = 0; j < g.count; ++j) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), g.nodes[j]);
            if (u == 0) continue;
            const double q = g.parea * qw * g.w[j];
            qbc_snowmelt(u) += q;
            gb(u) += q;
            bc_data::scatterbcflowdata(u, q);
        }
    }
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

void snowmeltwalk(int ibc, int panel, const bcrows::FluxSink& node) {
    const double qw = snowmeltwater(ibc, panel, false);
    const auto& list = bc_data::bc_facelist(ibc);
    for (int f = 1; f <= list.size; ++f) {
        const Face g = faceof(ibc, f);
        for (int j = 0; j < g.count; ++j) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), g.nodes[j]);
            if (u == 0) continue;
            node(u, g.nodes[j], g.parea * qw * g.w[j]);
        }
    }
}

void fbalbc_snowmelt(int ibc, int panel, double& inflow, double& outflow) {
    snowmeltwalk(ibc, panel, [&](int, int n, double q) {
        inflow += q;
        track_melt(ibc, n, q);
    });
    if (bc_data::bc_facelist(ibc).size > 0) outflow = 0.0;
}

void setbc_rainsnowmelt(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_facelist(ibc);
    for (int f = 1; f <= list.size; ++f) {
        const Face g = faceof(ibc, f);
        double p = 0.0, rz = 0.0;
        int o = 0;
        const double qw = rainsnowstate(ibc, panel, f, g, true, p, o, rz);
        for (int j = 0; j < g.count; ++j) {
            const int n = g.nodes[j];
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), n);
            if (u == 0) continue;
            const double a = g.w[j] * g.parea;
            const double q = a * qw;
            qbc_rainsnowmelt(u) += q;
            gb(u) += q;
            bc_data::scatterbcflowdata(u, q);
            total_precip += p * a;
            total_liquidp += qliquid(o) * a;
            if (olf_scheme == 1 && link_pm2olf.allocated() && link_pm2olf(n) != 0) {
                int v = link_pm2olf(n);
                // Wall nodes are first swapped for the wall unknown of this element. The offset
                // then makes rainbcflux count from the first overland unknown: with nn = 100 and
                // nndual = 0, v = 103 goes to entry 3.
                if (olf_wall && is_wallnode(v)) v = link_olf2wall(v, wallelemid(o));
                rainbcflux(v - nn - nndual) += qliquid(o) * a;
            }
            // These amounts are snow depths and need rz to become water, unlike p and qliquid
            // above. sublimation is one value for the model, so it must be read before the next
            // face overwrites it.
            total_sublim += sublimation * a * rz;
            total_solidp += qsnowfall(o) * a * rz;
            total_snowmelt += qsnowmelt(o) * a * rz;
            delsnowdepth += (snowdepth(o) - snowdepth_old(o)) * a * rz / delta;
        }
    }
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

void rainsnowmeltwalk(int ibc, int panel, const bcrows::FluxSink& node) {
    const auto& list = bc_data::bc_facelist(ibc);
    for (int f = 1; f <= list.size; ++f) {
        const Face g = faceof(ibc, f);
        double p = 0.0, rz = 0.0;
        int o = 0;
        // Without apply the pack is worked out again from its old depth, so the balance does not
        // advance it a second time.
        const double qw = rainsnowstate(ibc, panel, f, g, false, p, o, rz);
        for (int j = 0; j < g.count; ++j) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), g.nodes[j]);
            if (u == 0) continue;
            node(u, g.nodes[j], g.parea * qw * g.w[j]);
        }
    }
}

void fbalbc_rainsnowmelt(int ibc, int panel, double& inflow, double&) {
    rainsnowmeltwalk(ibc, panel, [&](int, int n, double q) {
        inflow += q;
        track_melt(ibc, n, q);
    });
}

}  // namespace tnw
