// The dual continuum inside section 2 of the general model file, with its node and element files.
#include <algorithm>

#include "rt/units.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/gmf_tables.h"

namespace tnw::generalmodelfile {

using modelarchive::Archive;
using modelarchive::ensure;
using modelarchive::logicals;
using modelarchive::model_file_name;
using modelarchive::SideFile;
namespace vd = vr_data;

namespace {

// Moves one dual zone through the archive, in either direction. i is the zone's place in tables
// that also hold the porous-medium zones, so dual_continuum passes only numbers above nzones_prop.
// The calls follow the record order of the file.
void dual_zone(Archive& ar, int i) {
    const bool rd = ar.reading();
    ar.rec(logicals(vd::relk_xy, i, i));
    ar.rec(vd::kxx(i));
    ar.rec(vd::kyy(i));
    ar.rec(vd::kzz(i));
    ar.rec(vd::stor(i));
    ar.rec(vd::por(i));
    ar.rec(vd::vol_fracd(i));
    const std::string zone = "dual-continuum zone " + std::to_string(i);
    // A saturated model has no such block in the file, whereas the interface block further down is
    // there either way.
    if (!vd::saturated) {
        unsat_block(ar, pm_unsat(), i, zone);
        // The residual saturation of a tabulated dual zone is not taken from its table.
        if (rd && vd::mprops_unsat_type(i) == unsat::functions) {
            // Derived on reading, not stored: swr 0.1 gives swrmin 0.9, and expn 3.5 gives
            // bclambda 0.5.
            vd::swrmin(i) = 1.0 - vd::swr(i);
            vd::bclambda(i) = (vd::expn(i) - 2.0) / 3.0;
        }
    }
    ar.rec(vd::flexch(i));
    ar.rec(vd::kkint(i));
    unsat_block(ar,
                {vd::dprops_int_unsat_type,
                 vd::trans_pressint,
                 vd::npstab_sizeint,
                 vd::pstab_pwint,
                 vd::pstab_swint,
                 vd::nsktab_sizeint,
                 vd::sktab_swint,
                 vd::sktab_krwint,
                 vd::unsat_functypeint,
                 {&vd::swrint, &vd::alphaint, &vd::betaint, &vd::gammaint, &vd::expnint, &vd::aentryint,
                  &vd::pore_connectint, &vd::krwminint},
                 vd::max_table},
                i, "interface of " + zone);
    // Comes after the interface block because it works from expnint and swrint, and is done for
    // saturated models too.
    if (rd && vd::dprops_int_unsat_type(i) == unsat::functions) {
        vd::bclambdaint(i) = (vd::expnint(i) - 2.0) / 3.0;
        vd::swrminint(i) = 1.0 - vd::swrint(i);
    }
}

}  // namespace

// Needs the porous-medium node, element and zone counts beforehand. The conductivity, storage and
// porosity tables are not allocated here and must already reach zone Z.
void dual_continuum(Archive& ar) {
    const bool rd = ar.reading();
    // Dual zones are numbered after the porous-medium ones: with 3 and 2 zones, Z is 5 and the
    // dual zones are 4 and 5.
    const int Z = std::max(vd::nzones_prop, 0) + std::max(vd::nzones_prop_dual, 0);
    {
        SideFile f(ar.direction(), model_file_name("o.coordinates_dual"));
        // Set before the count is read, so that writing repeats nndual in the second record; on
        // reading, the value found there is dropped.
        int unused = vd::nndual;
        f.ar().rec(vd::nndual);
        // A link to the porous medium follows for every dual node.
        modelarchive::check_count(f.ar(), vd::nndual, 0, 4, "Dual continuum node count");
        f.ar().rec(unused);
        if (rd) vd::nunk = vd::nn + vd::nndual;
        const char* l = "Dual continuum node and elem arrays 1";
        ensure(ar, vd::link_pm2d, vd::nn, l);
        for (auto* a : {&vd::link_d2pm}) ensure(ar, *a, vd::nndual, l);
        for (auto* a : {&vd::flexch_flux, &vd::solexch_flux, &vd::solexch_adv, &vd::solexch_disp})
            ensure(ar, *a, vd::nndual, l);
        // The file holds the link from dual to porous-medium nodes (nndual entries) first, then
        // the reverse one (nn entries).
        f.ar().rec(vd::link_d2pm);
        f.ar().rec(vd::link_pm2d);
    }
    ar.rec(vd::gerke_correction);
    ensure(ar, vd::vol_fracd, Z, "dual exchange term");
    const char* l = "porous media unsat table arrays interface";
    // The interface tables span all Z zones so that one index serves both them and the zone
    // tables; the loop below fills only the dual part.
    for (auto* a : {&vd::flexch, &vd::kkint, &vd::trans_pressint}) ensure(ar, *a, Z, l);
    for (auto* a : {&vd::dprops_int_unsat_type, &vd::npstab_sizeint, &vd::nsktab_sizeint})
        ensure(ar, *a, Z, l);
    for (auto* a : {&vd::pstab_pwint, &vd::pstab_swint, &vd::sktab_swint, &vd::sktab_krwint})
        ensure_table(ar, *a, vd::max_table, Z, l);
    const char* lv = "porous media unsat Van genuchten arrays interface";
    for (auto* a : {&vd::swrint, &vd::swrminint, &vd::alphaint, &vd::betaint, &vd::gammaint, &vd::expnint,
                    &vd::bclambdaint, &vd::aentryint, &vd::krwminint, &vd::pore_connectint})
        ensure(ar, *a, Z, lv);
    ensure(ar, vd::unsat_functypeint, Z, lv);
    for (int i = vd::nzones_prop + 1; i <= Z; ++i) dual_zone(ar, i);
    ensure(ar, vd::iprop_dual, vd::ne, "Dual continuum node and elem arrays 2");
    SideFile f(ar.direction(), model_file_name("o.elements_dual"));
    // Dual zone numbers are kept offset by the porous-medium zone count; the file counts them
    // from 1 within the dual zones.
    if (ar.writing())
        for (int e = 1; e <= vd::ne; ++e)
            if (vd::iprop_dual(e) != 0) vd::iprop_dual(e) -= vd::nzones_prop;
    // Kept because the next two records overwrite both counts, while the arrays read after them
    // were sized with these values.
    const int nln = vd::nln, ne = vd::ne;
    f.ar().rec(vd::nln);
    f.ar().rec(vd::ne);
    if (rd && (vd::nln != nln || vd::ne != ne))
        input_error("Element count or nodes per element of file " + f.name() +
                    " differ from the porous-medium element file");
    f.ar().rec(vd::in);
    f.ar().rec(vd::iprop_dual);
    if (rd) {
        // The incidences replace those of the porous-medium element file: checked as those are.
        modelarchive::check_values(vd::in, 1, vd::nn, "Element node number (record 3)", f.name());
        // Checked while the numbers still count from 1 within the dual zones, so this must stay
        // ahead of the offset below.
        modelarchive::check_values(vd::iprop_dual, 0, vd::nzones_prop_dual,
                                   "Dual zone of an element (record 4)", f.name());
    }
    // Runs in both directions: it gives zones just read their offset and restores those lowered
    // for writing. With 3 porous-medium zones, file zone 1 becomes 4; 0 stays 0.
    for (int e = 1; e <= vd::ne; ++e)
        if (vd::iprop_dual(e) != 0) vd::iprop_dual(e) += vd::nzones_prop;
}

}  // namespace tnw::generalmodelfile
