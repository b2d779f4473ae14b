// "Tunnel" (type 36): groundwater drained into tunnels along element edges of a block mesh,
// through damaged-zone, grout and rock shells.
#include "velmora/bc/tunnel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/segments/segments.h"

namespace tnw {

// Drains groundwater into tunnels as a sink that depends on head and works one way. The shells
// around the tunnel are merged into one effective conductivity, from which each segment gets a
// conductance that applies at both its nodes. The application puts the resulting flow into the
// diagonal and gb, and the walk computes it again for the balance. Segment conductances are not
// stored between calls.
void edz_grout_rock(const double* p, double r0, double R, double k, double& keff) {
    double r1 = r0, k1 = k;
    // Code 1 gives the shell's conductivity itself and 2 a factor on k; with other codes r1 stays
    // r0 and the shell's logarithm is 0.
    const int edz = static_cast<int>(p[0]);
    if (edz == 1 || edz == 2) {
        r1 = r0 + p[1];
        k1 = edz == 1 ? p[2] : p[2] * k;
    }
    double r2 = r1, k2 = k;
    const int grout = static_cast<int>(p[4]);
    if (grout == 1 || grout == 2) {
        r2 = r1 + p[5];
        // Rock with a conductivity below p[6] keeps its own value within the grout ring.
        if (k >= p[6]) k2 = grout == 1 ? p[7] : p[7] * k;
    }
    // The shells act in series, each weighted by the logarithm of its radius ratio. r0 = 1, r1 =
    // r2 = 2, R = 4, k = 1 and k1 = 2 give 2 / 1.5 = 1.33; without shells keff is k.
    keff = std::log(R / r0) / (std::log(R / r2) / k + std::log(r1 / r0) / k1 + std::log(r2 / r1) / k2);
}

TunnelSegment segmentconductance(int ibc, int panel, int g) {
    using namespace vr_data;
    TunnelSegment t;
    const auto& list = bc_data::bc_seglist(ibc);
    const int e = list.element(g);
    int count = 0;
    double mx = 0.0, my = 0.0, mz = 0.0, length = 0.0, hlength = 0.0;
    segments::getsegmentinfo(e, list.seg(g), count, t.nodes, mx, my, mz, length, hlength);
    const double ex = std::abs(x(in(3, e)) - x(in(2, e)));
    const double ey = std::abs(y(in(5, e)) - y(in(2, e)));
    const double ez = std::abs(z(in(6, e)) - z(in(2, e)));
    const int n1 = t.nodes[0], n2 = t.nodes[1];
    const double dx = std::abs(x(n1) - x(n2)), dy = std::abs(y(n1) - y(n2)), dz = std::abs(z(n1) - z(n2));
    const int kk = k_variable ? e : iprop(e);
    char along = 'x';
    // The longest component picks the axis; ties go to x before y, and to either before z.
    if (dy <= dx)
        along = dz > dx ? 'z' : 'x';
    else
        along = dz > dy ? 'z' : 'y';
    double R = 0.0, K = 0.0;
    switch (along) {
        case 'x':
            R = (ey + ez) / 2.0;
            K = (kyy(kk) + kzz(kk)) / 2.0;
            break;
        case 'y':
            R = (ex + ez) / 2.0;
            K = (kxx(kk) + kzz(kk)) / 2.0;
            break;
        default:
            R = (ex + ey) / 2.0;
            K = (kxx(kk) + kyy(kk)) / 2.0;
            break;
    }
    double r0 = 0.0;
    getbc2value(ibc, panel, g, t.offset, r0);
    // The negated test also catches a NaN radius; r0 below R keeps log(R / r0) positive.
    if (!(r0 > 0.0 && r0 < R))
        input_error("Tunnel BC: " + rt::rtrim(bc_data::bc_name(ibc)) + " segment " + std::to_string(g) +
                    ": the tunnel radius must be positive and below the outer radius.");
    double p[8];
    for (int k = 0; k < 8; ++k) p[k] = bc_data::bc_parameters(k + 1, ibc);
    double keff = 0.0;
    edz_grout_rock(p, r0, R, K, keff);
    // The floor keeps d positive when the tunnel is wide for its element: without shells R / r0 =
    // 10 gives 1.46, while ratios below about 4.81 end at 1e-6 and make c very large.
    const double d = std::max(2.0 * std::log(R / r0) * K / keff - std::numbers::pi, 1.0e-6);
    t.c = 0.25 * 2.0 * std::numbers::pi * K * length / d;
    if (t.c <= 0.0) t.c = K * length * 0.125;
    return t;
}

namespace {

std::string tunnel_name(int ibc) {
    return rt::rtrim(bc_data::bc_name(ibc));
}

}  // namespace

void setbc_tunnel(int ibc, int panel) {
    using namespace vr_data;
    const auto& list = bc_data::bc_seglist(ibc);
    for (int g = 1; g <= list.size; ++g) {
        if (nln != 8)
            fatalerror("Tunnel BC: " + tunnel_name(ibc) + " only supports hexahedral block element meshes.");
        const TunnelSegment t = segmentconductance(ibc, panel, g);
        for (int n : t.nodes) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), n);
            // Porous medium nodes carry their own number as unknown, so a node without an unknown
            // is an error here and not skipped.
            if (u != n)
                fatalerror("Tunnel BC: " + tunnel_name(ibc) +
                           " must be applied to nodes in the porous medium domain.");
            const double level = elev(n) + t.offset;
            // With saturated set hnew is the total head, otherwise the pressure head, which needs
            // the elevation added.
            const double excess = saturated ? hnew(u) - level : elev(n) + hnew(u) - level;
            if (excess <= 0.0) {
                tunnel_nodeactive(u) = 0;
                continue;
            }
            tunnel_nodeactive(u) = 1;
            const double q = -t.c * excess;
            // The saturated flow is linear in head, so it splits into c on the diagonal and c
            // times level on gb: c = 2 and level 5 add 2 and 10. Otherwise gb takes the flux and
            // the diagonal its slope.
            if (saturated) {
                bcrows::diag(u) += t.c;
                gb(u) += t.c * level;
            } else {
                gb(u) += q;
                bcrows::diag(u) -= (-t.c * (excess + epsilon) - q) / epsilon;
            }
            qbc_tunnel(u) += q;
            bc_data::scatterbcflowdata(u, q);
        }
    }
    bc_data::bc_flow(ibc).gatherbcflowdata();
}

void tunnelflowwalk(int ibc, int panel, const bcrows::FluxSink& node) {
    using namespace vr_data;
    const auto& list = bc_data::bc_seglist(ibc);
    const int d = bc_data::bc_domain(ibc);
    for (int g = 1; g <= list.size; ++g) {
        const TunnelSegment t = segmentconductance(ibc, panel, g);
        for (int n : t.nodes) {
            const int u = bcrows::unknown(d, n);
            if (u != n) fatalerror("Tunnel BC must be applied to nodes in the porous medium domain.");
            const double level = elev(n) + t.offset;
            const double h = bcrows::head(u, n);
            node(u, n, h > level ? -t.c * (h - level) : 0.0);
        }
    }
}

void fbalbc_tunnel(int ibc, int panel, double& outflow) {
    const int d = bc_data::bc_domain(ibc);
    tunnelflowwalk(ibc, panel, [&](int, int n, double q) {
        // Adds to the caller's total without clearing it first.
        outflow += q;
        if (polygontrackingmod::dopolygontracking) polygontrackingmod::polygontrackingbc(d, n, q);
    });
}

}  // namespace tnw
