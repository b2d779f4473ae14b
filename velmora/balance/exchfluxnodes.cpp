// Per-step services of the fluid mass balance for the surface domains: the exchange-flux rows of
// the named overland and channel node sets, and the running maxima of the water depth.
#include "velmora/balance/exchfluxnodes.h"

#include <algorithm>

#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Adds the in/out split of one exchange value: q < 0 adds -q to the first total, else to the second.
void split(double q, double& neg, double& pos) {
    if (q < 0.0)
        neg -= q;
    else
        pos -= q;
}

// Depth of a node whose unknown is u and whose porous-medium node is pm.
double depth(const rt::Array<double>& h, int u, int pm) {
    return vd::saturated ? h(u) - vd::elev(pm) : h(u);
}

}  // namespace

void updateexchfluxolfnodesfiles() {
    for (int s = 1; s <= vd::excholfnodessize; ++s) {
        double olf2pm = 0.0;
        double pm2olf = 0.0;
        if (vd::olf_scheme == 1) {
            const auto& set = vd::excholfnodes(s);
            for (int k = 1; k <= set.nnodes; ++k)
                split(vd::bottom_leakage_flux(set.nodes(k)), olf2pm, pm2olf);
        }
        auto& buf = vd::excholfbuf(s);
        buf.clearfilebuf();
        buf.writereal8(vd::sim_time, "(ES23.15E3)");
        for (double v : {olf2pm, pm2olf, olf2pm + pm2olf}) buf.writereal8(v, "(ES20.10E3)");
    }
}

void updateexchfluxchannodesfiles() {
    for (int s = 1; s <= vd::exchchannodessize; ++s) {
        double chan2pm = 0.0, pm2chan = 0.0, chan2olf = 0.0, olf2chan = 0.0;
        if (vd::chancplscheme == 1) {
            const auto& set = vd::exchchannodes(s);
            for (int k = 1; k <= set.nnodes; ++k) {
                split(vd::pm2chanexchflux(set.nodes(k)), chan2pm, pm2chan);
                split(vd::olf2chanexchflux(set.nodes(k)), chan2olf, olf2chan);
            }
        }
        auto& buf = vd::exchchanbuf(s);
        buf.clearfilebuf();
        buf.writereal8(vd::sim_time, "(ES23.15E3)");
        for (double v : {chan2pm, pm2chan, chan2pm + pm2chan, chan2olf, olf2chan, chan2olf + olf2chan})
            buf.writereal8(v, "(ES20.10E3)");
    }
}

void updatemaxwaterdeptholf(const rt::Array<double>& h) {
    const bool own = vd::olf_scheme == 1;
    const int count = own ? vd::nnolf : vd::nnolf_shared;
    for (int k = 1; k <= count; ++k) {
        const int pm = vd::link_olf2pm(k);
        const int u = own ? vd::olf_s - 1 + k : pm;
        vd::maxwaterdeptholf(k) = std::max(vd::maxwaterdeptholf(k), std::max(depth(h, u, pm), 0.0));
    }
}

void updatemaxwaterdepthchan(const rt::Array<double>& h) {
    const bool own = vd::chancplscheme == 1;
    const int count = own ? vd::channn : vd::channnshared;
    for (int k = 1; k <= count; ++k) {
        const int pm = vd::chanpmlink(k);
        const int u = own ? vd::chanstartnunk - 1 + k : pm;
        vd::maxwaterdepthchan(k) = std::max(vd::maxwaterdepthchan(k), std::max(depth(h, u, pm), 0.0));
    }
}

}  // namespace tnw
