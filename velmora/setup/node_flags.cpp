// Node-type and activity flags of the unknowns: fracture, overland and well nodes, the seeded old
// concentrations of the impermeable-matrix mode, the inactive unknowns and the all-active flag.
#include "velmora/setup/node_flags.h"

#include <cstdint>

#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

bool is_wall(int u) {
    return u >= vd::is_wallnode.lbound() && u <= vd::is_wallnode.ubound() && vd::is_wallnode(u) != 0;
}

void set_range(rt::Array<std::uint8_t>& a, int first, int last, bool v) {
    for (int i = first; i <= last; ++i) a(i) = v;
}

}  // namespace

// A fracture or well with unknowns of its own marks those: the porous-medium nodes under it stay
// matrix nodes, which the impermeable-matrix mode holds (nothing else assembles their rows there).
void mark_fracture_nodes() {
    if (vd::nn >= 1) set_range(vd::fracnode, 1, vd::nn, false);
    if (!vd::fractures || vd::nfe < 1) return;
    const bool own = vd::frac_scheme == 1;
    if (own) set_range(vd::fracnode, vd::frac_s, vd::frac_e, false);
    for (int e = 1; e <= vd::nfe; ++e)
        for (int j = 1; j <= vd::fracnln; ++j)
            if (const int n = vd::inf(j, e); n > 0) vd::fracnode(own ? vd::link_pm2frac(n) : n) = true;
}

void mark_well_nodes() {
    if (vd::nn >= 1) set_range(vd::wellnode, 1, vd::nn, false);
    if (!vd::wellsexist || vd::wellne < 1) return;
    const bool own = vd::wellcplscheme == 1;
    if (own) set_range(vd::wellnode, vd::wellstartnunk, vd::wellendnunk, false);
    for (int e = 1; e <= vd::wellne; ++e)
        for (int j = 1; j <= 2; ++j)
            if (const int n = vd::wellin(j, e); n > 0) vd::wellnode(own ? vd::pmwelllink(n) : n) = true;
}

void mark_overland_nodes() {
    if (!vd::overland_flow || vd::nolfe < 1) return;
    for (int e = 1; e <= vd::nolfe; ++e)
        for (int j = 1; j <= 4; ++j) {
            const int n = vd::inolf(j, e);
            if (n <= 0) continue;
            vd::fracnode(vd::olf_scheme == 1 ? vd::link_pm2olf(n) : n) = true;
        }
}

// Whether unknown i belongs to a channel, well or tile drain with unknowns of its own.
bool own_line_unknown(int i) {
    auto in = [i](bool exists, int scheme, int s, int e) {
        return exists && scheme == 1 && i >= s && i <= e;
    };
    return in(vd::channelsexist, vd::chancplscheme, vd::chanstartnunk, vd::chanendnunk) ||
           in(vd::wellsexist, vd::wellcplscheme, vd::wellstartnunk, vd::wellendnunk) ||
           in(vd::tilesexist, vd::tilecplscheme, vd::tilestartnunk, vd::tileendnunk);
}

// The matrix held out of the solution starts at a small concentration; the surface, fracture and
// line domains keep their initial concentrations.
void seed_impermeable_matrix() {
    if (!vd::impmat || vd::nunk < 1) return;
    for (int i = 1; i <= vd::nunk; ++i) {
        if (vd::fracnode(i) || vd::wellnode(i) || own_line_unknown(i)) continue;
        if (vd::olf_wall && is_wall(i)) continue;
        for (int s = 1; s <= vd::nspeciesmob; ++s)
            vd::cold(static_cast<std::int64_t>(s - 1) * vd::nunk + i) = 0.001;
    }
}

void mark_inactive_nodes() {
    vd::inactnode.fill(true);

    for (int e = 1; e <= vd::ne; ++e) {
        if (vd::inactive(e)) continue;
        for (int j = 1; j <= vd::nln; ++j) vd::inactnode(vd::getpmunknown(vd::in(j, e), e)) = false;
        if (vd::dual_continuum && vd::iprop_dual(e) > 0)
            for (int j = 1; j <= vd::nln; ++j) vd::inactnode(vd::link_pm2d(vd::in(j, e))) = false;
    }

    if (vd::overland_flow && vd::olf_scheme == 1) {
        set_range(vd::inactnode, vd::olf_s, vd::olf_e, true);
        // Each element decides its own node count, so that the quads of a mixed mesh activate
        // their fourth node as well; an empty slot holds 0.
        for (int e = 1; e <= vd::nolfe; ++e) {
            if (vd::inactive_olfe(e)) continue;
            const int count = vd::inolf(4, e) != 0 ? 4 : 3;
            for (int j = 1; j <= count; ++j) {
                const int n = vd::inolf(j, e);
                if (n == 0) continue;
                int u = vd::link_pm2olf(n);
                if (vd::olf_wall && is_wall(u)) u = vd::link_olf2wall(u, vd::wallelemid(e));
                vd::inactnode(u) = false;
            }
        }
    }

    if (vd::fractures && vd::frac_scheme == 1) set_range(vd::inactnode, vd::frac_s, vd::frac_e, false);
    if (vd::wellsexist && vd::wellcplscheme == 1)
        set_range(vd::inactnode, vd::wellstartnunk, vd::wellendnunk, false);
    if (vd::tilesexist && vd::tilecplscheme == 1)
        set_range(vd::inactnode, vd::tilestartnunk, vd::tileendnunk, false);
    if (vd::channelsexist && vd::chancplscheme == 1)
        set_range(vd::inactnode, vd::chanstartnunk, vd::chanendnunk, false);
}

void set_all_activenodes() {
    vd::all_activenodes = true;
    for (int i = 1; i <= vd::nunk; ++i) {
        if (vd::inactnode(i)) {
            vd::all_activenodes = false;
            return;
        }
    }
}

}  // namespace tnw
