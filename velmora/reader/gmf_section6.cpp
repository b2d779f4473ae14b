// Section 6 of the general model file: evapotranspiration zones with their interception, leaf-area
// and coefficient tables, root growth and the root and evaporation distributions, the element
// assignment to zones, time-varying zone and leaf-area rasters, and the work arrays of
// interception, effective precipitation and nodal rain areas.
#include <algorithm>
#include <cfloat>
#include <string>

#include "rt/units.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/gmf_itemrecord.h"
#include "velmora/reader/gmf_sections5to8.h"
#include "velmora/reader/gmf_tables.h"
#include "velmora/reader/subreaders_rasters.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::Texts;
namespace vd = vr_data;

namespace {

// Sizes the arrays indexed by zone, z being the zone count. It also transfers max_table_rd partway
// through, so moving the call would shift the record order. The lengths of the other three tables
// must be set before it runs.
void allocate_zone_arrays(Archive& ar, int z) {
    const char* l = "et zoned arrays";
    for (auto* a : {&vd::cint_et, &vd::c1_et, &vd::c2_et, &vd::c3_et, &vd::thwp_et, &vd::thfc_et, &vd::tho_et,
                    &vd::than_et, &vd::phwp_et, &vd::phfc_et, &vd::pho_et, &vd::phan_et, &vd::the1_et,
                    &vd::the2_et, &vd::phe1_et, &vd::phe2_et, &vd::surf_evap_percent_pet, &vd::init_sint_et})
        ensure(ar, *a, z, l);
    for (auto* a : {&vd::transpiration_sat, &vd::evaporation_sat, &vd::pet_from_cc}) ensure(ar, *a, z, l);
    for (auto* a : {&vd::nlai_et, &vd::nmcc_et, &vd::nbcc_et}) ensure(ar, *a, z, l);
    ensure_table(ar, vd::lai_et_time, vd::max_table_et, z, l);
    ensure_table(ar, vd::lai_et, vd::max_table_et, z, l);
    ensure_table(ar, vd::mcc_et_time, vd::max_table_mcc, z, l);
    ensure_table(ar, vd::mcc_et, vd::max_table_mcc, z, l);
    ensure_table(ar, vd::bcc_et_time, vd::max_table_bcc, z, l);
    ensure_table(ar, vd::bcc_et, vd::max_table_bcc, z, l);
    // Canopy storage is assumed on at first; section6 switches it off once the zones are read if
    // no zone has a meaningful cint_et.
    if (ar.reading()) vd::canopy_stor = true;

    // The root depth tables below are sized by this value, so it has to be transferred before
    // them.
    ar.rec(vd::max_table_rd);
    // The longest root depth table, a record per row.
    if (z > 0)
        modelarchive::check_count(ar, vd::max_table_rd, 0, modelarchive::min_record,
                                  "Rows of the longest root depth table");
    const char* lr = "root growth arrays";
    ensure(ar, vd::rootgrowth, z, lr);
    ensure(ar, vd::rootgrowth_case, z, lr);
    ensure(ar, vd::nrdtable, z, lr);
    ensure_table(ar, vd::rdtablex, vd::max_table_rd, z, lr);
    ensure_table(ar, vd::rdtabley, vd::max_table_rd, z, lr);
    for (auto* a : {&vd::lrt_begin, &vd::lrt_harvest, &vd::lrt_period, &vd::lrinit, &vd::lrmax, &vd::lrrate,
                    &vd::rootdepth, &vd::root_depth_et})
        ensure(ar, *a, z, lr);

    // Every distribution starts as a function of order 0 and an empty table.
    const char* ld = "Zoned ET root depth-density functions/tables";
    ensure(ar, vd::rdf_type, z, ld);
    ensure(ar, vd::rdf_func, z, ld);
    ensure(ar, vd::rdf_tab, z, ld);
    const char* le = "Zoned ET evaporation distribution functions";
    ensure(ar, vd::evap_depth_et, z, le);
    ensure(ar, vd::edf_func, z, le);
}

// Transfers one zone's root data: a single fixed depth when growth is off, otherwise a case number
// and the records of that case.
void root_growth(Archive& ar, int i) {
    ItemRecord{ar}.logical(vd::rootgrowth(i));
    // A marker value for zones that get no lrmax record; only case 2 below replaces it.
    if (ar.reading()) vd::lrmax(i) = -1e10;
    if (!vd::rootgrowth(i)) {
        ar.rec(vd::root_depth_et(i));
        return;
    }
    ar.rec(vd::rootgrowth_case(i));
    // Case 1 is a depth table and case 2 six parameters. Any other number has no further records,
    // so the reader goes straight on to the zone's next item.
    switch (vd::rootgrowth_case(i)) {
        case 1:
            table_rows(ar, vd::nrdtable, vd::rdtablex, vd::rdtabley, i, vd::max_table_rd,
                       "root-depth table of ET zone " + std::to_string(i));
            break;
        case 2:
            for (auto* a :
                 {&vd::lrt_begin, &vd::lrt_harvest, &vd::lrt_period, &vd::lrinit, &vd::lrmax, &vd::lrrate})
                ar.rec((*a)(i));
            break;
        default:
            break;
    }
}

// Transfers all records of one zone. Reading and writing share this one sequence, so a change in
// order changes the file format for both.
void zone(Archive& ar, int i) {
    const std::string z = "ET zone " + std::to_string(i);
    ItemRecord{ar}.logical(vd::transpiration_sat(i)).logical(vd::evaporation_sat(i));
    ar.rec(vd::cint_et(i), vd::c1_et(i), vd::c2_et(i), vd::c3_et(i));
    // The flag picks which of two sets of four limits is in the file, and the set not chosen is
    // not touched here. Evaporation makes its own choice below, so a zone may mix the two forms.
    if (vd::transpiration_sat(i))
        ar.rec(vd::thwp_et(i), vd::thfc_et(i), vd::tho_et(i), vd::than_et(i));
    else
        ar.rec(vd::phwp_et(i), vd::phfc_et(i), vd::pho_et(i), vd::phan_et(i));
    if (vd::evaporation_sat(i))
        ar.rec(vd::the1_et(i), vd::the2_et(i));
    else
        ar.rec(vd::phe1_et(i), vd::phe2_et(i));
    ar.rec(vd::surf_evap_percent_pet(i));
    ar.rec(vd::init_sint_et(i));
    // The longest table length is passed as the row limit, because the arrays were sized with it.
    table_rows(ar, vd::nlai_et, vd::lai_et_time, vd::lai_et, i, vd::max_table_et,
               "leaf-area-index table of " + z);
    ItemRecord{ar}.logical(vd::pet_from_cc(i));
    table_rows(ar, vd::nmcc_et, vd::mcc_et_time, vd::mcc_et, i, vd::max_table_mcc,
               "mcc coefficient table of " + z);
    table_rows(ar, vd::nbcc_et, vd::bcc_et_time, vd::bcc_et, i, vd::max_table_bcc,
               "bcc coefficient table of " + z);
    root_growth(ar, i);
    ar.rec(vd::rdf_type(i));
    // The function and the table are both present whatever rdf_type chooses.
    ar.object(vd::rdf_func(i));
    ar.object(vd::rdf_tab(i));
    ar.rec(vd::evap_depth_et(i));
    ar.object(vd::edf_func(i));
}

// The records of the leaf-area raster series: the count, then, with at least one raster, the
// times, the file names and the bands.
void leaf_area_rasters(Archive& ar) {
    // Reading is left to the raster reader, which must consume the same records that the branch
    // below writes.
    if (ar.reading()) {
        readtimevaryinglairaster();
        return;
    }
    auto& t = vd::tv_lai_et;
    // With the series switched off a count of 0 is still written, so the reader finds a count
    // record either way.
    int n = vd::timevaryinglairaster ? t.getsize() : 0;
    ar.rec(n);
    if (n < 1) return;
    ar.rec(t.times);
    ar.rec(Texts{t.files, 256});
    ar.rec(t.bands);
}

// Transfers the element assignments and raster lists, then sizes the work arrays. The zones must
// have been read first, since the initial interception is taken from them.
void element_arrays(Archive& ar, int z) {
    const int ne = vd::ne;
    const char* l = "et element arrays";
    ensure(ar, vd::ipm_et_id_elem, ne, l);
    ensure(ar, vd::edf_et_el, ne, l);
    ensure(ar, vd::rdf_et_el, ne, l);
    ar.rec(vd::ipm_et_id_elem);
    ar.rec(vd::edf_et_el);
    ar.rec(vd::rdf_et_el);
    ar.rec(vd::raster_retry_timeout);
    ar.rec(vd::tv_et_npanel);
    // A time and a file name of 256 characters per panel.
    modelarchive::check_count(ar, vd::tv_et_npanel, 0, 264, "Time-varying ET raster panel count");
    // Without panels there are no time or file name records, and the arrays are left alone.
    if (vd::tv_et_npanel > 0) {
        const char* lt = "Time varying ET zones from raster arrays";
        ensure(ar, vd::tv_et_times, vd::tv_et_npanel, lt);
        ensure(ar, vd::tv_et_files, vd::tv_et_npanel, lt);
        ar.rec(vd::tv_et_times);
        ar.rec(Texts{vd::tv_et_files, 256});
    }
    leaf_area_rasters(ar);
    // One entry per 2D element when leaf area comes from rasters, otherwise one per zone. The flag
    // is tested after the raster records have been handled.
    ensure(ar, vd::zalai, vd::timevaryinglairaster ? vd::ne2d : z, "ET LAI work array");

    const char* ls = "Interception storage arrays";
    ensure(ar, vd::storint_et, ne, ls);
    ensure(ar, vd::del_storint_et, ne, ls);
    ensure(ar, vd::old_storint_et, ne, ls);
    if (ar.reading()) {
        const std::string file = rt::file_name(ar.unit());
        for (int e = 1; e <= ne; ++e) {
            // Elements without the evapotranspiration flag are skipped, so their zone number is
            // neither checked nor used and their storage is not set here.
            if (!vd::bcheck(vd::elem_is(e), vd::et_gw)) continue;
            // The zone indexes the zone arrays, so it must be one of them.
            modelarchive::check_range(vd::ipm_et_id_elem(e), 1, z, "ET zone of element " + std::to_string(e),
                                      file);
            // Each element starts with its zone's initial storage: an element in zone 3 takes
            // init_sint_et(3).
            vd::storint_et(e) = vd::init_sint_et(vd::ipm_et_id_elem(e));
        }
    }
    ensure(ar, vd::peff_et, ne, "Effective precipitation array");
    ensure(ar, vd::ecan_et, ne, "Canopy evaporation array");
    ensure(ar, vd::pm_trans_3d, vd::nn, "pm_trans_3d");
    ensure(ar, vd::pm_evap_3d, vd::nn, "pm_evap_3d");
    ensure(ar, vd::noderainarea, vd::nn, "nodeRainArea array");
}

// Each bottom-layer element's top-face area, projected on the horizontal, is shared among its
// bottom-face nodes; the first sheet's areas are then copied to every other sheet.
void node_rain_areas() {
    // Half of an element's nodes lie on its bottom face, and s is the number of nodes in a sheet.
    // The copy below relies on nodes being numbered sheet by sheet with the same count in each.
    const int h = vd::nln / 2;
    const int s = vd::nn / vd::nz;
    for (int e = 1; e <= vd::ne2d; ++e) {
        const double a = pmtopfaceareaprojected(e);
        // Neighbouring elements add to the nodes they share, so the array must start at zero. For
        // a six-node prism with a projected area of 12, each of the 3 bottom nodes gets 4.
        for (int k = 1; k <= h; ++k) vd::noderainarea(vd::in(k, e)) += a / h;
    }
    // Runs only after all elements have been summed. With s = 100, node 205 lies in sheet 3 and
    // takes the area of node 5.
    for (int k = 2; k <= vd::nz; ++k)
        for (int j = 1; j <= s; ++j) vd::noderainarea((k - 1) * s + j) = vd::noderainarea(j);
}

}  // namespace

