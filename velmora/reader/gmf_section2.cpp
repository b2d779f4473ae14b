// Section 2 of the general model file: porous-medium properties, the dual continuum, element
// property files, inactive elements, cut-off walls and the element bit sets.
#include <algorithm>
#include <climits>

#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/gmf_tables.h"
#include "velmora/reader/modelfiles.h"
#include "velmora/setup/nodal_zones.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::model_file_name;
namespace vd = vr_data;

namespace {

// Fills iface so that iface(f, k) is local node k of face f. Eight nodes per element select the
// brick table, any other number the prism table. A 0 means no node: prism faces 1 and 2 are
// triangles, and row 6 is empty because a prism has five faces. Face 3 is 1, 2, 6, 5 in a brick
// and 1, 2, 5, 4 in a prism.
void set_face_table() {
    static const int hex[6][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                  {4, 3, 7, 8}, {1, 4, 8, 5}, {2, 3, 7, 6}};
    static const int prism[6][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {1, 2, 5, 4},
                                    {1, 3, 6, 4}, {2, 3, 6, 5}, {0, 0, 0, 0}};
    vd::iface.allocate(6, 4);
    for (int f = 1; f <= 6; ++f)
        for (int k = 1; k <= 4; ++k) vd::iface(f, k) = vd::nln == 8 ? hex[f - 1][k - 1] : prism[f - 1][k - 1];
}

// Handles the records of one zone in file order. Several items are present only under switches
// such as nodelay_compaction, saturated and loading, so these must have their final values before
// the first zone. allocate_zone_arrays uses the same conditions, and the two must change together.
void pm_zone(Archive& ar, int i) {
    const bool rd = ar.reading();
    ar.rec(logicals(vd::relk_xy, i, i));
    ar.rec(vd::kxx(i));
    ar.rec(vd::kyy(i));
    ar.rec(vd::kzz(i));
    zone_item(ar, vd::kxy, i);
    zone_item(ar, vd::kyz, i);
    zone_item(ar, vd::kzx, i);
    ar.rec(vd::stor(i));
    if (vd::nodelay_compaction) {
        ar.rec(vd::sske(i));
        ar.rec(vd::sskv(i));
        ar.rec(vd::ibedfrac(i));
    }
    ar.rec(vd::por(i));
    ar.rec(vd::c_s(i));
    ar.rec(logicals(vd::temperature_dependent_ks, i, i));
    ar.rec(vd::kb_relation(i));
    ar.rec(vd::k_dry(i), vd::k_sat(i), vd::k_c_fit(i));
    // These two are derived, not stored. With k_sat = 2.5 and k_dry = 0.5 the difference is 2.0; a
    // k_c_fit of 3.0 gives 2.0. Code that later changes a source value must also refresh its
    // derived one.
    if (rd) {
        vd::k_sat_min_dry(i) = vd::k_sat(i) - vd::k_dry(i);
        vd::k_c_fit_min1(i) = vd::k_c_fit(i) - 1.0;
    }
    // The flag was recorded a few lines up and decides what comes next: two values, k_s1 and t_s1,
    // or the single k_s.
    if (vd::temperature_dependent_ks(i)) {
        ar.rec(vd::k_s1(i));
        ar.rec(vd::t_s1(i));
    } else {
        ar.rec(vd::k_s(i));
    }
    if (!vd::saturated) {
        const std::string zone = "porous-medium zone " + std::to_string(i);
        // The lambda is run by unsat_block, so the heat capacity table falls in the file wherever
        // that function calls it. Moving the table out of the lambda could change the record
        // order.
        unsat_block(ar, pm_unsat(), i, zone, [&] {
            if (vd::temp_heat_flow)
                table_rows(ar, vd::ntctab_size, vd::tctab_te, vd::tctab_hc, i, vd::max_table,
                           "temperature-heat capacity table of " + zone);
            if (rd) {
                // The residual saturation is the smallest saturation in the zone's table: 1.0,
                // 0.4, 0.15 give 0.15. Starting from 1.0 means an empty table yields 1.0.
                double s = 1.0;
                for (int j = 1; j <= vd::npstab_size(i); ++j) s = std::min(s, vd::pstab_sw(j, i));
                vd::swr(i) = s;
            }
        });
        // Only zones described by functions need these derived values. An expn of 5.0 gives
        // bclambda = 1.0, and swr = 0.15 gives swrmin = 0.85, which is the span above the residual
        // and not a minimum.
        if (rd && vd::mprops_unsat_type(i) == unsat::functions) {
            vd::bclambda(i) = (vd::expn(i) - 2.0) / 3.0;
            vd::swrmin(i) = 1.0 - vd::swr(i);
        }
    }
    if (vd::loading || vd::hydromechs) ar.rec(vd::load_eff(i));
    ar.rec(modelarchive::column(vd::volume, i, 1, 4));
}

// Z counts the zones of both continua, and E the elements of both. Everything pm_zone touches must
// be sized here first, under the same switches.
void allocate_zone_arrays(Archive& ar, int Z, int E) {
    const int ne = vd::ne;
    if (!vd::k_variable) {
        for (auto* a : {&vd::kxx, &vd::kyy, &vd::kzz}) ensure(ar, *a, Z, "Zoned K arrays");
    } else {
        // The larger of the two sizes is needed because pm_zone first stores zone values in
        // entries 1 to Z, even when element values follow. With 3 elements and 5 zones, room for 3
        // would be too little.
        for (auto* a : {&vd::kxx, &vd::kyy, &vd::kzz})
            ensure(ar, *a, std::max(E, Z), "Elementwise variable K arrays");
        for (auto* a : {&vd::kxx0, &vd::kyy0, &vd::kzz0}) ensure(ar, *a, ne, "Elementwise variable K arrays");
    }
    // With element-wise off-diagonal terms these arrays end with element values (below); a model
    // being written already holds them that way.
    if (ar.reading() || !(vd::k_variable && vd::kxterms))
        for (auto* a : {&vd::kxy, &vd::kzx, &vd::kyz}) ensure(ar, *a, Z, "Zoned K off-diagonal arrays");
    if (!vd::por_variable)
        ensure(ar, vd::por, Z, "Zoned porosity array");
    else
        ensure(ar, vd::por, std::max(E, Z), "Elementwise variable porosity array");
    // Unlike porosity, element-wise storage is sized from ne and not E, which matches the ne
    // values that element_property_files transfers.
    if (!vd::stor_variable)
        ensure(ar, vd::stor, Z, "Zoned specific storage array");
    else
        ensure(ar, vd::stor, std::max(ne, Z), "Elementwise variable specific storage array");
    for (auto* a : {&vd::k_s, &vd::k_s1, &vd::t_s1, &vd::c_s, &vd::trans_press})
        ensure(ar, *a, Z, "Zone property arrays");
    ensure(ar, vd::temperature_dependent_ks, Z, "Zone property arrays");
    ensure(ar, vd::mprops_unsat_type, Z, "Zone property arrays");
    ensure(ar, vd::relk_xy, Z, "Zone property arrays");
    for (auto* a : {&vd::k_sat, &vd::k_dry, &vd::k_c_fit, &vd::k_sat_min_dry, &vd::k_c_fit_min1})
        ensure(ar, *a, Z, "Bulk thermal K");
    ensure(ar, vd::kb_relation, Z, "Bulk thermal K");
    if (vd::nodelay_compaction) {
        if (!vd::ibedfrac_variable)
            ensure(ar, vd::ibedfrac, Z, "Zoned ibedfrac array");
        else
            ensure(ar, vd::ibedfrac, std::max(E, Z), "Element-wise variable ibedfrac array");
        ensure(ar, vd::sske, Z, "compaction arrays");
        ensure(ar, vd::sskv, Z, "compaction arrays");
    }
    // The volume shares have a column only for porous-medium zones, not for the dual ones, because
    // only pm_zone records them. Each column holds four values.
    ensure(ar, vd::volume, 4, std::max(vd::nzones_prop, 0), "Volume phase %");
    if (!vd::saturated) {
        const char* l = "porous media unsat table arrays";
        ensure(ar, vd::npstab_size, Z, l);
        ensure(ar, vd::nsktab_size, Z, l);
        // Each table has one column per zone and max_table rows. The matching size array tells how
        // many rows of a column are in use, as the loop over pstab_sw in pm_zone shows.
        for (auto* a : {&vd::pstab_pw, &vd::pstab_sw, &vd::sktab_sw, &vd::sktab_krw})
            ensure_table(ar, *a, vd::max_table, Z, l);
        if (vd::temp_heat_flow) {
            const char* lt = "porous media temperature - heat capacity table arrays";
            ensure(ar, vd::ntctab_size, Z, lt);
            ensure_table(ar, vd::tctab_te, vd::max_table, Z, lt);
            ensure_table(ar, vd::tctab_hc, vd::max_table, Z, lt);
        }
        const char* lv = "porous media unsat Van genuchten arrays";
        for (auto* a : {&vd::swr, &vd::swrmin, &vd::alpha, &vd::beta, &vd::gamma, &vd::expn, &vd::bclambda,
                        &vd::aentry, &vd::krwmin, &vd::pore_connect})
            ensure(ar, *a, Z, lv);
        ensure(ar, vd::unsat_functype, Z, lv);
    }
    if (vd::loading || vd::hydromechs) ensure(ar, vd::load_eff, Z, "porous media Loading Efficiency array");
}

// The element property files named by the prefix, a stem and the counter text of 1.
void element_property_files(Archive& ar, int E) {
    // One counter text serves all three file names. The files must come after the zone loop, since
    // their values replace the zone values left in the same arrays.
    const std::string index = vd::outputtimeindex(1);
    auto report = [&](const char* text, const std::string& name) {
        if (ar.reading()) rt::write_line(rt::stdout_unit, text + name);
    };
    if (vd::por_variable) {
        const std::string name = model_file_name("o.ElemPor_pm." + index);
        // Porosity goes through the r4 routines and covers both continua, whereas storage and
        // interbed fraction use the r8 routines. The reader and writer of a file must keep the
        // same width and length.
        if (ar.reading())
            tnwbinaryfilemod::read_r4_1d(name, E, vd::por);
        else
            tnwbinaryfilemod::write_r4_1d(name, "element porosity", 1, E, vd::por);
        report("Variable porosity read from file: ", name);
    }
    if (vd::stor_variable) {
        const std::string name = model_file_name("o.ElemStor_pm." + index);
        if (ar.reading())
            tnwbinaryfilemod::read_r8_1d(name, vd::ne, vd::stor);
        else
            tnwbinaryfilemod::write_r8_1d(name, "element specific storage", 1, vd::ne, vd::stor);
        report("Variable specific storage read from file: ", name);
    }
    // The check comes before the file is opened because allocate_zone_arrays gives ibedfrac a size
    // only with nodelay_compaction. Without it there would be no array to fill.
    if (vd::ibedfrac_variable) {
        const std::string name = model_file_name("o.ElemIbedFraction_pm." + index);
        // The element-wise interbed fraction exists only with no-delay compaction.
        if (!vd::nodelay_compaction)
            input_error("Element-wise interbed fraction (" + name + ") requires no-delay compaction");
        if (ar.reading())
            tnwbinaryfilemod::read_r8_1d(name, E, vd::ibedfrac);
        else
            tnwbinaryfilemod::write_r8_1d(name, "element interbed fraction", 1, E, vd::ibedfrac);
        report("Variable ibedfrac read from file: ", name);
    }
}

// Each switch here guards all that follows it: no walls ends the block at once, and walls without
// leakage end it after the mesh file.
void cutoff_walls(Archive& ar) {
    ar.rec(vd::cutoffwallpm);
    if (!vd::cutoffwallpm) {
        // Without walls the leakage switch has no record, so it is cleared by hand. Otherwise a
        // value left from before would stay in force.
        if (ar.reading()) vd::usewallleakage = false;
        return;
    }
    pmwallmeshfile(ar.direction());
    ar.rec(vd::usewallleakage);
    if (!vd::usewallleakage) return;
    const char* l = "Subsurface cutoff wall SSA, K, and thickness arrays";
    ensure(ar, vd::wallssa, vd::numwallnodepm, l);
    ensure(ar, vd::wallk, vd::ne, l);
    // Wall surface area goes by wall node, while conductivity and thickness go by porous-medium
    // element. The two leakage arrays go by node and are only sized here, not recorded.
    ensure(ar, vd::wallthickness, vd::ne, l);
    ensure(ar, vd::wallleakagein, vd::nn, l);
    ensure(ar, vd::wallleakageout, vd::nn, l);
    ar.rec(vd::wallssa);
    ar.rec(vd::wallk);
    ar.rec(vd::wallthickness);
    if (!vd::saturated) {
        const char* lt = "Subsurface cutoff wall constitutive relations arrays";
        const int nz = std::max(vd::nzones_prop, 0);
        ensure(ar, vd::wallpstabsize, nz, lt);
        ensure(ar, vd::wallsktabsize, nz, lt);
        // Each of the four tables is one record of max_table rows for every zone.
        modelarchive::check_count(ar, static_cast<std::int64_t>(std::max(vd::max_table, 0)) * nz, 0, 4 * 8,
                                  "Wall table entries, max_table x zones");
        for (auto* a : {&vd::wallpstabp, &vd::wallpstabs, &vd::wallsktabs, &vd::wallsktabk})
            ensure(ar, *a, std::max(vd::max_table, 0), nz, lt);
        ar.rec(vd::wallpstabsize);
        ar.rec(vd::wallpstabp);
        ar.rec(vd::wallpstabs);
        ar.rec(vd::wallsktabsize);
        ar.rec(vd::wallsktabs);
        ar.rec(vd::wallsktabk);
        // The row counts are checked against the table height, since a count above max_table would
        // lead later loops past the end of a column. With max_table = 100, a zone may use 100 rows
        // but not 101.
        if (ar.reading()) {
            const std::string file = rt::file_name(ar.unit());
            for (int v : vd::wallpstabsize)
                modelarchive::check_capacity(v, vd::max_table, "Rows of a wall pressure-saturation table",
                                             file);
            for (int v : vd::wallsktabsize)
                modelarchive::check_capacity(v, vd::max_table, "Rows of a wall saturation-permeability table",
                                             file);
        }
    }
    // This stands outside the unsaturated block, so it runs for saturated models with wall leakage
    // too. The output count comes after it in the file.
    tvwallk(ar);
    ar.rec(vd::numwallleakageoutput);
    modelarchive::check_count(ar, vd::numwallleakageoutput, 0, modelarchive::min_record,
                              "Wall leakage output count");
    if (vd::numwallleakageoutput > 0) {
        ensure(ar, vd::wallleakageoutput, vd::numwallleakageoutput,
               "Subsurface cutoff wall leakage output array");
        for (int k = 1; k <= vd::numwallleakageoutput; ++k) ar.object(vd::wallleakageoutput(k));
    }
}

}  // namespace

