// Boundary fluxes of the conditions given as rates: face fluxes and rain, snowmelt, irrigation,
// nodal fluxes, fluxes from an outlet or another run, makeup water and tunnels.
#include "velmora/bc/bc_data.h"
#include "velmora/bc/faceflux.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/bc/fluxnodaloutlet.h"
#include "velmora/bc/irrigation.h"
#include "velmora/bc/snowmelt.h"
#include "velmora/bc/tunnel.h"
#include "velmora/flow_interpreter/tnw_bcflux_walks.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::tnw_routines {

namespace vd = vr_data;

void flowbcflux(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    facefluxwalk(c, p, false, bcwalk::Adding{c, qin, qout, d});
}

void flowbcrain(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    facefluxwalk(c, p, true, bcwalk::Adding{c, qin, qout, d});
}

void flowbcsnowmelt(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    snowmeltwalk(c, p, bcwalk::Adding{c, qin, qout, d});
}

void flowbcrainsnowmelt(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    rainsnowmeltwalk(c, p, bcwalk::Adding{c, qin, qout, d});
}

void flowbcirrigationondemand(int c, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    irrigationflows(c, bcwalk::Adding{c, qin, qout, d});
}

void flowbcfluxnodal(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    bcwalk::nodelist(c, [&](int i, int, int u) {
        if (u == 0) return;
        // The condition's switching state is only read.
        bool rising = bc_data::head_rising(c) != 0, falling = bc_data::head_falling(c) != 0;
        double q = 0.0, dq = 0.0;
        fluxnodalkernel(c, p, i, u, rising, falling, q, dq);
        bcwalk::tally(q, qin, qout);
        recordbcflux(d, u, c, q, false);
    });
}

void flowbcfluxnodalpressure(int c, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    bcwalk::nodelist(c, [&](int, int n, int u) {
        if (u == 0) return;
        double q = 0.0, qe = 0.0;
        fluxnodalpressurevalue(c, n, u, q, qe);
        bcwalk::tally(q, qin, qout);
        recordbcflux(d, u, c, q, true);
    });
}

void flowbcfluxnodaloutlet(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    double q = 0.0;
    if (!fluxnodaloutletdelivered(c, p, q)) return;
    qin = q;
    qout = 0.0;
    if (!d) return;
    const int n = bc_data::bc_nodelist(c).size;
    bcwalk::nodelist(c, [&](int i, int, int u) {
        if (u != 0) recordbcflux(d, u, c, q * fluxnodaloutletshare(c, i, n), false);
    });
}

void flowbcfluxtnw(int c, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    bcwalk::nodelist(c, [&](int, int, int u) {
        if (u == 0) return;
        const double q = vd::qbc_fluxtnw(u);
        bcwalk::tally(q, qin, qout);
        recordbcflux(d, u, c, q, false);
    });
}

void flowbcmakeupwater(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    bcwalk::nodelist(c, [&](int i, int n, int u) {
        if (u == 0) return;
        const double q = makeupwaterflux(c, p, i, n, u);
        bcwalk::tally(q, qin, qout);
        recordbcflux(d, u, c, q, false);
    });
}

void flowbctunnel(int c, int p, double& qin, double& qout, tnwdomaintype* d) {
    qin = qout = 0.0;
    tunnelflowwalk(c, p, [&](int u, int, double q) {
        if (!(q < 0.0)) return;
        qout += q;
        recordbcflux(d, u, c, q, true);
    });
}

}  // namespace tnw::tnw_routines
