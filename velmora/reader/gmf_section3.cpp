// Section 3 of the general model file, first half: overland flow and channels with their mesh files.
#include <algorithm>
#include <climits>

#include "rt/units.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/gmf_tables.h"
#include "velmora/update/readtimevaryingfrictionfromtempraster.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::model_file_name;
using modelarchive::section;
using modelarchive::SideFile;
namespace vd = vr_data;

namespace {

// One body serves both directions: the archive decides whether each rec fills the model state or
// writes it out, so the order of the calls is the file layout. The node links come from one side
// file, the elements from a second.
void overland_mesh(Archive& ar) {
    const bool rd = ar.reading();
    {
        SideFile f(ar.direction(), model_file_name("o.coordinates_olf"));
        Archive& c = f.ar();
        // The file holds the node count as the pre-processor knows it; with shared unknowns the
        // model state keeps it as nnolf_shared.
        if (c.writing() && vd::olf_scheme != 1) vd::nnolf = vd::nnolf_shared;
        // The count is recorded ahead of olf_scheme, so a reader cannot tell yet whether these
        // nodes carry unknowns of their own. nnolf therefore holds the full count throughout this
        // block, and the scheme is applied after it.
        c.rec(vd::nnolf);
        modelarchive::check_count(c, vd::nnolf, 0, 4, "Overland node count");
        c.rec(vd::olf_scheme);
        ensure(c, vd::link_olf2pm, vd::nnolf, "Overland flow nodes");
        ensure(c, vd::link_pm2olf, vd::nn, "Overland flow nodes");
        c.rec(vd::link_olf2pm);
        c.rec(vd::link_pm2olf);
        c.rec(vd::olf_wall);
        if (vd::olf_wall) {
            // Wall nodes are numbered behind the nn and nndual nodes, one per overland node: nn =
            // 1000, nndual = 0 and nnolf = 100 give 1001 to 1100. This has to happen while nnolf
            // still holds the file's count, as it may be zeroed further down.
            if (rd) {
                vd::wallnodestart = vd::nn + vd::nndual + 1;
                vd::wallnodeend = vd::nn + vd::nndual + vd::nnolf;
            }
            c.rec(vd::nnwall);
            c.rec(vd::wallelemidmax);
            // A row of wall element links per overland node follows.
            modelarchive::check_count(c, vd::wallelemidmax, 0,
                                      4 * static_cast<std::int64_t>(std::max(vd::nnolf, 1)),
                                      "Largest surface wall element id");
            const char* l = "Surface cutoff wall node arrays";
            ensure(c, vd::is_wallnode, vd::wallnodestart, vd::wallnodeend, l);
            ensure(c, vd::link_olf2wall, vd::wallnodestart, vd::wallnodeend, 1,
                   std::max(vd::wallelemidmax, 0), l);
            ensure(c, vd::link_wall2olf, vd::wallnodestart, vd::wallnodeend, l);
            // Records 8 to 10 hold each array whole, one record per array (not one per node).
            c.rec(vd::is_wallnode);
            c.rec(vd::link_olf2wall);
            c.rec(vd::link_wall2olf);
        }
        // Takes back the count set for writing. overland sizes its exchange arrays with nnolf
        // later, and a count left here would lengthen them by nodes without unknowns of their own.
        if (c.writing() && vd::olf_scheme != 1) vd::nnolf = 0;
    }
    // With scheme 1, 100 overland nodes add 100 to nunk; with another scheme nunk stays as it is,
    // nnolf_shared becomes 100 and nnolf 0. Writing skips this, or nunk would grow with every
    // save.
    if (rd) {
        if (vd::olf_scheme == 1) {
            vd::nunk += vd::nnolf;
        } else {
            vd::nnolf_shared = vd::nnolf;
            vd::nnolf = 0;
        }
    }
    SideFile f(ar.direction(), model_file_name("o.elements_olf"));
    Archive& e = f.ar();
    e.rec(vd::olfnln);
    modelarchive::check_item(e, vd::olfnln, 3, 4, "Nodes per overland element");
    // An element of three nodes takes 4 * (3 + 2) = 20 bytes in the records that follow, one of
    // four nodes 24. olfnln enters that figure and is therefore checked first.
    e.rec(vd::nolfe);
    // The incidences, an element id and the 3-D element below follow for every element.
    modelarchive::check_count(e, vd::nolfe, 0, 4 * (vd::olfnln + 2), "Overland element count");
    const char* l = "Overland element arrays";
    ensure(e, vd::iolf_id_elem, vd::nolfe, l);
    ensure(e, vd::iolf_3d_elem_map, vd::nolfe, l);
    ensure(e, vd::ipm_olf_elem_map, vd::ne, l);
    planar_incidences(e, vd::inolf, vd::olfnln, vd::nolfe, l);
    modelarchive::check_record_length(
        e, 4 * static_cast<std::int64_t>(std::max(vd::olfnln, 0)) * std::max(vd::nolfe, 0),
        "Overland element incidences");
    e.rec(vd::iolf_id_elem);
    e.rec(vd::iolf_3d_elem_map);
    if (rd) {
        // The 3-D element numbers index the map just below.
        modelarchive::check_values(vd::iolf_3d_elem_map, 1, vd::ne,
                                   "3-D element below an overland element (record 5)", f.name());
        // Builds the reverse map, which has no record of its own. The loop runs downwards so that
        // the lowest overland element wins: if 3 and 7 both name 3-D element 12, 7 is stored first
        // and then replaced by 3.
        for (int i = vd::nolfe; i >= 1; --i) vd::ipm_olf_elem_map(vd::iolf_3d_elem_map(i)) = i;
    }
    // The flag is recorded in both side files and the next rec overwrites it, so the first file's
    // value is kept for comparison. The wall bounds and arrays were set up by that first value and
    // would not fit a second one that differs.
    const bool coordinate_walls = vd::olf_wall;
    e.rec(vd::olf_wall);
    if (rd && coordinate_walls != vd::olf_wall)
        input_error("Surface cut-off walls are declared in only one of the files " +
                    model_file_name("o.coordinates_olf") + " and " + f.name());
    if (vd::olf_wall) {
        ensure(e, vd::wallelemid, vd::nolfe, "Surface cutoff wall element index array");
        e.rec(vd::wallelemid);
    }
}

// Records of one overland zone. is_manning_t, olf_scheme and transport choose which records exist,
// so a reader and a writer must hold the same values for them. overland has to size the arrays
// before the call.
void overland_zone(Archive& ar, int i) {
    ar.rec(logicals(vd::is_manning_t, i, i));
    if (vd::is_manning_t(i)) {
        ar.rec(logicals(vd::interp_manning_t, i, i));
        ar.rec(vd::ntime_manning(i));
        // The tables were sized by ntime_manning_max, so a zone may not claim more rows: with room
        // for 5, a count of 6 would store past the last column.
        if (ar.reading())
            modelarchive::check_capacity(vd::ntime_manning(i), vd::ntime_manning_max,
                                         "Rows of the Manning table of overland zone " + std::to_string(i),
                                         rt::file_name(ar.unit()));
        for (int j = 1; j <= vd::ntime_manning(i); ++j) ar.rec(vd::ton_manning_t(i, j), vd::manning_t(i, j));
    } else {
        ar.rec(vd::xfrictn(i));
        ar.rec(vd::yfrictn(i));
    }
    ar.rec(vd::obstsh(i));
    if (vd::olf_scheme == 1) {
        ar.rec(vd::olf_couple_length(i));
        if (vd::transport) ar.rec(vd::olf_couple_dispersivity(i));
    }
    // One value for the whole model, yet recorded in each zone's group. After reading, the last
    // zone's copy remains; dropping the record would shift everything behind it.
    ar.rec(vd::timefrictionscaleinterp);
    ar.object(vd::timefrictionscale(i));
}

// The friction scaling from temperature rasters, read and written by its own module.
void friction_from_temperature(Archive& ar) {
    timevaryingfrictionfromtempraster::records(ar);
}

// Works in steps: a count is read, checked, used to size arrays, and then the arrays are filled.
// overland_mesh comes first because nolfe and nnolf size much of what follows. Some arrays, such
// as volong and the exchange fluxes, get their size here but no record.
void overland(Archive& ar) {
    const bool rd = ar.reading();
    overland_mesh(ar);
    if (vd::transport) ar.rec(vd::olf_adv_exchange_only);
    ar.rec(vd::rain_and_snowmelt);
    ar.rec(vd::initsnowdepthvariable);
    ar.rec(vd::nodalmassflux_bc);
    ar.rec(vd::specifiedheatflux_bc);
    ar.rec(vd::nzones_oprop);
    modelarchive::check_count(ar, vd::nzones_oprop, 0, modelarchive::min_record, "Overland zone count");
    const int nzo = std::max(vd::nzones_oprop, 0);
    for (auto* a : {&vd::xfrictn, &vd::yfrictn, &vd::obstsh, &vd::olf_couple_length,
                    &vd::olf_couple_dispersivity, &vd::heat_couple_length, &vd::albedo_dry, &vd::albedo_sat})
        ensure(ar, *a, nzo, "Zoned oprop arrays");
    if (vd::rain_and_snowmelt) {
        for (auto* a : {&vd::snowmeltingconst, &vd::snowdensity, &vd::sublimationconst, &vd::thresholdtemp})
            ensure(ar, *a, nzo, "Rain and snowmelt arrays");
        // The flag recorded above sets the meaning of the index: with 500 overland elements and 3
        // zones the array has 500 entries if the depth varies by element, otherwise 3.
        ensure(ar, vd::initialsnowdepth, vd::initsnowdepthvariable ? vd::nolfe : nzo,
               "Rain and snowmelt initial snow depth array");
    }
    // Covers the nn nodes, the dual nodes and the overland nodes with their own unknowns, for
    // example 1000 + 1000 + 100 = 2100. With shared unknowns nnolf is 0 by now and the sum is
    // 2000.
    const int nexch = vd::nn + vd::nndual + vd::nnolf;
    ensure(ar, vd::bottom_leakage_flux, nexch, "OLF Exchange flux array");
    ensure(ar, vd::bottom_leakage_area, nexch, "OLF Exchange flux array");
    if (vd::dual_continuum) ensure(ar, vd::bottom_leakage_flux_dual, nexch, "OLF Exchange flux array (Dual)");
    if (vd::transport) {
        ensure(ar, vd::bot_disp_trans, vd::nsptot, nexch, "OLF Solute Exchange flux array");
        ensure(ar, vd::bot_adv_trans, vd::nsptot, nexch, "OLF Solute Exchange flux array");
        if (vd::dual_continuum) {
            ensure(ar, vd::bot_disp_trans_dual, vd::nsptot, nexch, "OLF Solute Exchange flux array - Dual");
            ensure(ar, vd::bot_adv_trans_dual, vd::nsptot, nexch, "OLF Solute Exchange flux array - Dual");
        }
    }
    ensure(ar, vd::volong, vd::nolfe, "Overland flux arrays");
    ensure(ar, vd::volat, vd::nolfe, "Overland flux arrays");
    ar.rec(vd::ntime_manning_max);
    // The longest friction table of a zone, a record of a time and a value per row.
    if (nzo > 0)
        modelarchive::check_count(ar, vd::ntime_manning_max, 0, 24, "Rows of the longest friction table");
    const char* lf = "Time varying friction arrays";
    ensure(ar, vd::is_manning_t, nzo, lf);
    ensure(ar, vd::interp_manning_t, nzo, lf);
    ensure(ar, vd::ntime_manning, nzo, lf);
    ensure(ar, vd::ton_manning_t, nzo, std::max(vd::ntime_manning_max, 0), lf);
    ensure(ar, vd::manning_t, nzo, std::max(vd::ntime_manning_max, 0), lf);
    ensure(ar, vd::xyfrictionsave, std::max(vd::nolfe, 0), 2, lf);
    ensure(ar, vd::timefrictionscale, nzo, lf);
    for (int i = 1; i <= vd::nzones_oprop; ++i) overland_zone(ar, i);
    ar.rec(vd::total_tvfriction);
    modelarchive::check_count(ar, vd::total_tvfriction, 0, modelarchive::min_record,
                              "Time-varying friction override count");
    if (vd::total_tvfriction > 0) {
        ensure(ar, vd::tvfriction, vd::total_tvfriction, "Time varying friction array");
        // Each override brings its own element list, so count, check and sizing repeat per entry.
        // The numbers are held to 1..nolfe after reading because they refer to overland elements.
        for (int k = 1; k <= vd::total_tvfriction; ++k) {
            auto& t = vd::tvfriction(k);
            ar.rec(t.nelem);
            modelarchive::check_count(ar, t.nelem, 0, 4,
                                      "Elements of friction override " + std::to_string(k));
            ensure(ar, t.elements, std::max(t.nelem, 0), "Time varying friction element array");
            ar.rec(t.elements);
            if (rd)
                modelarchive::check_values(t.elements, 1, vd::nolfe,
                                           "Overland element of a friction override",
                                           rt::file_name(ar.unit()));
            ar.object(t.table);
        }
    }
    if (vd::rain_and_snowmelt) {
        ar.rec(vd::snowdensity);
        ar.rec(vd::snowmeltingconst);
        ar.rec(vd::sublimationconst);
        ar.rec(vd::thresholdtemp);
        ar.rec(vd::initialsnowdepth);
    }
    ar.rec(vd::rillstoragebyelement);
    // The element form is sized by ne2d, not by nolfe as other per-element arrays here. The flag
    // goes first because it sets the length of the record.
    ensure(ar, vd::rillsh, vd::rillstoragebyelement ? vd::ne2d : nzo, "Rill storage array");
    ar.rec(vd::rillsh);
    ensure(ar, vd::inactive_olfe, vd::nolfe, "Inactive OLF elements array");
    ar.rec(logicals(vd::inactive_olfe));
    friction_from_temperature(ar);
    ar.object(vd::impsurfmask);
    // With shared unknowns the node count sits in nnolf_shared and nnolf is 0, so the larger of
    // the two gives one entry per overland node.
    ensure(ar, vd::maxwaterdeptholf, std::max(vd::nnolf, vd::nnolf_shared),
           "overland flow max water depth array");
    ensure(ar, vd::nodal_olf_volume, vd::nn, "overland flow nodal volume array");
}

// Mean incision depth of the zoned channel elements at each channel node.
void channel_incision_depth() {
    // Without scheme 1 or a positive zone depth the function returns before it allocates the nodal
    // array.
    bool any = false;
    for (int i = 1; i <= vd::channzones; ++i) any = any || vd::chanincisiondepth(i) > 0.0;
    if (vd::chancplscheme != 1 || !any) return;
    rt::Array<int> count;
    check_alloc(vd::chanincisiondepthnodal.allocate(vd::channn), "channel incision depth nodal array");
    check_alloc(count.allocate(vd::channn), "channel incision depth nodal array");
    // The lowest positive link marks the start of the channel unknowns. If there is none, first
    // stays INT_MAX, and a link of 0 then gives a k far below 1, which the range check refuses.
    int first = INT_MAX;
    for (int v : vd::pmchanlink)
        if (v > 0) first = std::min(first, v);
    const std::string file = model_file_name("o.elements_chan");
    for (int e = 1; e <= vd::channe; ++e) {
        const int z = vd::chanzonenum(e);
        // An element without a zone has no depth to give, so it enters neither the sum nor the
        // count.
        if (z <= 0) continue;
        modelarchive::check_range(z, 1, vd::channzones, "Channel zone of element " + std::to_string(e), file);
        for (int j = 1; j <= vd::channln; ++j) {
            // p is checked before it indexes pmchanlink. The link is then turned into a channel
            // node number: with first = 1101, a link of 1105 gives k = 5.
            const int p = vd::chanin(j, e);
            modelarchive::check_range(p, 1, vd::nn, "Node of channel element " + std::to_string(e), file);
            // Every node of a zoned element must carry a channel unknown of the consecutive block.
            const int k = vd::pmchanlink(p) - first + 1;
            modelarchive::check_range(k, 1, vd::channn,
                                      "Channel node of porous-medium node " + std::to_string(p),
                                      model_file_name("o.coordinates_chan"));
            // A node between elements of depth 0.5 and 1.0 collects 1.5 over 2 and ends at 0.75.
            // Zones of depth 0 count as well, so 1.0 and 0.0 give 0.5.
            vd::chanincisiondepthnodal(k) += vd::chanincisiondepth(z);
            count(k) += 1;
        }
    }
    // Nodes that no zoned element touches have a count of 0 and are passed over, which avoids a
    // division by zero.
    for (int k = 1; k <= vd::channn; ++k)
        if (count(k) > 0) vd::chanincisiondepthnodal(k) /= count(k);
}

void channels(Archive& ar) {
    const bool rd = ar.reading();
    {
        SideFile f(ar.direction(), model_file_name("o.coordinates_chan"));
        Archive& c = f.ar();
        // The same exchange as for overland nodes: with shared unknowns the model keeps the count
        // in channnshared, and channn borrows it until the links are written.
        if (c.writing() && vd::chancplscheme != 1) vd::channn = vd::channnshared;
        c.rec(vd::channn);
        modelarchive::check_count(c, vd::channn, 0, 4, "Channel node count");
        c.rec(vd::chancplscheme);
        ensure(c, vd::chanpmlink, vd::channn, "Channel flow nodes");
        ensure(c, vd::pmchanlink, vd::nn, "Channel flow nodes");
        c.rec(vd::chanpmlink);
        c.rec(vd::pmchanlink);
        if (c.writing() && vd::chancplscheme != 1) vd::channn = 0;
        if (rd) {
            if (vd::chancplscheme == 1) {
                vd::nunk += vd::channn;
            } else {
                vd::channnshared = vd::channn;
                vd::channn = 0;
            }
        }
    }
    {
        SideFile f(ar.direction(), model_file_name("o.elements_chan"));
        Archive& e = f.ar();
        e.rec(vd::channln);
        modelarchive::check_item(e, vd::channln, 2, 2, "Nodes per channel element");
        e.rec(vd::channe);
        // With two nodes per element this asks for 12 bytes each: two node numbers and a zone
        // number.
        modelarchive::check_count(e, vd::channe, 0, 4 * (vd::channln + 1), "Channel element count");
        ensure(e, vd::chanin, std::max(vd::channln, 0), std::max(vd::channe, 0), "Channel element arrays");
        ensure(e, vd::chanvlong, vd::channe, "Channel element arrays");
        ensure(e, vd::chanzonenum, vd::channe, "Channel element arrays");
        e.rec(vd::chanin);
        modelarchive::check_record_length(
            e, 4 * static_cast<std::int64_t>(std::max(vd::channln, 0)) * std::max(vd::channe, 0),
            "Channel element incidences");
        e.rec(vd::chanzonenum);
    }
    ar.rec(vd::nochan2olf);
    ar.rec(vd::channzones);
    modelarchive::check_count(ar, vd::channzones, 0, modelarchive::min_record, "Channel zone count");
    const int nz = std::max(vd::channzones, 0);
    const char* l = "Zoned cprop arrays";
    ensure(ar, vd::chantype, nz, l);
    for (auto* a : {&vd::chanfrictn, &vd::chanrillstor, &vd::chanobstructstor, &vd::chanradius,
                    &vd::chanwidth, &vd::chantrapbankangle, &vd::chanbankheight, &vd::chanstrmbedthick,
                    &vd::chanincisiondepth, &vd::chanweirconstant, &vd::chanstrmbedk})
        ensure(ar, *a, nz, l);
    ensure(ar, vd::chanstrmbedktv, nz, l);
    ensure(ar, vd::nchantab, nz, "channel table arrays");
    for (auto* a : {&vd::chantabd, &vd::chantabaf, &vd::chantabwp, &vd::chantabtw})
        ensure_table(ar, *a, vd::max_tablec, nz, "channel table arrays");
    for (int i = 1; i <= vd::channzones; ++i) {
        ar.rec(vd::chantype(i));
        ar.rec(vd::chanfrictn(i));
        ar.rec(vd::chanrillstor(i));
        ar.rec(vd::chanobstructstor(i));
        ar.rec(vd::chanradius(i));
        ar.rec(vd::chanwidth(i));
        ar.rec(vd::chantrapbankangle(i));
        // These records exist for scheme 1 alone. channel_incision_depth tests the same scheme, so
        // it does not use depths that were not recorded.
        if (vd::chancplscheme == 1) {
            ar.rec(vd::chanbankheight(i));
            ar.rec(vd::chanstrmbedthick(i));
            ar.rec(vd::chanstrmbedk(i));
            ar.rec(vd::chanincisiondepth(i));
            ar.rec(vd::chanweirconstant(i));
            ar.object(vd::chanstrmbedktv(i));
        }
        // Only zones of the table type carry rows. The four columns share the capacity max_tablec,
        // so a count that is read is tested against it before any column is filled.
        if (vd::chantype(i) == chansec::table) {
            ar.rec(vd::nchantab(i));
            const std::string what = "Rows of the cross-section table of channel zone " + std::to_string(i);
            if (rd)
                modelarchive::check_capacity(vd::nchantab(i), vd::max_tablec, what, rt::file_name(ar.unit()));
            for (auto* a : {&vd::chantabd, &vd::chantabaf, &vd::chantabwp, &vd::chantabtw})
                table_column(ar, *a, i, vd::nchantab(i), what);
        }
    }
    // The nodal depths are derived, not recorded. They need the links, the incidences and the zone
    // depths, so this waits until the zone loop is done.
    if (rd) channel_incision_depth();
    ensure(ar, vd::maxwaterdepthchan, std::max(vd::channn, vd::channnshared),
           "channel max water depth array");
    ensure(ar, vd::nodal_chan_volume, vd::nn, "channel nodal volume array");
}

// Wall arrays of a model without surface walls: one node, one column, all clear.
void surface_wall_defaults(Archive& ar) {
    if (vd::olf_wall) return;
    if (ar.reading()) {
        // Start and end coincide, giving one entry instead of an empty range: nn = 1000 and nndual
        // = 0 make both 1001. When writing, the bounds in the model state are kept.
        vd::wallnodestart = vd::wallnodeend = vd::nn + vd::nndual + 1;
        vd::wallelemidmax = 1;
    }
    const char* l = "Surface cutoff wall node arrays";
    ensure(ar, vd::is_wallnode, vd::wallnodestart, vd::wallnodeend, l);
    ensure(ar, vd::link_olf2wall, vd::wallnodestart, vd::wallnodeend, 1, vd::wallelemidmax, l);
    ensure(ar, vd::link_wall2olf, vd::wallnodestart, vd::wallnodeend, l);
}

}  // namespace