// The switches and zone counts come first because they decide the array sizes and which records
// follow. Zone values are then taken before the element files, which overwrite them where a
// property varies by element.
void section2(Archive& ar) {
    const bool rd = ar.reading();
    if (rd) set_face_table();
    ar.rec(vd::k_variable);
    ar.rec(vd::dual_continuum);
    ar.rec(vd::dual_porosity);
    ar.rec(vd::colloid_transport);
    ar.rec(vd::isotope_fractionation);
    ar.rec(vd::por_variable);
    ar.rec(vd::stor_variable);
    ar.rec(vd::tort_variable);
    ar.rec(vd::ibedfrac_variable);
    ar.rec(vd::redox_capacity_variable);
    ar.rec(vd::clambda_variable);
    ar.rec(vd::porim_variable);
    ar.rec(vd::dmtc_variable);
    ar.rec(vd::nzones_prop, vd::nzones_prop_dual);
    // Every zone's properties take records of their own further on.
    modelarchive::check_count(ar, vd::nzones_prop, 0, modelarchive::min_record, "Porous-medium zone count");
    modelarchive::check_count(ar, vd::nzones_prop_dual, 0, modelarchive::min_record,
                              "Dual continuum zone count");
    // Porous-medium and dual zones share the same arrays, so 3 and 2 zones give Z = 5. The max
    // calls keep a negative count from reducing the other one.
    const int Z = std::max(vd::nzones_prop, 0) + std::max(vd::nzones_prop_dual, 0);
    // With a dual continuum the element arrays double: entries 1 to ne belong to the porous
    // medium, and ne + 1 to 2 * ne to the second continuum.
    const int E = vd::dual_continuum ? 2 * vd::ne : vd::ne;
    allocate_zone_arrays(ar, Z, E);
    for (int i = 1; i <= vd::nzones_prop; ++i) pm_zone(ar, i);
    if (vd::dual_continuum) {
        dual_continuum(ar);
    } else if (rd) {
        // Without a second continuum the unknowns are just the nodes. Later sections size arrays
        // by nunk, so it must be set here even though no record holds it.
        vd::nndual = 0;
        vd::nunk = vd::nn;
    }
    if (vd::k_variable) {
        if (vd::kxterms)
            for (auto* a : {&vd::kxy, &vd::kyz, &vd::kzx}) {
                // pm_zone has used these arrays at zone size, and that content is no longer
                // needed. Reading drops them so that they can be made anew with E entries before
                // elemkfiles runs. Doing this before the zone loop would leave that loop with the
                // wrong size.
                if (rd) a->deallocate();
                ensure(ar, *a, E, "K arrays");
            }
        elemkfiles(ar.direction());
    }
    element_property_files(ar, E);
    ensure(ar, vd::inactive, E, "nodal zone numbers");
    ar.rec(logicals(vd::inactive, 1, vd::ne));
    // The second continuum's flags form a record of their own, so a model without one simply lacks
    // it.
    if (vd::dual_continuum) ar.rec(logicals(vd::inactive, vd::ne + 1, 2 * vd::ne));
    cutoff_walls(ar);
    ensure(ar, vd::elem_is, vd::ne, "element bit-flag array");
    ar.rec(vd::elem_is);
    ar.rec(vd::et, vd::et_gw);
    // The nodal zone numbers follow from the zones just read.
    if (ar.reading()) updatenodalzonenumbers();
}

}  // namespace tnw::generalmodelfile
