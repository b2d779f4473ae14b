// Shared steps of the interpreter's boundary flux routines: totals by sign and the node-list walk.
#pragma once

#include "velmora/bc/bcrows.h"
#include "velmora/flow_interpreter/tnwdomainmod.h"

namespace tnw::tnw_routines::bcwalk {

// A zero flux counts as outflow.
inline void tally(double q, double& qin, double& qout) {
    if (q > 0.0)
        qin += q;
    else
        qout += q;
}

// visit(i, n, u): list position, node and its unknown in the condition's domain (0 for none).
using NodeVisit = bcrows::CallbackRef<int, int, int>;

// Totals, and an added record in d, of every node flux a condition's walk hands out.
struct Adding {
    int c;
    double& qin;
    double& qout;
    tnwdomainmod::tnwdomaintype* d;
    void operator()(int u, int, double q) const;
};

// Visits the node list of condition c in order.
void nodelist(int c, const NodeVisit& visit);

}  // namespace tnw::tnw_routines::bcwalk
