// Zonations that change during a run: the porous-medium zones replaced panel by panel from
// zonation files (with the zoned properties of the changed elements), and the
// evapotranspiration zones replaced panel by panel from rasters sampled at the surface elements.
#include "velmora/update/timevaryingzones.h"

#include <string>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/raster/raster.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/evapotranspiration.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// The panel that t selects among times(1..npanel), or 0 when it keeps the one applied last. The
// last time closes the last panel, so the file given with it is never used.
template <class Times>
int select_panel(double t, const Times& times, int npanel) {
    // Panels are half-open: with times 0, 10 and 20, t = 10 already selects panel 2, and a t
    // before the first time leaves the zones as they are.
    if (npanel < 1 || t < times(1)) return 0;
    for (int p = 1; p <= npanel - 1; ++p)
        if (t < times(p + 1)) return p;
    // Reached at or after the last time. Both callers take 0 as no change, so the zones applied
    // last stay in force. With a single time the loop never runs and no panel is ever selected.
    return 0;
}

// An unallocated or empty mask marks no element, so the callers can pass masks that were never set
// up.
bool in_mask(const rt::Array<std::int32_t>& mask, int e) {
    return mask.allocated() && mask.size() > 0 && bitarraymod::bitarraytest(mask, e);
}

}  // namespace

void timevaryingpmzones(double t) {
    using namespace vr_data;
    const int p = select_panel(t, tv_pm_times, tv_pm_npanel);
    // The file is read when the panel number differs from the one applied last, so later calls
    // within the same panel cost nothing. A return to an earlier panel reads that panel's file
    // again.
    if (p == 0 || p == tv_pm_icache) return;
    tv_pm_icache = p;
    update_iprop_nd = true;
    const std::string file = rt::rtrim(tv_pm_files(p));
    echo("Updating pm zonation at time " + stringhelpersmod::tostring_r8(t) + " from file " + file);

    const int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, file, opt), file);
    // The snapshot must be taken before the first line is applied, because
    // setelementalpropsfromzoned finds the changed elements by comparing it with iprop. Elements
    // the file does not list keep their zone and so count as unchanged.
    for (int e = 1; e <= ne; ++e) iprop_prev(e) = iprop(e);
    std::string line;
    int lineno = 0;
    for (;;) {
        int st = rt::read_line(unit, line);
        if (st == rt::iostat::end_of_file) break;
        if (st != 0) input_error_stat(st, "Error reading file " + file);
        // Blank lines are counted too, so that the number in the error message matches the line in
        // the file.
        ++lineno;
        if (rt::rtrim(line).empty()) continue;
        int e = 0, z = 0;
        st = rt::read_list_text(line, e, z);
        if (st != 0) input_error_stat(st, "Error reading file " + file);
        // A number outside the mesh or the zone tables would write past the arrays.
        if (e < 1 || e > ne || z < 1 || z > nzones_prop)
            input_error("Element " + std::to_string(e) + " or zone " + std::to_string(z) +
                        " out of range on line " + std::to_string(lineno) + " of file " + file);
        // An element listed twice ends in the zone of its last line.
        iprop(e) = z;
    }
    newfileunitmod::freeunit(unit);
    setelementalpropsfromzoned();
}

void setelementalpropsfromzoned() {
    using namespace vr_data;
    // A masked element is rewritten even when its zone is the same. Outside the mask, an element
    // going from zone 2 to 5 is rewritten only if zonal_only is false.
    auto chosen = [](const rt::Array<std::int32_t>& mask, bool zonal_only, int e) {
        if (in_mask(mask, e)) return true;
        if (zonal_only) return false;
        return iprop_prev(e) != iprop(e);
    };
    if (k_variable && overwriteelemk)
        for (int e = 1; e <= ne; ++e) {
            if (!chosen(kzonedmask, overwriteelemkzonalonly, e)) continue;
            const int z = iprop(e);
            // The element's own scale multiplies the table value: 1.0e-4 with a scale of 0.5 gives
            // 5.0e-5. The off-diagonal terms take the same factor, which keeps the proportions of
            // the tensor.
            const double s = kscale(e);
            kxx0(e) = kzoned(z, 1) * s;
            kyy0(e) = kzoned(z, 2) * s;
            kzz0(e) = kzoned(z, 3) * s;
            if (kxterms) {
                kxy(e) = kzoned(z, 4) * s;
                kyz(e) = kzoned(z, 5) * s;
                kzx(e) = kzoned(z, 6) * s;
            }
        }
    if (por_variable && overwriteelempor)
        for (int e = 1; e <= ne; ++e) {
            if (!chosen(porzonedmask, overwriteelemporzonalonly, e)) continue;
            // The product is formed in double and rounded to float once.
            por(e) = static_cast<float>(static_cast<double>(porzoned(iprop(e))) * porscale(e));
        }
    if (stor_variable && overwriteelemstor)
        for (int e = 1; e <= ne; ++e) {
            if (!chosen(storzonedmask, overwriteelemstorzonalonly, e)) continue;
            // Unlike conductivity and porosity, storage takes the table value without an element
            // scale.
            stor(e) = storzoned(iprop(e));
        }
}

void timevaryingetzonesraster(double t) {
    using namespace vr_data;
    const int p = select_panel(t, tv_et_times, tv_et_npanel);
    if (p == 0 || p == tv_et_icache) return;
    tv_et_icache = p;
    const std::string file = rt::rtrim(tv_et_files(p));
    echo("Updating et zonation at time " + stringhelpersmod::tostring_r8(t) + " from file " + file);

    rastermod::RasterType raster;
    raster.init(file, 1, std::array<double, 4>{meshaabb[0], meshaabb[1], meshaabb[2], meshaabb[3]},
                raster_retry_timeout);
    // The surface elements are the last ne2d ones: with ne = 600 and ne2d = 100 they are 501 to
    // 600.
    const int top0 = ne - ne2d;
    for (int e = top0 + 1; e <= ne; ++e) {
        // Cleared before the boundary check, so that a surface element without evapotranspiration
        // does not keep the zone of an earlier panel.
        ipm_et_id_elem(e) = 0;
        if (!bcheck(elem_is(e), et)) continue;
        double cx = 0.0, cy = 0.0, cz = 0.0;
        elementsearchmod::elementcentroid3d(e, cx, cy, cz);
        double v = 0.0;
        getrastervalue(raster, cx, cy, v);
        // The cast drops the fraction, so a sample of 3.9 gives zone 3.
        ipm_et_id_elem(e) = static_cast<int>(v);
    }
    // Each lower layer repeats the zones of the surface layer. With ne = 600 and ne2d = 100, l
    // runs from 0 to 4, and elements 7, 107 and so on up to 407 take the zone of element 507. A
    // mesh of one layer skips the loop.
    for (int l = 0; l <= ne / ne2d - 2; ++l)
        for (int c = 1; c <= ne2d; ++c) ipm_et_id_elem(l * ne2d + c) = ipm_et_id_elem(top0 + c);
    // The zones must be complete in all layers by now. The flag is up only while the root depths
    // are computed and is down again before global_eval_edf_et_el runs.
    tv_et_update = true;
    compute_rootdepth_et_time();
    tv_et_update = false;
    global_eval_edf_et_el();
    raster.destroy();
}

}  // namespace tnw
