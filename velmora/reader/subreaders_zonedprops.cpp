// Reader of the zoned overrides of element-wise conductivity, porosity and specific storage.
#include "velmora/reader/subreaders_zonedprops.h"

#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Reads three switches, then up to three blocks in the fixed order conductivity, porosity,
// specific storage. The unit is shared with the other readers of the general model file, so one
// read too many or too few misplaces all that follow.
void readzonedmprops() {
    namespace vd = vr_data;
    namespace ah = arrayhelpersmod;
    using ah::nofill;
    using subreaders::readl4;
    using subreaders::readwhole;
    const int unit = vd::igen;
    const int nwords = bitarraymod::bitarraysize(vd::ne);

    vd::overwriteelemk = readl4(unit);
    vd::overwriteelempor = readl4(unit);
    vd::overwriteelemstor = readl4(unit);

    // The switch alone is not enough: with k_variable false no block is read, even if
    // overwriteelemk is true.
    if (vd::k_variable && vd::overwriteelemk) {
        // The shape decides how many values are read below: four zones take 24 values with kxterms
        // and 12 without.
        ah::allocate_r8_2d(vd::nzones_prop, vd::kxterms ? 6 : 3, vd::kzoned, nofill, "zoned k array");
        ah::allocate_r8(vd::ne, vd::kscale, nofill, "elementwise k scaling array");
        ah::allocate_i4(nwords, vd::kzonedmask, nofill, "zoned k mask array");
        vd::overwriteelemkzonalonly = readl4(unit);
        readwhole(unit, vd::kzonedmask);
        readwhole(unit, vd::kzoned);
        readwhole(unit, vd::kscale);
    }
    if (vd::por_variable && vd::overwriteelempor) {
        // Zone porosities are single precision, unlike the double precision element factors.
        ah::allocate_r4(vd::nzones_prop, vd::porzoned, nofill, "zoned porosity array");
        ah::allocate_r8(vd::ne, vd::porscale, nofill, "elementwise porosity scaling array");
        ah::allocate_i4(nwords, vd::porzonedmask, nofill, "zoned porosity mask array");
        vd::overwriteelemporzonalonly = readl4(unit);
        readwhole(unit, vd::porzonedmask);
        readwhole(unit, vd::porzoned);
        readwhole(unit, vd::porscale);
    }
    // This block has no element scaling array, so it ends with the zone values.
    if (vd::stor_variable && vd::overwriteelemstor) {
        ah::allocate_r8(vd::nzones_prop, vd::storzoned, nofill, "zoned specific storage array");
        ah::allocate_i4(nwords, vd::storzonedmask, nofill, "zoned specific storage mask array");
        vd::overwriteelemstorzonalonly = readl4(unit);
        readwhole(unit, vd::storzonedmask);
        readwhole(unit, vd::storzoned);
    }
}

}  // namespace tnw
