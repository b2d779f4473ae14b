// Velocities of the 1-D domains: the longitudinal velocity of every well, tile-drain and channel
// element after a flow solution with its line in the domain's velocity listing, and the velocity
// files at output times.
#include <algorithm>
#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/file_units/filebuffers.h"
#include "velmora/balance/field_files.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/properties_1d.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// The lines of the last flow solution per listing (wells, tiles, channels), held until the step
// is accepted.
filebuffermod::FileBuffer listing_buffers[3];

// Longest line: a blank, ten digits, a blank, five fields of 20 and the line feed.
constexpr int kLineLength = 113;

// The buffer of the listing on unit, bound to it with room for count lines and emptied.
filebuffermod::FileBuffer& listing_buffer(int which, int unit, int count) {
    filebuffermod::FileBuffer& b = listing_buffers[which];
    const int need = std::max(count, 1) * kLineLength;
    if (b.unit != unit || b.capacity() < need) b.openfilebuf(unit, need);
    b.clearfilebuf();
    return b;
}

// The three global components of each element's velocity along its two nodes.
void components(int count, const rt::Array2<int>& nodes, const rt::Array<double>& vlong) {
    field_files::size_dprop2(count);
    for (int i = 1; i <= count; ++i) {
        const int n1 = nodes(1, i), n2 = nodes(2, i);
        const double l = dlac(n1, n2);
        const double v = static_cast<double>(static_cast<float>(vlong(i)));
        vd::dprop2(i, 1) = static_cast<float>((vd::x(n2) - vd::x(n1)) / l * v);
        vd::dprop2(i, 2) = static_cast<float>((vd::y(n2) - vd::y(n1)) / l * v);
        vd::dprop2(i, 3) = static_cast<float>((vd::z(n2) - vd::z(n1)) / l * v);
    }
}

void line_file(const char* message, const char* stem, int& counter, int count, const rt::Array2<int>& nodes,
               const rt::Array<double>& vlong) {
    components(count, nodes, vlong);
    rt::write_line(rt::stdout_unit, message);
    field_files::write_velocity_file(field_files::next_name(stem, counter), count);
}

}  // namespace

void compute_flux_1d() {
    int which, count, unit;
    rt::Array<double>* vlong;
    const rt::Array2<int>* in1d;
    switch (vd::processing_1d) {
        case 5:
            which = 2, count = vd::channe, unit = vd::ichanv, vlong = &vd::chanvlong, in1d = &vd::chanin;
            break;
        case 6:
            which = 0, count = vd::wellne, unit = vd::iwelv, vlong = &vd::wellvlong, in1d = &vd::wellin;
            break;
        case 7:
            which = 1, count = vd::tilene, unit = vd::itilev, vlong = &vd::tilevlong, in1d = &vd::tilein;
            break;
        default:
            return;
    }
    if (count <= 0) return;
    filebuffermod::FileBuffer* listing = unit > 0 ? &listing_buffer(which, unit, count) : nullptr;
    static const rt::Format line("(1x,i0,1x,5e20.10e3)");
    int nodes[8], unknowns[8], up[8][8] = {};
    double h[8], ho[8], hp[8], z[8], kr[8], k[8], a[8], krp[8], kp[8], ap[8], s[8], so[8], sp[8], p[8], pp[8],
        x[8], xp[8];
    int zone = 0;
    double volume = 0.0, length = 0.0, f = 0.0;
    float phi = 1.0f;
    for (int i = 1; i <= count; ++i) {
        get_1d_prop(i, zone, nodes, unknowns, volume, phi, h, ho, hp, z, kr, k, a, length, krp, kp, ap, s, so,
                    sp, up, p, pp, f, x, xp);
        const double h1 = vd::saturated ? h[0] : h[0] + z[0];
        const double h2 = vd::saturated ? h[1] : h[1] + z[1];
        const int m = up[0][1] - 1;
        double c = kr[m] * k[m] * a[m] / length;
        double rho_e = vd::rho;
        if (vd::density) {
            const int u1 = unknowns[0], u2 = unknowns[1];
            const double mu_e = vd::const_visc ? vd::visc : (vd::viscf(u1) + vd::viscf(u2)) / 2.0;
            rho_e = vd::irelconc == 0
                        ? (vd::rhof(u1) + vd::rhof(u2)) / 2.0
                        : (vd::gamdens * 0.5 * (vd::cnew(u1) + vd::cnew(u2)) / vd::cmax + 1.0) * vd::rho;
            c *= (vd::visc / mu_e) * (rho_e / vd::rho);
        }
        double v;
        if (vd::fluid_pressure) {
            // Fluid pressures: the pressure difference over rho g plus the rise of the element.
            const double rise = vd::elev(nodes[1]) - vd::elev(nodes[0]);
            v = -((h2 - h1) / (rho_e * vd::grav) + rise) * c;
        } else {
            v = (h1 - h2) * c;  // -(h2 - h1) c, without a negative zero on equal heads
        }
        (*vlong)(i) = static_cast<double>(static_cast<float>(v));
        if (!listing) continue;
        const int n1 = (*in1d)(1, i), n2 = (*in1d)(2, i);
        std::string text = rt::fmt(line, i, vd::sim_time, v, (vd::x(n1) + vd::x(n2)) / 2.0,
                                   (vd::y(n1) + vd::y(n2)) / 2.0, (vd::z(n1) + vd::z(n2)) / 2.0);
        if (i < count) text += '\n';
        listing->appendtobuffer(text, "velocity listing");
    }
}

void flush_1d_velocity_buffers() {
    for (auto& b : listing_buffers) b.flushfilebuf();
}

void wellfluxoutput() {
    line_file(" Saving well velocities", "o.v_well.", outputcounter("v_well"), vd::wellne, vd::wellin,
              vd::wellvlong);
}

void tilefluxoutput() {
    line_file(" Saving Tile velocities...", "o.v_tile.", vd::tilevelext, vd::tilene, vd::tilein,
              vd::tilevlong);
}

void channelfluxoutput() {
    line_file(" Saving Chan velocities", "o.v_chan.", vd::chanvelext, vd::channe, vd::chanin, vd::chanvlong);
}

}  // namespace tnw
