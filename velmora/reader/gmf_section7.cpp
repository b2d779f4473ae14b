// Section 7 of the general model file: output locations (water-table points, observation and
// isotherm wells, interpolated points, time averages, hydrographs), uplift, prescribed elevation
// changes, permafrost and soil frost, time-dependent and impedance-reduced conductivity,
// conductivity from temperature rasters, the mine plan, pore-water freezing, the named species,
// the heat pump and the first variable-density settings.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "rt/units.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_itemrecord.h"
#include "velmora/reader/gmf_sections5to8.h"
#include "velmora/reader/subreaders_rasters.h"
#include "velmora/results/output_services.h"
#include "velmora/results/outputfiletimeaverage.h"
#include "velmora/setup/nodal_depth.h"
#include "velmora/update/preprocess_all.h"
#include "velmora/update/uplift_data.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::column;
using modelarchive::ensure;
using modelarchive::Text;
using modelarchive::Texts;
namespace vd = vr_data;

namespace {

// Most functions here run unchanged in both directions: ar.rec reads a variable from the archive
// or writes it, depending on the archive's mode. The order of the rec calls is therefore the file
// layout, and moving one changes the format for reading and writing alike.
void water_table_points(Archive& ar) {
    ar.rec(vd::watertableobscount);
    // A name of 40 characters and a node per point.
    modelarchive::check_count(ar, vd::watertableobscount, 0, 44, "Water table point count");
    // A count of zero ends the block after its single record, so neither the names nor the nodes
    // follow and the three arrays are left as they were.
    if (vd::watertableobscount <= 0) return;
    const char* l = "Table table reporting arrays";
    ensure(ar, vd::watertableobsnames, vd::watertableobscount, l);
    ensure(ar, vd::watertableobsnodes, vd::watertableobscount, l);
    // Sized with the point list but given no record, so its contents do not come from this block.
    ensure(ar, vd::iwattab, vd::watertableobscount, l);
    ar.rec(Texts{vd::watertableobsnames, 40});
    ar.rec(vd::watertableobsnodes);
}

// The three header records are present even when the switch is off or the count is zero. The width
// of the node table, max_nn_obsw, is not among them, so it must already hold its value when this
// runs.
void observation_wells(Archive& ar) {
    ar.rec(vd::obs_wells);
    ar.rec(vd::nobsw);
    ar.rec(vd::nntot_obsw);
    // A name of 40 characters and a node count per well.
    modelarchive::check_count(ar, vd::nobsw, 0, 40 + 2 * modelarchive::min_record, "Observation well count");
    const int n = std::max(vd::nobsw, 0);
    const int m = std::max(vd::max_nn_obsw, 0);
    const char* l = "observation point/well arrays";
    ensure(ar, vd::nn_obsw, n, l);
    ensure(ar, vd::jobs, n, m, l);
    ensure(ar, vd::obs_well_name, n, l);
    ensure(ar, vd::iobs, n, l);
    for (int i = 1; i <= n; ++i) {
        ar.rec(Text{vd::obs_well_name(i), 40});
        ar.rec(vd::nn_obsw(i));
        // The count has to be tested before the next line uses it as a row length. In a table 3
        // wide, a well claiming 5 nodes would otherwise run past the end of its row in jobs.
        check_count(ar, vd::nn_obsw(i), m, "Nodes of observation well " + std::to_string(i));
        ItemRecord{ar}.row(vd::jobs, i, vd::nn_obsw(i));
    }
}

// The records of the interpolated observation points and of the time-average requests; their
// readers belong to the result output.
void points_and_averages(Archive& ar) {
    // Reading goes to two readers, points first and averages second, which is the order the write
    // branch below produces. A change to the records or text widths written here needs the same
    // change in those readers.
    if (ar.reading()) {
        readinterpolatedobspoints();
        readfiletimeaverage();
        return;
    }
    using interpolatedobspoint::nobs;
    using interpolatedobspoint::points;
    ar.rec(nobs);
    for (int i = 1; i <= nobs; ++i) {
        auto& p = points(i);
        ar.rec(Text{p.name, 40});
        ar.rec(p.element);
        ar.rec(p.x);
        ar.rec(p.y);
        ar.rec(p.z);
        ar.rec(p.zsurf);
    }
    using outputfiletimeaverage::ftavg;
    using outputfiletimeaverage::navg;
    ar.rec(navg);
    for (int i = 1; i <= navg; ++i) {
        auto& q = ftavg(i);
        // The three texts have fixed widths of 40, 256 and 40 characters, and they come before the
        // two times.
        ar.rec(Text{q.id, 40});
        ar.rec(Text{q.filename, 256});
        ar.rec(Text{q.columnheader, 40});
        ar.rec(q.t_start);
        ar.rec(q.t_end);
    }
}

// Neither the switch nor the number of wells is recorded here. The switch must be set beforehand,
// and the count is the nobsw that observation_wells has just handled, so that function has to run
// first. There is one isotherm entry per observation well.
void isotherm_wells(Archive& ar) {
    if (!vd::isotherm) return;
    const int n = std::max(vd::nobsw, 0);
    const char* l = "isotherm arrays ";
    ensure(ar, vd::iso_well_name, n, l);
    ensure(ar, vd::iiso, n, l);
    ensure(ar, vd::tiso, n, l);
    for (int i = 1; i <= n; ++i) {
        ar.rec(Text{vd::iso_well_name(i), 40});
        ar.rec(vd::tiso(i));
    }
}

// The hydrograph switch governs only the first block. The go_spatial_hgrf_info record at the end
// is present whether or not there are hydrographs.
void hydrographs(Archive& ar) {
    ar.rec(vd::hydrograph);
    if (vd::hydrograph) {
        ar.rec(vd::nhyd);
        ar.rec(vd::nnhyd);
        // A label of 80 characters and a node count per hydrograph, then its node lists.
        modelarchive::check_count(ar, vd::nhyd, 0, 84, "Hydrograph count");
        // Raising nnhyd by one widens hydlist by one 4-byte entry for each hydrograph, so the cost
        // of one unit is 4 times nhyd: with 10 hydrographs it is 40 bytes. The product is formed
        // in 64 bits so that a large nhyd cannot overflow it.
        modelarchive::check_count(ar, vd::nnhyd, 0, 4 * static_cast<std::int64_t>(std::max(vd::nhyd, 0)),
                                  "Nodes per hydrograph");
        // A negative count becomes 0 here, so no array is asked for with a negative extent and the
        // loop below does not run.
        const int h = std::max(vd::nhyd, 0);
        const char* l = "hydrograph surface arrays";
        ensure(ar, vd::label_hyd, h, l);
        ensure(ar, vd::hydlist, h, std::max(vd::nnhyd, 0), l);
        ensure(ar, vd::nnlist_hyd, h, l);
        ensure(ar, vd::ihydgrf, h, l);
        ensure(ar, vd::hyd_olf_flux, h, l);
        ensure(ar, vd::hyd_pm2olf_flux, h, l);
        // The overland share of the extent is nnolf, the count of overland nodes with unknowns
        // of their own (0 under a shared coupling scheme), not nnolf_shared.
        ensure(ar, vd::hydgrf_node_is, vd::nn + std::max(vd::nndual, 0) + std::max(vd::nnolf, 0), l);
        ensure(ar, vd::a_olf_flux, vd::nunk, l);
        ar.rec(Texts{vd::label_hyd, 80});
        ar.rec(vd::nnlist_hyd);
        ar.rec(vd::hydlist);
        ar.rec(vd::hydgrf_node_is);
        // hydlist is recorded whole, nhyd by nnhyd, whatever the single counts say, so these can
        // be tested after the lists. For observation wells the test must come first, because there
        // the count sets the length of the record.
        for (int i = 1; i <= h; ++i)
            check_count(ar, vd::nnlist_hyd(i), vd::nnhyd, "Nodes of hydrograph " + std::to_string(i));
        if (vd::channelsexist) {
            const char* lc = "hydrograph channel arrays";
            ensure(ar, vd::a_chan_flux, vd::nunk, lc);
            ensure(ar, vd::hyd_chan_flux, h, lc);
            ensure(ar, vd::hyd_pmolf2chan_flux, h, lc);
        }
    }
    ar.rec(vd::go_spatial_hgrf_info);
    if (vd::go_spatial_hgrf_info)
        ensure(ar, vd::amatholf, std::max(vd::nolfe, 0), vd::olfnln * vd::olfnln, "Spatial hydrograph array");
}

void elevation_changes(Archive& ar) {
    // The switch is recorded in both directions, but the series are loaded only on reading, so
    // writing an archive does not run the uplift reader.
    ar.rec(vd::upliftexists);
    // The uplift series come from their own file, nothing more from this one.
    if (ar.reading() && vd::upliftexists) upliftread();
    ar.rec(vd::zmod);
    // Returning here also skips the ndc_elev list at the end of the function. Its count record
    // exists only when zmod is set.
    if (!vd::zmod) return;
    ar.rec(vd::num_zmod_nodes);
    ar.rec(vd::max_npanel_zmod);
    modelarchive::check_count(ar, vd::num_zmod_nodes, 0, 2 * modelarchive::min_record,
                              "Elevation-change node count");
    modelarchive::check_count(ar, vd::max_npanel_zmod, 0, modelarchive::min_record,
                              "Intervals of the longest elevation-change series");
    // Both extents are clamped at zero. The tables are n by p, where p is the longest series, so
    // nodes with shorter series leave their last columns unused.
    const int n = std::max(vd::num_zmod_nodes, 0);
    const int p = std::max(vd::max_npanel_zmod, 0);
    const char* l = "Allocation error - Z Modifications arrays";
    ensure(ar, vd::zmod_node, n, l);
    ensure(ar, vd::nintzmod, n, l);
    ensure(ar, vd::tonzmod, n, p, l);
    ensure(ar, vd::toffzmod, n, p, l);
    ensure(ar, vd::znew, n, p, l);
    for (int i = 1; i <= n; ++i) {
        ar.rec(vd::zmod_node(i));
        ar.rec(vd::nintzmod(i));
        check_count(ar, vd::nintzmod(i), p, "Intervals of elevation-change node " + std::to_string(i));
        // Only the intervals a node really has are in the file, one record of three values each.
        // With p = 6 and nintzmod(i) = 2, two records follow and columns 3 to 6 receive nothing
        // from the file.
        for (int j = 1; j <= vd::nintzmod(i); ++j)
            ar.rec(vd::tonzmod(i, j), vd::toffzmod(i, j), vd::znew(i, j));
    }
    ar.rec(vd::ndc_elev);
    modelarchive::check_count(ar, vd::ndc_elev, 0, modelarchive::min_record,
                              "Count of heads at the elevation");
    if (vd::ndc_elev <= 0) return;
    ensure(ar, vd::hbc1_elev_nn, vd::ndc_elev,
           "Allocation error - Specified head equals elevation nn array - 1");
    for (int i = 1; i <= vd::ndc_elev; ++i) ar.rec(vd::hbc1_elev_nn(i));
}

// With no permafrost elements the whole block is the single count record. Otherwise the general
// settings come first, then one group per element entry, then two optional overrides.
void permafrost(Archive& ar) {
    ar.rec(vd::num_perm_elems);
    if (vd::num_perm_elems <= 0) return;
    ar.rec(vd::interpolate_permafrost);
    ar.rec(vd::max_npanel_perm);
    modelarchive::check_count(ar, vd::num_perm_elems, 0, 2 * modelarchive::min_record,
                              "Permafrost element count");
    modelarchive::check_count(ar, vd::max_npanel_perm, 0, modelarchive::min_record,
                              "Intervals of the longest permafrost series");
    ensure(ar, vd::perm_k, 3, "Permafrost conductivity");
    ar.rec(vd::perm_k);
    const int n = vd::num_perm_elems;
    const int p = std::max(vd::max_npanel_perm, 0);
    const char* l = "Allocation error -  Permafrost Arrays ";
    ensure(ar, vd::jperm, n, l);
    ensure(ar, vd::nintperm, n, l);
    ensure(ar, vd::perm_k_init, 3, n, l);
    ensure(ar, vd::tonperm, n, p, l);
    ensure(ar, vd::toffperm, n, p, l);
    ensure(ar, vd::perm_flag, n, p, l);
    // This array spans all ne elements of the mesh, while the arrays around it have one place per
    // permafrost entry. It has no record here.
    ensure(ar, vd::permafrost_3d_element, vd::ne, l);
    ensure(ar, vd::perm_por_init, n, l);
    ensure(ar, vd::perm_dstar_init, n, l);
    for (int i = 1; i <= n; ++i) {
        ar.rec(vd::jperm(i));
        ar.rec(vd::nintperm(i));
        check_count(ar, vd::nintperm(i), p, "Intervals of permafrost element entry " + std::to_string(i));
        // The three initial conductivity components of entry i form one column of perm_k_init and
        // are recorded together, ahead of that entry's porosity and dstar values.
        ar.rec(column(vd::perm_k_init, i, 1, 3));
        ar.rec(vd::perm_por_init(i));
        ar.rec(vd::perm_dstar_init(i));
        // Each interval is one record that mixes two times with a logical flag, which is why it is
        // built through ItemRecord and not by a plain rec of three numbers.
        for (int j = 1; j <= vd::nintperm(i); ++j)
            ItemRecord{ar}(vd::tonperm(i, j))(vd::toffperm(i, j)).logical(vd::perm_flag(i, j));
    }
    if (vd::fractures)
        ensure(ar, vd::permafrost_frac_element, std::max(vd::nfe, 0), "Permafrost fracture elements");
    // Each switch is recorded every time this point is reached, but its value only when the switch
    // is on. A reader must take the switch first to know whether a value record follows.
    ar.rec(vd::goperm_por);
    if (vd::goperm_por) ar.rec(vd::perm_por);
    ar.rec(vd::goperm_dstar);
    if (vd::goperm_dstar) ar.rec(vd::perm_dstar);
}

// Laid out like the permafrost block: a lone count when there is nothing, otherwise settings,
// counts and one group per element entry. Here the interval records hold three numbers, the last
// being k_soilfrost for that interval.
void soil_frost(Archive& ar) {
    ar.rec(vd::num_soilfrost_elems);
    if (vd::num_soilfrost_elems <= 0) return;
    ar.rec(vd::soil_frost_k_ratio);
    ar.rec(vd::max_npanel_soilfrost);
    modelarchive::check_count(ar, vd::num_soilfrost_elems, 0, 2 * modelarchive::min_record,
                              "Soil frost element count");
    modelarchive::check_count(ar, vd::max_npanel_soilfrost, 0, modelarchive::min_record,
                              "Intervals of the longest soil frost series");
    const int n = vd::num_soilfrost_elems;
    const int p = std::max(vd::max_npanel_soilfrost, 0);
    const char* l = "soil frost formation arrays";
    ensure(ar, vd::jsoilfrost, n, l);
    ensure(ar, vd::nintsoilfrost, n, l);
    ensure(ar, vd::ton_soilfrost, n, p, l);
    ensure(ar, vd::toff_soilfrost, n, p, l);
    ensure(ar, vd::k_soilfrost, n, p, l);
    ensure(ar, vd::soilfrost_kxx_init, n, l);
    ensure(ar, vd::soilfrost_kyy_init, n, l);
    ensure(ar, vd::soilfrost_kzz_init, n, l);
    for (int i = 1; i <= n; ++i) {
        ar.rec(vd::jsoilfrost(i));
        ar.rec(vd::nintsoilfrost(i));
        // This bound protects the loop below, which uses the count as its column limit in tables p
        // wide.
        check_count(ar, vd::nintsoilfrost(i), p,
                    "Intervals of soil-frost element entry " + std::to_string(i));
        ar.rec(vd::soilfrost_kxx_init(i), vd::soilfrost_kyy_init(i), vd::soilfrost_kzz_init(i));
        for (int j = 1; j <= vd::nintsoilfrost(i); ++j)
            ar.rec(vd::ton_soilfrost(i, j), vd::toff_soilfrost(i, j), vd::k_soilfrost(i, j));
    }
}

// The three header sizes fix the shape of all the zone tables, so they must come before any zone.
// A zone then fills only its own part: with z = 2, p = 3 and e = 100, tvk_kx has 600 places, but a
// zone of 2 panels and 40 elements records just 80 of them.
void time_dependent_k(Archive& ar) {
    ar.rec(vd::time_dependent_k);
    if (!vd::time_dependent_k) return;
    ar.rec(vd::tvk_nzone);
    ar.rec(vd::tvk_max_npanel);
    ar.rec(vd::tvk_max_nelem);
    const int z = std::max(vd::tvk_nzone, 0);
    const int p = std::max(vd::tvk_max_npanel, 0);
    const int e = std::max(vd::tvk_max_nelem, 0);
    const char* l = "time dependent K arrays";
    ensure(ar, vd::tvk_npanel, z, l);
    ensure(ar, vd::tvk_nelem, z, l);
    ensure(ar, vd::tvk_ton, z, p, l);
    ensure(ar, vd::tvk_elist, z, e, l);
    ensure3(ar, vd::tvk_kx, z, p, e, l);
    ensure3(ar, vd::tvk_ky, z, p, e, l);
    ensure3(ar, vd::tvk_kz, z, p, e, l);
    // Indexed over the whole mesh, not by zone, and not recorded.
    ensure(ar, vd::tvk_ton_max, vd::ne, l);
    for (int i = 1; i <= z; ++i) {
        const std::string zone = "time-dependent conductivity zone " + std::to_string(i);
        ar.rec(vd::tvk_npanel(i));
        // Each count is checked against its table extent before it is used, first for the row of
        // times and then for the element list and the conductivity rows.
        check_count(ar, vd::tvk_npanel(i), p, "Panels of " + zone);
        ItemRecord{ar}.row(vd::tvk_ton, i, vd::tvk_npanel(i));
        ar.rec(vd::tvk_nelem(i));
        check_count(ar, vd::tvk_nelem(i), e, "Elements of " + zone);
        ItemRecord{ar}.row(vd::tvk_elist, i, vd::tvk_nelem(i));
        // Conductivities are grouped by panel, with the x, y and z rows together. Two panels give
        // six rows: kx, ky, kz for panel 1, then the same three for panel 2.
        for (int k = 1; k <= vd::tvk_npanel(i); ++k)
            for (auto* a : {&vd::tvk_kx, &vd::tvk_ky, &vd::tvk_kz})
                ItemRecord{ar}.row(*a, i, k, vd::tvk_nelem(i));
    }
}

// Uses the same zone, panel and element scheme as time_dependent_k, but each zone has scalar
// parameters in place of conductivity tables, and each panel has both a start and an end.
void k_reduction(Archive& ar) {
    ar.rec(vd::k_reduction_by_impedance);
    if (!vd::k_reduction_by_impedance) return;
    ar.rec(vd::kred_nzone);
    ar.rec(vd::kred_max_npanel);
    ar.rec(vd::kred_max_nelem);
    const int z = std::max(vd::kred_nzone, 0);
    const int p = std::max(vd::kred_max_npanel, 0);
    const int e = std::max(vd::kred_max_nelem, 0);
    const char* l = "k-reduction by impedance";
    for (auto* a : {&vd::kred_imped, &vd::kred_kmin, &vd::kred_tupdate}) ensure(ar, *a, z, l);
    ensure(ar, vd::kred_npanel, z, l);
    ensure(ar, vd::kred_nelem, z, l);
    ensure(ar, vd::kred_ton, z, p, l);
    ensure(ar, vd::kred_toff, z, p, l);
    ensure(ar, vd::kred_elist, z, e, l);
    // This must be worked out before the ensure call below, because afterwards the array would be
    // allocated with matching extents and the test could no longer tell a new array from an
    // existing one.
    const bool fresh = ar.reading() || !vd::kred_factor.allocated() || vd::kred_factor.size(1) != z ||
                       vd::kred_factor.size(2) != e;
    ensure(ar, vd::kred_factor, z, e, l);
    // The factors are not in the file, so after reading they start at 1.0, which leaves a
    // multiplied conductivity unchanged. When writing, an array that already has the right shape
    // keeps its current values.
    if (fresh) vd::kred_factor.fill(1.0);
    for (int i = 1; i <= z; ++i) {
        const std::string zone = "impedance reduction zone " + std::to_string(i);
        ar.rec(vd::kred_imped(i));
        ar.rec(vd::kred_kmin(i));
        ar.rec(vd::kred_npanel(i));
        check_count(ar, vd::kred_npanel(i), p, "Panels of " + zone);
        ItemRecord{ar}.row(vd::kred_ton, i, vd::kred_npanel(i));
        ItemRecord{ar}.row(vd::kred_toff, i, vd::kred_npanel(i));
        ar.rec(vd::kred_nelem(i));
        check_count(ar, vd::kred_nelem(i), e, "Elements of " + zone);
        ItemRecord{ar}.row(vd::kred_elist, i, vd::kred_nelem(i));
    }
}

// The records of the conductivity reduction by temperature rasters; the reader belongs to the
// raster sub-readers.
void k_from_temperature_rasters(Archive& ar) {
    if (ar.reading()) {
        readtimevaryingkfromtempraster();
        return;
    }
    // An unallocated list is written as a count of 0, so the count record is there in either case.
    int n = vd::tvktempraster.allocated() ? static_cast<int>(vd::tvktempraster.size()) : 0;
    ar.rec(n);
    for (int i = 1; i <= n; ++i) {
        auto& t = vd::tvktempraster(i);
        ar.rec(t.impedance);
        ar.rec(t.minimumk);
        ar.rec(t.freezingtemp);
        ar.rec(t.interpolate);
        // The table length goes ahead of the times, file names and bands, and the element count
        // likewise ahead of the element list. Both are taken from the containers into locals, so
        // they cannot disagree with what is written.
        int m = t.table.getsize();
        ar.rec(m);
        ar.rec(t.table.times);
        ar.rec(Texts{t.table.files, 256});
        ar.rec(t.table.bands);
        int c = static_cast<int>(t.chosenelems.size());
        ar.rec(c);
        ar.rec(t.chosenelems);
    }
}

// The plan object stores and restores itself on the archive's unit. The steps after loading are
// needed only on reading.
void mine_plan(Archive& ar) {
    if (ar.writing()) {
        vd::mineplan.mineplanserialize(ar.unit());
        return;
    }
    vd::mineplan.mineplandeserialize(ar.unit());
    // This switch is not in the file. It follows from the number of features just loaded, and with
    // none the preparation below is skipped.
    vd::domineplan = vd::mineplan.nfeatures > 0;
    if (!vd::domineplan) return;
    check_element_modifiers();
    // The default excavation conductivity is settled before the plan is replayed to the initial
    // time.
    vd::mineplan.minefeatureolfelems();
    vd::mineplan.minefeatureboundarynodes();
    vd::mineplan.setdefaultexcavatehk();
    vd::mineplan.initmineadvstate();
}

// The switch is the only record when freezing is off. When it is on, the ice saturation and
// temperature arrays are sized for all nodes, but their values are not recorded here.
void freezing(Archive& ar) {
    ar.rec(vd::freezing_thawing);
    if (!vd::freezing_thawing) return;
    const char* ls = "Pore water freezing state arrays";
    ensure(ar, vd::nodal_ice_sat, vd::nn, ls);
    ensure(ar, vd::nodal_ice_sat_old, vd::nn, ls);
    ensure(ar, vd::temperature_pm, vd::nn, ls);
    // The nodal depths of the freezing model.
    if (ar.reading()) eval_nodal_depth();
    ar.rec(vd::atm_temp_from_raster);
    ar.rec(vd::ntime_atm_temp);
    modelarchive::check_count(ar, vd::ntime_atm_temp, 0, 8, "Atmospheric temperature time count");
    const int t = std::max(vd::ntime_atm_temp, 0);
    const char* l = "Pore water freezing-thawing arrays";
    ensure(ar, vd::ton_atm_temp, t, l);
    // The raster switch chooses the layout of the time records: a time with a file name of 256
    // characters, or a time with a single temperature. It must therefore be known before the first
    // of them.
    if (vd::atm_temp_from_raster) {
        ensure(ar, vd::atm_temp_raster_fnames, t, l);
        // Tested before ensure, since after that call the array would count as allocated in every
        // case. The fill further down then spares a table that already holds values when the
        // archive is being written.
        const bool fresh = ar.reading() || !vd::atm_temp_timeseries.allocated();
        // The second extent is the node count of one layer: 1200 nodes in 12 layers give 100
        // columns. With nz at 0 the table gets no columns and the division is avoided.
        ensure(ar, vd::atm_temp_timeseries, t, vd::nz > 0 ? vd::nn / vd::nz : 0, l);
        for (int i = 1; i <= t; ++i)
            ItemRecord{ar}(vd::ton_atm_temp(i)).text(vd::atm_temp_raster_fnames(i), 256);
        if (fresh) vd::atm_temp_timeseries.fill(-9999.0);
    } else {
        ensure(ar, vd::atm_temp, t, l);
        for (int i = 1; i <= t; ++i) ar.rec(vd::ton_atm_temp(i), vd::atm_temp(i));
    }
    ar.rec(vd::thermal_diff_pm);
    ar.rec(vd::temperature_background);
    ar.rec(vd::melting_temperature);
    ar.rec(vd::freezing_temperature);
    ar.rec(vd::max_freezing_depth);
    ar.rec(vd::conv_int);
    ar.rec(vd::maxits_int);
    ar.rec(vd::memory_length);
    ar.rec(vd::atm_temp_interpolate);
    ar.rec(vd::no_freezing_dual);
    ar.rec(vd::dual_freezing_by_pm_temperature);
    // The two dual switches are recorded in every freezing run, but ctrans_freeze follows only
    // when all three conditions hold. dual_continuum is not recorded here, so it must have been
    // set before this section.
    if (vd::dual_continuum && !vd::no_freezing_dual && vd::dual_freezing_by_pm_temperature) {
        ar.rec(vd::ctrans_freeze);
        const int nd = std::max(vd::nndual, 0);
        ensure(ar, vd::nodal_ice_sat_dual, nd, "nodal_ice_sat_dual");
        ensure(ar, vd::nodal_ice_sat_dual_old, nd, "nodal_ice_sat_dual");
    }
}

// Thirteen species numbers share one record. On reading, isalt is derived as the sum of the first
// eight. It is not a count of salts: if two species have numbers 1 and 4 and the rest are 0, isalt
// is 5. A result of 0 from non-negative numbers means that none of the eight is present.
void named_species(Archive& ar) {
    ar.rec(vd::isodium, vd::ipotassium, vd::icalcium, vd::imagnesium, vd::ichloride, vd::isulphate,
           vd::ihydrogencarbonate, vd::icarbonate, vd::ismfraction, vd::irelconc, vd::itemperature,
           vd::isilica, vd::ivisc);
    // Summed wide: damaged numbers are refused by the model checks after reading, and their sum
    // must not overflow before that.
    if (ar.reading())
        vd::isalt = static_cast<int>(std::clamp<std::int64_t>(
            std::int64_t{vd::isodium} + vd::ipotassium + vd::icalcium + vd::imagnesium + vd::ichloride +
                vd::isulphate + vd::ihydrogencarbonate + vd::icarbonate,
            std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    ar.rec(vd::relax_salt_bc1);
}

// Rows of a heat-pump table: the count record, then one record per row of the arrays' values.
template <class... A>
void pump_rows(Archive& ar, int& count, A&... arrays) {
    ar.rec(count);
    modelarchive::check_count(ar, count, 0, modelarchive::min_record, "Heat pump table rows");
    const int n = std::max(count, 0);
    (ensure(ar, arrays, n, "Heat pump arrays"), ...);
    // The pack expands into a single rec call, so row i holds the i-th value of each array in the
    // order of the arguments. A table with two arrays and 3 rows takes four records: the count and
    // three pairs.
    for (int i = 1; i <= n; ++i) ar.rec(arrays(i)...);
}

void heat_pump(Archive& ar) {
    ar.rec(vd::heat_pump);
    if (!vd::heat_pump) return;
    // The order of the arrays in each call is the order of the values in a record. Swapping two of
    // them would still compile, as pump_rows accepts any arrays, but would exchange the columns.
    pump_rows(ar, vd::ntcop_heat_size, vd::tcop_heat_t, vd::tcop_heat_cop);
    pump_rows(ar, vd::ntcop_cool_size, vd::tcop_cool_t, vd::tcop_cool_cop);
    pump_rows(ar, vd::heating_load_size, vd::ton_heating_load, vd::toff_heating_load, vd::q_heating_load);
    pump_rows(ar, vd::cooling_load_size, vd::ton_cooling_load, vd::toff_cooling_load, vd::q_cooling_load);
    ar.rec(vd::iw_in_heat);
    ar.rec(vd::iw_out_heat);
}

// Nothing is recorded without variable density, not even a switch, so vd::density must already be
// settled when this function is reached.
void density_settings(Archive& ar) {
    if (!vd::density) return;
    ar.rec(vd::toldens_head);
    ar.rec(vd::toldens_conc);
    ar.rec(vd::maxitdens);
    ar.rec(vd::paccel);
    ar.rec(vd::vhydrostat);
    if (vd::vhydrostat) {
        ensure(ar, vd::ci_hs, vd::nunk / vd::nz, "vhydrostat");
        ar.rec(vd::ci_hs);
    }
    // Beyond being recorded here, this switch decides in section 8 whether the nodal viscosity
    // array viscf is made.
    ar.rec(vd::const_visc);
    ar.rec(vd::linear_expansion);
    // Each reference value shares a record with its coefficient, temperature first and salt mass
    // fraction second. Without linear expansion neither record is in the file.
    if (vd::linear_expansion) {
        ar.rec(vd::t_ref, vd::beta_temp);
        ar.rec(vd::smf_ref, vd::beta_smf);
    }
    ar.rec(vd::viscosity_salt_function);
    if (vd::viscosity_salt_function) {
        ar.rec(vd::viscosity_function_poly);
        ar.rec(vd::viscosity_function_exp);
        // With both forms switched on only the coefficients are in the file.
        if (vd::viscosity_function_poly) {
            // The polynomial form takes exactly seven coefficients, and the array must have that
            // size before the whole-array record below.
            ensure(ar, vd::visc_coeff, 7, "Viscosity coefficients");
            ar.rec(vd::visc_coeff);
        } else if (vd::viscosity_function_exp) {
            ar.rec(vd::visc_expn);
        }
    }
    ar.rec(vd::use_pitzer);
    ar.rec(vd::pitzer_epsi);
    ar.rec(vd::conc_unit);
    // irelconc comes from named_species, so that function has to run before this one. If it is not
    // positive, the record of rhomax and cmax is absent.
    if (vd::irelconc > 0) ar.rec(vd::rhomax, vd::cmax);
    // The head and concentration arrays of the density loop are set up at the start of section 8.
}

}  // namespace

// The calls follow the order of the blocks in the file and cannot be rearranged. Some also rely on
// earlier ones: isotherm_wells uses the well count from observation_wells, and density_settings
// uses irelconc from named_species. The species numbers and const_visc set here go on to steer
// section 8.
void section7(Archive& ar) {
    water_table_points(ar);
    observation_wells(ar);
    points_and_averages(ar);
    isotherm_wells(ar);
    hydrographs(ar);
    elevation_changes(ar);
    permafrost(ar);
    soil_frost(ar);
    time_dependent_k(ar);
    k_reduction(ar);
    k_from_temperature_rasters(ar);
    mine_plan(ar);
    // A lone value between the mine plan and the freezing block, recorded under no switch.
    ar.rec(vd::snow_depth_old);
    freezing(ar);
    named_species(ar);
    heat_pump(ar);
    density_settings(ar);
}

}  // namespace tnw::generalmodelfile
