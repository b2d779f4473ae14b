// The global unknown that carries a domain's value at a node of the shared porous-medium numbering.
#include "velmora/model/pm_node_to_nunk.h"

#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Selects the unknown by domain code: the dual continuum goes through its link array
// unconditionally, the other listed domains only when their scheme flag is 1. Otherwise, and for
// any unlisted code, the node number itself is the unknown.
void pm_node_to_nunk(int domain, int node, int& unknown) {
    using namespace vr_data;
    auto partner = [&]() {
        // linkwallnodepm counts duplicates from 1: with wallnodestartpm = 101, node 103 reads
        // entry 3.
        if (cutoffwallpm && node >= wallnodestartpm && node <= wallnodeendpm)
            return linkwallnodepm(node - wallnodestartpm + 1);
        return node;
    };
    switch (domain) {
        case 2:
            unknown = frac_scheme == 1 ? link_pm2frac(partner()) : node;
            break;
        case 3:
            unknown = link_pm2d(partner());
            break;
        case 4:
            unknown = olf_scheme == 1 ? link_pm2olf(partner()) : node;
            break;
        case 5:
            unknown = chancplscheme == 1 ? pmchanlink(partner()) : node;
            break;
        case 6:
            unknown = wellcplscheme == 1 ? pmwelllink(partner()) : node;
            break;
        case 7:
            unknown = tilecplscheme == 1 ? pmtilelink(partner()) : node;
            break;
        default:
            unknown = node;
            break;
    }
}

}  // namespace tnw