// Handles the whole evapotranspiration section. With the switch off, that one record is all there
// is and no arrays are sized. Otherwise the zone arrays come first, then the zone records that
// fill them, then the element data that refer to the zones.
void section6(Archive& ar) {
    ar.rec(vd::evapotranspiration);
    if (!vd::evapotranspiration) return;
    ar.rec(vd::etdetailinfo);
    ar.rec(vd::pe_use_trans);
    ar.rec(vd::nzones_etprop);
    modelarchive::check_count(ar, vd::nzones_etprop, 0, modelarchive::min_record, "ET zone count");
    const int z = std::max(vd::nzones_etprop, 0);
    allocate_zone_arrays(ar, z);
    ar.rec(vd::canopyevapinterval);
    // The state and interval arrays are needed only for a positive interval; zero or a negative
    // value leaves them unsized.
    if (vd::canopyevapinterval > 0.0) {
        const char* l = "canopy evaporation interval work arrays";
        ensure(ar, vd::canopystate, vd::ne, l);
        ensure(ar, vd::canopystateold, vd::ne, l);
        ensure(ar, vd::canopyintervalsz, vd::ne, l);
        ensure(ar, vd::canopyintervalszold, vd::ne, l);
    }
    for (int i = 1; i <= z; ++i) zone(ar, i);
    // Work arrays of the longest of the three time tables.
    const std::int64_t rows = std::max({vd::lai_et.size(1), vd::mcc_et.size(1), vd::bcc_et.size(1)});
    // Tables of 12, 4 and 30 rows give work arrays of 30 entries, enough for any one of them.
    ensure(ar, vd::xx_et, rows, "et zoned arrays");
    ensure(ar, vd::yy_et, rows, "et zoned arrays");
    if (ar.reading()) {
        // Looks for the largest cint_et. Values of 0 and 0.0005 keep canopy storage on; if all are
        // below 1e-8 it is switched off. With no zones the maximum stays at -DBL_MAX, which also
        // switches it off.
        double m = -DBL_MAX;
        for (int i = 1; i <= z; ++i) m = std::max(m, vd::cint_et(i));
        if (m < 1e-8) vd::canopy_stor = false;
    }
    element_arrays(ar, z);
    // Must follow element_arrays, which sizes noderainarea. A writer skips it, as the areas are
    // summed in place and another pass would add to them again.
    if (ar.reading()) node_rain_areas();
}

}  // namespace tnw::generalmodelfile