// The position in the archive is shared by everything called from here, so each part must consume
// exactly its own records. While reading, the domains with their own unknowns add to nunk in turn:
// overland, channels, wells, tiles, fractures.
void section3(Archive& ar) {
    ar.rec(vd::overland_flow);
    ar.rec(vd::useminolfdepthdownwardexch);
    ar.rec(vd::min_depth, vd::dhds_cutoff);
    ar.rec(vd::max_flow_depth);
    // Tested further down, once both domain flags are known, since a model with neither domain may
    // hold any value. The test is written as not greater than zero, so NaN is refused too.
    ar.rec(vd::min_elem_eslope);
    if (vd::overland_flow)
        overland(ar);
    else if (ar.reading())
        vd::nnolf = 0;
    // Runs with or without overland flow, but after overland, because olf_wall is read there.
    surface_wall_defaults(ar);
    ar.rec(vd::channelsexist);
    // The surface conductances divide by the square root of the slope, bounded below by this
    // value: a flat element needs it positive.
    if (ar.reading() && (vd::overland_flow || vd::channelsexist) && !(vd::min_elem_eslope > 0.0))
        input_error("Minimum element slope of overland flow and channels (min_elem_eslope) is " +
                    stringhelpersmod::tostring_r8(vd::min_elem_eslope) + ", not positive, in file " +
                    rt::file_name(ar.unit()));
    if (vd::channelsexist)
        channels(ar);
    else if (ar.reading())
        vd::channn = 0;
    // Continues in the same archive directly behind the channel records, and relies on the nnolf
    // settled above for the size of the fracture exchange arrays.
    section3_lines_and_fractures(ar);
}

}  // namespace tnw::generalmodelfile
