// "Tunnel" (type 36): groundwater drained into tunnels along element edges of a block mesh,
// through damaged-zone, grout and rock shells.
#pragma once

#include <array>

#include "velmora/bc/bcrows.h"

namespace tnw {

// Effective radial conductivity between the tunnel wall r0 and radius R for rock conductivity k
// and the eight shell parameters p[0..7].
void edz_grout_rock(const double* p, double r0, double R, double k, double& keff);
// Nodes, conductance and tunnel level offset (above the node elevation) of segment g of
// condition ibc at panel `panel`.
struct TunnelSegment {
    std::array<int, 2> nodes{};
    double c = 0.0;
    double offset = 0.0;
};
TunnelSegment segmentconductance(int ibc, int panel, int g);
void setbc_tunnel(int ibc, int panel);
// The outflow of every segment node, zero where the head is not above the tunnel level.
void tunnelflowwalk(int ibc, int panel, const bcrows::FluxSink& node);
void fbalbc_tunnel(int ibc, int panel, double& outflow);

}  // namespace tnw
