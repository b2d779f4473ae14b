// Reader of the surface mass-balance areas: the area count from the general model file, the
// area definitions from prefix + "o.olf.ElemArea_MB", and each area's node set and active
// elements.
#include "velmora/reader/subreaders_mbalareas.h"

#include <algorithm>
#include <string>

#include "rt/records.h"
#include "rt/text.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;
using bitarraymod::BitWords;

BitWords column(rt::Array2<std::int32_t>& a, int j) {
    return BitWords(a.column(j), a.size(1));
}

// The seven result arrays shared with the zoned flow mass balance. When that balance has already
// sized them for its zones they are kept, unless they have fewer rows than there are areas: then
// they are sized for the larger count, so that both balances address them within bounds.
void allocateresults(int n) {
    if (vd::zoned_mbal_precip.allocated() && vd::zoned_mbal_precip.size() >= n &&
        vd::zoned_mbal_et.allocated() && vd::zoned_mbal_et.size(1) >= n)
        return;
    const int rows = std::max<int>(n, static_cast<int>(vd::zoned_mbal_precip.size()));
    subreaders::AllocGroup g;
    g(vd::zoned_mbal_precip, rows)(vd::zoned_mbal_et, rows, vd::nz)(vd::zoned_mbal_storage, rows, vd::nz);
    g(vd::zoned_mbal_hflux_pos, rows, vd::nz)(vd::zoned_mbal_hflux_neg, rows, vd::nz);
    g(vd::zoned_mbal_vflux_pos, rows, vd::nz)(vd::zoned_mbal_vflux_neg, rows, vd::nz);
    check_alloc(g.status, "Mass balance olf areas from shp file value arrays");
}

}  // namespace

void readmbalolfareas() {
    vd::nareas_mb = subreaders::read1<int>(vd::igen);
    const int n = vd::nareas_mb;
    if (n < 1) {
        vd::gomassbalanceselectarea = false;
        return;
    }
    vd::gomassbalanceselectarea = true;
    const int ns = vd::nz > 0 ? vd::nn / vd::nz : 0;
    const int h = vd::nln / 2;
    const int w2d = bitarraymod::bitarraysize(vd::ne2d);
    const int wns = bitarraymod::bitarraysize(ns);

    const std::string name = rt::rtrim(vd::prefix) + "o.olf.ElemArea_MB";
    const int unit = subreaders::openinput(name);
    // The area file begins with a name of 40 characters for every area.
    modelarchive::check_count(unit, n, 1, 40, "Mass balance area count");
    subreaders::AllocGroup g;
    g(vd::ambunit, n)(vd::areaid_mb, n)(vd::layerstart_mb, n)(vd::layerend_mb, n)(vd::activenodes_mb, wns, n);
    g(vd::activeelems_mb, vd::ne2d)(vd::iselectarea_mb, w2d, n);
    check_alloc(g.status, "Mass balance olf areas from shp file polygon arrays");

    {
        rt::RecordReader r(unit);
        subreaders::gettexts(r, vd::areaid_mb, 40);
    }
    subreaders::readwhole(unit, vd::layerstart_mb);
    subreaders::readwhole(unit, vd::layerend_mb);
    subreaders::readwhole(unit, vd::iselectarea_mb);
    freeunit(unit);

    allocateresults(n);
    g = {};
    g(vd::zoned_mbal_volume, n, vd::nz);
    check_alloc(g.status, "Mass balance olf areas from shp file volume array");

    // The sheet nodes of an element must be nodes of the first sheet: anything else would set
    // bits outside the node sets.
    for (int e = 1; e <= vd::ne2d; ++e)
        for (int k = 1; k <= h; ++k) {
            const int m = vd::in(k, e);
            if (m < 1 || m > ns)
                input_error("Mass balance areas: node " + std::to_string(m) + " of element " +
                            std::to_string(e) + " is not a node of the first node sheet (1.." +
                            std::to_string(ns) + ").");
        }

    for (int e = 1; e <= vd::ne2d; ++e)
        for (int a = 1; a <= n; ++a)
            if (bitarraymod::bitarraytest(column(vd::iselectarea_mb, a), e))
                for (int k = 1; k <= h; ++k)
                    bitarraymod::bitarrayset2(column(vd::activenodes_mb, a), vd::in(k, e));

    for (int e = 1; e <= vd::ne2d; ++e) {
        bool found = false;
        for (int a = 1; a <= n && !found; ++a)
            for (int k = 1; k <= h && !found; ++k)
                found = bitarraymod::bitarraytest(column(vd::activenodes_mb, a), vd::in(k, e));
        vd::activeelems_mb(e) = found ? 1 : 0;
    }
}

}  // namespace tnw
