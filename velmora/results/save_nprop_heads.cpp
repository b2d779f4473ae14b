// The head group of the nodal result files: heads, pressure heads, water depths and exchange fluxes
// of every flow domain present, the surface inputs of the overland domain, element water volumes,
// cut-off walls and the new node elevations.

#include <algorithm>

#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/utils/utils_geometry.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/results/save_nprop.h"
#include "velmora/results/save_nprop_frame.h"

namespace tnw::save_nprop {

namespace {

namespace vd = vr_data;
using frame::File;
using frame::Values;

// A flow domain other than the porous medium in the unknown numbering: with its own unknowns (scheme
// 1) node k is unknown start + k - 1, otherwise it shares the unknown of its porous-medium partner.
struct Domain {
    // Gates the files of the domain. count() and unknown() don't look at it, so a caller must test
    // it before running a rule over the nodes.
    bool present;
    bool own;
    // First unknown of the domain, 1-based, read only when own is true.
    int start;
    int own_count;
    int shared_count;
    // Maps node k to its porous-medium node. It is needed under both schemes: as the unknown
    // itself when shared, and as the source of the elevation in either case. Only the address is
    // kept, so the array is read as it stands when a file is built.
    const rt::Array<int>* link;

    // The two schemes may cover different numbers of nodes, so loops must take their limit from
    // here and not from own_count directly.
    int count() const { return own ? own_count : shared_count; }
    // With start = 1001, node 1 is unknown 1001 and node 3 is unknown 1003; in the shared case
    // node 3 is whatever link(3) holds.
    int unknown(int k) const { return own ? start + k - 1 : (*link)(k); }
    int partner(int k) const { return (*link)(k); }
};

// The dual continuum has its own unknowns in every run, placed straight after the nn porous-medium
// ones, so the shared count of 0 is never used.
Domain dual() {
    return {vd::dual_continuum, true, vd::nn + 1, vd::nndual, 0, &vd::link_d2pm};
}
// Built anew on each call, so a change of flags, counts or scheme between output times is picked
// up.
Domain overland() {
    return {vd::overland_flow, vd::olf_scheme == 1, vd::olf_s, vd::nnolf, vd::nnolf_shared, &vd::link_olf2pm};
}
Domain fractures() {
    return {vd::fractures, vd::frac_scheme == 1, vd::frac_s,
            vd::nnfrac,    vd::nnfrac_shared,    &vd::link_frac2pm};
}
Domain wells() {
    return {vd::wellsexist, vd::wellcplscheme == 1, vd::wellstartnunk,
            vd::wellnn,     vd::wellnnshared,       &vd::wellpmlink};
}
Domain tiles() {
    return {vd::tilesexist, vd::tilecplscheme == 1, vd::tilestartnunk,
            vd::tilenn,     vd::tilennshared,       &vd::tilepmlink};
}
Domain channels() {
    return {vd::channelsexist, vd::chancplscheme == 1, vd::chanstartnunk,
            vd::channn,        vd::channnshared,       &vd::chanpmlink};
}

// u indexes the solution and p the elevation; they differ whenever the domain has its own
// unknowns. hnew holds heads in a saturated run and pressure heads otherwise: at elevation 10, a
// stored 12 (saturated) and a stored 2 (unsaturated) both give head 12.
double head(int u, int p) {
    return vd::saturated ? vd::hnew(u) : vd::hnew(u) + vd::elev(p);
}
// The reverse conversion of head(): the elevation comes off only in a saturated run, where hnew is
// a head.
double pressure_head(int u, int p) {
    return vd::saturated ? vd::hnew(u) - vd::elev(p) : vd::hnew(u);
}
double water_depth(int u, int p) {
    return std::max(pressure_head(u, p), 0.0);
}

// A value rule of the domain's nodes into dr_prop.
Values by_rule(const Domain& d, double (*rule)(int, int)) {
    const int n = d.count();
    // Entries 1 to n of the shared work array are overwritten, so anything an earlier file left
    // there is lost after this call.
    for (int k = 1; k <= n; ++k) vd::dr_prop(k) = rule(d.unknown(k), d.partner(k));
    return frame::dr(n);
}

// flux(u) / size(u) over the unknowns s..e, rounded into dprop; zero writes zeros throughout instead.
Values per_area(const rt::Array<double>& flux, const rt::Array<double>& size, int s, int e, int n,
                bool zero = false) {
    // In this case neither flux nor size is read, so the arrays need not hold results for the
    // current step.
    if (zero) {
        vd::dprop.fill(0.0f);
    } else {
        // s and e are unknown numbers, both inclusive, while the output counts from 1: s = 1001
        // and e = 1003 fill entries 1 to 3. The caller's n must equal e - s + 1, or the values
        // handed on won't match those computed here.
        for (int k = 1; k <= e - s + 1; ++k)
            vd::dprop(k) = static_cast<float>(flux(s + k - 1) / size(s + k - 1));
    }
    return frame::dp(n);
}

// Environmental heads, sheet by sheet from the top: the head of the node above plus the freshwater
// head difference, less dz times the density excess of the pair's mean density.
Values environmental_heads() {
    // Nodes per sheet. Sheets are numbered from the bottom up, so with nn = 12 and nz = 3 a sheet
    // has 4 nodes and the top one is 9 to 12.
    const int m = vd::nn / vd::nz;
    // The top sheet has no node above it, so its environmental head starts as the plain freshwater
    // head.
    for (int i = vd::nn - m + 1; i <= vd::nn; ++i) vd::dr_prop(i) = freshwaterheadpm(i);
    // The loop must run downwards: node i uses the finished value of i + m, directly above it. In
    // the 12-node case node 8 uses 12, and node 4 then uses 8.
    for (int i = vd::nn - m; i >= 1; --i) {
        const int j = i + m;
        const double dz = vd::z(j) - vd::z(i);
        const double step = freshwaterheadpm(i) - freshwaterheadpm(j) + vd::dr_prop(j);
        // A nonzero irelconc takes the density excess from concentrations; zero takes it from the
        // fluid densities in rhof.
        if (vd::irelconc != 0) {
            // Concentrations lie in consecutive blocks of nunk values, so irelconc = 2 with nunk =
            // 5000 starts after offset 5000. The cast comes before the multiplication, so a large
            // product can't overflow a 32-bit int.
            const std::int64_t b = static_cast<std::int64_t>(vd::irelconc - 1) * vd::nunk;
            const double ci = vd::cnew(b + i), cj = vd::cnew(b + j);
            // The mean concentration is scaled by cmax before gamdens applies. With gamdens =
            // 0.025, dz = 2 and concentrations of cmax and 0, the term is 0.025 * 2 * 0.5 = 0.025.
            vd::dr_prop(i) = step - vd::gamdens * dz * ((ci + cj) * 0.5 / vd::cmax);
        } else {
            // The lone dz removes the reference density from the mean. For densities 1010 and
            // 1030, rho = 1000 and dz = 2 the change is 2 - 2 * 2040 / 2000 = -0.04.
            vd::dr_prop(i) = step + dz - dz * (vd::rhof(i) + vd::rhof(j)) / (2.0 * vd::rho);
        }
    }
    return frame::dr(vd::nn);
}

// A saturated run handles the whole domain in one call; otherwise each node is worked out
// separately. Both routes put their result in dr_prop.
Values depth_to_water_table() {
    if (vd::saturated) {
        utilsmod::depth2gwtdomain(vd::nn, vd::nz, vd::interpdepth2gwt, vd::z, vd::hnew, vd::dr_prop);
    } else {
        // Needed as an argument of the node routine; its value isn't used in the output.
        double wtelev = 0.0;
        for (int i = 1; i <= vd::nn; ++i)
            utilsmod::depth2gwtnode(i, vd::nn, vd::nz, vd::interpdepth2gwt, vd::z, vd::hnew, vd::dr_prop(i),
                                    wtelev);
    }
    return frame::dr(vd::nn);
}

// The overland element matrices of the spatial hydrograph, 16 terms per quadrilateral element or
// 9 per triangle, without message or catalogue line.
void overland_matrices(std::string_view timetext, const std::string& index) {
    // The first element decides for the whole mesh: a nonzero fourth node means quadrilaterals
    // with 4 * 4 = 16 terms, otherwise 3 * 3 = 9. The order of the tests matters, since inolf(4,
    // 1) may be read only once the array is known to exist with four rows.
    const int comps = vd::inolf.allocated() && vd::inolf.size(1) >= 4 && vd::inolf(4, 1) != 0 ? 16 : 9;
    // The last argument is the allocated first extent, not nolfe, so that the columns are still
    // found when the array has more rows than there are elements.
    tnwbinaryfilemod::write_r8_2d(
        frame::filename("o.AmatH_olf.", index), timetext, 1, vd::nolfe,
        tnwbinaryfilemod::View2<double>(vd::amatholf.data(), vd::nolfe, comps, 1, vd::amatholf.size(1)));
}

}  // namespace

// Writes the group for one output time. The index is taken once and handed to all the files, which
// keeps their numbers in step even when some are switched off. Companion files are nested under
// the write of their main file and follow its on/off state. The rules share dprop and dr_prop, so
// the order of the writes matters wherever a companion reuses values.
void head_group(std::string_view t) {
    using frame::write;
    const auto L = "L";
    const auto flux_dim = "L * T^-1";

    // Porous medium. The head counter counts every output time, whether the file is on or not.
    std::string index = frame::advance(outputcounter("head_pm"));
    if (write(
            {"head_pm", nullptr, "o.head_pm.", " Saving heads", " Saving steady-state heads", L}, true, t,
            [] {
                for (int i = 1; i <= vd::nn; ++i) vd::dr_prop(i) = headpmoutput(i);
                // Wall nodes follow the ordinary nodes without a gap: with nn = 1000 and
                // wallnodestartpm = 5001, entry 1001 holds the head of node 5001. The file
                // therefore has nn + numwallnodepm values, more than the other nodal files of the
                // porous medium when walls exist.
                for (int j = 1; j <= vd::numwallnodepm; ++j)
                    vd::dr_prop(vd::nn + j) = headpmoutput(vd::wallnodestartpm + j - 1);
                return frame::dr(vd::nn + vd::numwallnodepm);
            },
            index))
        write({"", nullptr, "o.envhead_pm.", " Saving environmental heads", "", L},
              vd::env_head_out && vd::density && !vd::mean_age && !vd::yvert, t, environmental_heads, index);

    write(
        {"pressure_head_pm", &vd::ipphead, "o.pressure_head_pm.", " Saving pressure heads",
         " Saving steady-state pressure heads", L},
        true, t,
        [] {
            // headpmoutput gives a head, so the elevation is subtracted without asking whether the
            // run is saturated. Wall nodes are left out here.
            for (int i = 1; i <= vd::nn; ++i) vd::dr_prop(i) = headpmoutput(i) - vd::elev(i);
            return frame::dr(vd::nn);
        },
        index);
    write({"depth2gwt_pm", &vd::ipdepth2gwt, "o.depth2gwt_pm.", " Saving depth to water table",
           " Saving steady-state depth to water table", L},
          true, t, depth_to_water_table, index);
    write(
        {"elem_water_volume_pm", &vd::ipvwaterpm, "o.elem_water_volume_pm.",
         " Saving elemental water volumes", " Saving steady-state elemental water volumes", "L^3", 5},
        !vd::impmat, t, [] { return frame::direct(vd::vwaterpmelem); }, index);

    // Dual continuum.
    const Domain d = dual();
    // The exchange file has no output variable of its own and depends on the dual heads being
    // written.
    if (write(
            {"head_dual", &vd::ipheadd, "o.head_dual.", " Saving heads dual continuum",
             " Saving steady-state heads dual continuum", L},
            d.present, t, [&d] { return by_rule(d, head); }, index))
        write(
            {"", nullptr, "o.ExchFlux_dual.", " Saving fluid exchange between pm-dual continua",
             " Saving steady-state fluid exchange between pm-dual continua", "L^3 * T^-1"},
            true, t,
            [] {
                // This is a volume per time for each node, not divided by an area as the overland
                // exchange is; it is narrowed to single precision for dprop.
                for (int k = 1; k <= vd::nndual; ++k) vd::dprop(k) = static_cast<float>(vd::flexch_flux(k));
                return frame::dp(vd::nndual);
            },
            index);
    write(
        {"pressure_head_dual", &vd::ippheadd, "o.pressure_head_dual.",
         " Saving pressure heads dual continuum", " Saving steady-state pressure heads dual continuum", L},
        d.present, t, [&d] { return by_rule(d, pressure_head); }, index);

    // Overland flow.
    const Domain o = overland();
    // The leakage arrays are indexed by the domain's own unknowns, so the exchange file needs a
    // domain that is present and doesn't share its unknowns.
    const bool olf_own = o.present && o.own;
    // Rain, flux and evapotranspiration files are written only alongside the overland heads, and
    // each also needs its own boundary condition and separate overland unknowns.
    if (write(
            {"head_olf", &vd::ipheado, "o.head_olf.", " Saving heads overland flow",
             " Saving steady-state heads overland flow", L},
            o.present, t, [&o] { return by_rule(o, head); }, index)) {
        write(
            {"rain_olf", nullptr, "o.rain_olf.", "", "", flux_dim},
            o.own && (vd::existbc_rain || vd::existbc_rainsnowmelt), t,
            [] {
                // The two arrays are numbered differently: rainbcflux by overland node, the area
                // by unknown. With olf_s = 1001, node 1 divides rainbcflux(1) by the area at 1001,
                // so a flux of 6 over an area of 3 gives 2.
                for (int k = 1; k <= vd::nnolf; ++k)
                    vd::dr_prop(k) = vd::rainbcflux(k) / vd::bottom_leakage_area(vd::olf_s + k - 1);
                return frame::dr(vd::nnolf);
            },
            index);
        write(
            {"flux_olf", nullptr, "o.flux_olf.", "", "", flux_dim}, o.own && vd::existbc_flux, t,
            [] {
                for (int k = 1; k <= vd::olf_e - vd::olf_s + 1; ++k) {
                    // Unlike the rain flux, this flux is indexed by unknown, so both operands use
                    // u and only the result uses k.
                    const int u = vd::olf_s + k - 1;
                    vd::dr_prop(k) = vd::qbc_flux(u) / vd::bottom_leakage_area(u);
                }
                return frame::dr(vd::nnolf);
            },
            index);
        write(
            {"pet_olf", nullptr, "o.pet_olf.", "", "", flux_dim}, o.own && vd::existbc_potentialet, t,
            [] {
                for (int k = 1; k <= vd::olf_e - vd::olf_s + 1; ++k) {
                    // Same indexing as the boundary flux: source and area by unknown, result by
                    // node.
                    const int u = vd::olf_s + k - 1;
                    vd::dr_prop(k) = vd::qbc_npet(u) / vd::bottom_leakage_area(u);
                }
                return frame::dr(vd::nnolf);
            },
            index);
    }
    write(
        {"water_depth_olf", &vd::ipdeptho, "o.depth_olf.", " Saving water depths overland flow",
         " Saving steady-state water depths overland flow", L},
        o.present, t, [&o] { return by_rule(o, water_depth); }, index);
    // The maxima are kept in their own array and go out directly, without passing through the work
    // arrays.
    write(
        {"max_depth_olf", &vd::ipmaxdeptho, "o.max_depth_olf.", " Saving max water depths overland flow",
         " Saving steady-state max water depths overland flow", L},
        o.present, t, [] { return frame::direct(vd::maxwaterdeptholf); }, index);
    if (write(
            {"ExchFlux_olf", &vd::ipexcheo, "o.ExchFlux_olf.",
             " Saving exchange flux between surface/subsurface",
             " Saving steady-state exchange flux between surface/subsurface", flux_dim},
            olf_own, t,
            [] {
                // Passing impmat as the zero flag keeps the file in place with zeros in such a
                // run, so the sequence of files has no gaps.
                return per_area(vd::bottom_leakage_flux, vd::bottom_leakage_area, vd::olf_s, vd::olf_e,
                                vd::nnolf, vd::impmat);
            },
            index)) {
        // The matrices accompany the exchange file and are skipped under impmat, where that file
        // holds only zeros.
        if (!vd::impmat && vd::go_spatial_hgrf_info) overland_matrices(t, index);
        write(
            {"", nullptr, "o.DualExchFlux_olf.", "", "", flux_dim}, vd::dual_continuum, t,
            [] {
                // The dual exchange is divided by the same nodal areas as the porous-medium
                // exchange, so the two files can be compared node by node.
                return per_area(vd::bottom_leakage_flux_dual, vd::bottom_leakage_area, vd::olf_s, vd::olf_e,
                                vd::nnolf, vd::impmat);
            },
            index);
    }
    write(
        {"flow_rate_olf", &vd::ipflowolf, "o.flow_rate_olf.", " Saving overland flow rates",
         " Saving steady-state overland flow rates", "L^3 * T^-1"},
        o.present, t, [] { return frame::direct(vd::flowrateolf); }, index);
    write(
        {"elem_water_volume_olf", &vd::ipvwaterolf, "o.elem_water_volume_olf.",
         " Saving overland elemental water volumes", " Saving steady-state overland elemental water volumes",
         "L^3", 5},
        o.present, t, [] { return frame::direct(vd::vwaterolfelem); }, index);

    // Fractures.
    const Domain f = fractures();
    write(
        {"head_frac", &vd::ipheadf, "o.head_frac.", " Saving heads fracture flow",
         " Saving steady-state heads fracture flow", L},
        f.present, t, [&f] { return by_rule(f, head); }, index);
    write(
        {"pressure_head_frac", &vd::ippheadf, "o.pressure_head_frac.", " Saving pressure heads fracture flow",
         " Saving steady-state pressure heads fracture flow", L},
        f.present, t, [&f] { return by_rule(f, pressure_head); }, index);
    write(
        {"ExchFlux_frac", &vd::ipexchef, "o.ExchFlux_frac.",
         " Saving exchange flux between fracture/subsurface",
         " Saving steady-state exchange flux between fracture/subsurface", flux_dim},
        f.present && f.own, t,
        [] {
            // No zero flag is passed, so the quotient is written whatever impmat says.
            return per_area(vd::frac_leakage_flux, vd::frac_leakage_area, vd::frac_s, vd::frac_e, vd::nnfrac);
        },
        index);

    // Wells.
    const Domain w = wells();
    write(
        {"head_well", &vd::ipheadw, "o.head_well.", " Saving heads well flow",
         " Saving steady-state heads well flow", L},
        w.present, t, [&w] { return by_rule(w, head); }, index);
    write(
        {"pressure_head_well", &vd::ippheadw, "o.pressure_head_well.", " Saving pressure heads well flow",
         " Saving steady-state pressure heads well flow", L},
        w.present, t, [&w] { return by_rule(w, pressure_head); }, index);
    write(
        {"ExchFlux_well", &vd::ipexchew, "o.ExchFlux_well.", " Saving exchange flux between well/subsurface",
         " Saving steady-state exchange flux between well/subsurface", flux_dim},
        w.present && w.own, t,
        [] {
            // The divisor is the node's length rather than an area, as for tiles and channels.
            return per_area(vd::wellnodeleakage, vd::wellnodelength, vd::wellstartnunk, vd::wellendnunk,
                            vd::wellnn);
        },
        index);

    // Tile drains.
    const Domain td = tiles();
    write(
        {"head_tile", &vd::ipheadt, "o.head_tile.", " Saving heads tile flow",
         " Saving steady-state heads tile flow", L},
        td.present, t, [&td] { return by_rule(td, head); }, index);
    write(
        {"pressure_head_tile", &vd::ippheadt, "o.pressure_head_tile.", " Saving pressure heads tile flow",
         " Saving steady-state pressure heads tile flow", L},
        td.present, t, [&td] { return by_rule(td, pressure_head); }, index);
    write(
        {"ExchFlux_tile", &vd::ipexchet, "o.ExchFlux_tile.", " Saving exchange flux between tile/subsurface",
         " Saving steady-state exchange flux between tile/subsurface", flux_dim},
        td.present && td.own, t,
        [] {
            // Tiles do follow impmat and then write zeros, unlike fractures and wells.
            return per_area(vd::tilenodeleakage, vd::tilenodelength, vd::tilestartnunk, vd::tileendnunk,
                            vd::tilenn, vd::impmat);
        },
        index);

    // Channels.
    const Domain c = channels();
    // The incised heads below rely on this nesting: they are built only after the channel heads
    // have been put in dr_prop.
    if (write(
            {"head_chan", &vd::ipheadc, "o.head_chan.", " Saving heads channel flow",
             " Saving steady-state heads channel flow", L},
            c.present, t, [&c] { return by_rule(c, head); }, index))
        write(
            {"", nullptr, "o.incised_head_chan.", "", "", L}, c.own && vd::chanincisiondepthnodal.allocated(),
            t,
            [] {
                // Works in place on the channel heads left by the preceding write: a head of 101.5
                // with an incision of 0.5 becomes 101. Nothing that fills dr_prop may be placed
                // between the two, and the water depths, which overwrite it, must come later.
                for (int k = 1; k <= vd::channn; ++k) vd::dr_prop(k) -= vd::chanincisiondepthnodal(k);
                return frame::dr(vd::channn);
            },
            index);
    write(
        {"water_depth_chan", &vd::ipdepthc, "o.depth_chan.", " Saving water depths channel flow",
         " Saving steady-state water depths channel flow", L},
        c.present, t, [&c] { return by_rule(c, water_depth); }, index);
    write(
        {"max_depth_chan", &vd::ipmaxdepthc, "o.max_depth_chan.", " Saving max water depths channel flow",
         " Saving steady-state max water depths channel flow", L},
        c.present, t, [] { return frame::direct(vd::maxwaterdepthchan); }, index);
    if (write(
            {"ExchFlux_chan", &vd::ipexchec, "o.ExchFlux_chan.",
             " Saving exchange flux between channel/subsurface",
             " Saving steady-state exchange flux between channel/subsurface", flux_dim},
            c.present && c.own, t,
            [] {
                return per_area(vd::channodeleakage, vd::channodelength, vd::chanstartnunk, vd::chanendnunk,
                                vd::channn, vd::impmat);
            },
            index)) {
        // The porous-medium share of the exchange, scaled by the same channel lengths as the main
        // file and likewise zero under impmat.
        write(
            {"", nullptr, "o.ExchFlux_pm2_chan.", "", "", flux_dim}, true, t,
            [] {
                return per_area(vd::pm2chanexchflux, vd::channodelength, vd::chanstartnunk, vd::chanendnunk,
                                vd::channn, vd::impmat);
            },
            index);
        // This share exists only with an overland domain, and no zero flag is passed, so impmat
        // doesn't blank it.
        write(
            {"", nullptr, "o.ExchFlux_olf2_chan.", "", "", flux_dim}, vd::overland_flow, t,
            [] {
                return per_area(vd::olf2chanexchflux, vd::channodelength, vd::chanstartnunk, vd::chanendnunk,
                                vd::channn);
            },
            index);
    }

    // New node elevations and cut-off walls.
    write(
        {"deltaZ_pm", &vd::ipz, "o.DeltaZ_pm.", " Saving NEW elevation for nodes", "", L},
        vd::zmod || vd::upliftexists, t,
        [] {
            // The values are the node elevations themselves, not differences from earlier ones,
            // despite the name of the variable.
            for (int i = 1; i <= vd::nn; ++i) vd::dprop(i) = static_cast<float>(vd::elev(i));
            return frame::dp(vd::nn);
        },
        index);
    write(
        {"wall_leakage_pm", &vd::ipwall, "o.wall_leakage_pm.", " Saving cutoff wall leakage rates",
         " Saving steady-state cutoff wall leakage rates", "L^3 * T^-1"},
        vd::usewallleakage, t,
        [] {
            // Both parts are added with the signs they are stored with; no sign is changed here.
            for (int i = 1; i <= vd::nn; ++i) vd::dr_prop(i) = vd::wallleakagein(i) + vd::wallleakageout(i);
            return frame::dr(vd::nn);
        },
        index);
    // Time-varying wall K allows the file at every output time. With tvwallkcount at 0 it is
    // allowed only while ipwallk is still 0, a test made before write receives that counter. The
    // ne values go out directly from wallk.
    write(
        {"wall_k_pm", &vd::ipwallk, "o.wall_k_pm.", " Saving cutoff wall interface K",
         " Saving steady-state cutoff wall interface K", flux_dim, 5},
        vd::usewallleakage && (vd::tvwallkcount > 0 || vd::ipwallk == 0), t,
        [] { return frame::direct(vd::wallk, vd::ne); }, index);
}

}  // namespace tnw::save_nprop
