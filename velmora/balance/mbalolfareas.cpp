// Overland-area balances: for each area of surface elements, the water balance of the ground below
// it element layer by element layer and of the surface water on it, one row per converged step.
#include "velmora/balance/mbalolfareas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/balance/balance_elements.h"
#include "velmora/balance/balance_rows.h"
#include "velmora/balance/zoned_balance.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;
using balanceelements::ElementBalance;
using balanceelements::flow;

// Builds one balance row per area from flows inside single elements. The accumulators in vr_data
// are indexed by area and row: rows 1 to nz-1 are element layers and row nz is the surface.
// massbalanceolfareas zeroes them, lets the porous-medium and surface passes add to them, then
// adds rain and evapotranspiration from the boundary conditions, and writes the rows last, when
// the sums are complete. Both passes take horizontal flow from the nodes that belong to an area,
// and the other terms from the elements that belong to it.
constexpr const char* nodata = "  -9999999999";

bitarraymod::ConstBitWords columns(int a) {
    return {vd::iselectarea_mb.column(a), vd::iselectarea_mb.size(1)};
}
std::span<const std::int32_t> area_words(int a) {
    return {vd::iselectarea_mb.column(a), static_cast<std::size_t>(vd::iselectarea_mb.size(1))};
}
bool hascolumn(int a, int c) {
    return bitarraymod::bitarraytest(columns(a), c);
}
bool hasnode(int a, int m) {
    return bitarraymod::bitarraytest({vd::activenodes_mb.column(a), vd::activenodes_mb.size(1)}, m);
}

// Zero counts as positive, and neg gathers negative values with their sign, so pos + neg is the
// net flow.
void split(double q, double& pos, double& neg) {
    if (q >= 0.0)
        pos += q;
    else
        neg += q;
}

// Flow across the edge of area a out of the element's nodes inside it, into row r.
void edgeflow(const ElementBalance& b, int a, int r) {
    // Nodes per sheet. The modulo maps a node of any sheet to its 2D number, which indexes the
    // area's node bits: with nn = 300 and nz = 3, node 205 becomes 204 % 100 + 1 = 5.
    const int nnl = vd::nn / vd::nz;
    bool in[8] = {};
    for (int j = 1; j <= b.n; ++j) in[j - 1] = hasnode(a, (b.node(j) - 1) % nnl + 1);
    // Only pairs with i inside and j outside count, so an element whose nodes are all inside or
    // all outside adds nothing.
    for (int i = 1; i <= b.n; ++i) {
        if (!in[i - 1]) continue;
        for (int j = 1; j <= b.n; ++j)
            if (j != i && !in[j - 1])
                split(flow(b, i, j), vd::zoned_mbal_hflux_pos(a, r), vd::zoned_mbal_hflux_neg(a, r));
    }
}

}  // namespace

void massbalanceolfareas3d() {
    const int na = vd::nareas_mb;
    if (na < 1) return;
    int lmin = INT_MAX, lmax = INT_MIN;
    for (int a = 1; a <= na; ++a) {
        lmin = std::min(lmin, vd::layerstart_mb(a));
        lmax = std::max(lmax, vd::layerend_mb(a));
    }
    // Row nz belongs to the surface pass, so the span of the areas' ranges is cut to layers 1 to
    // nz-1: ranges 2-3 and 3-9 with nz = 6 give layers 2 to 5.
    lmin = std::max(lmin, 1);
    lmax = std::min(lmax, vd::nz - 1);
    ElementBalance b;
    for (int c = 1; c <= vd::ne2d; ++c) {
        if (!vd::activeelems_mb(c)) continue;
        for (int L = lmin; L <= lmax; ++L) {
            if (!balanceelements::pm_element(c + (L - 1) * vd::ne2d, b)) continue;
            const int half = b.n / 2;
            for (int a = 1; a <= na; ++a) {
                if (L < vd::layerstart_mb(a) || L > vd::layerend_mb(a)) continue;
                if (hascolumn(a, c)) {
                    // Vertical flow pairs each node of the element's second half with each of the
                    // first, 9 pairs for a 6-node element; the argument order (j, i) sets the
                    // sign.
                    for (int i = 1; i <= half; ++i)
                        for (int j = half + 1; j <= b.n; ++j)
                            split(flow(b, j, i), vd::zoned_mbal_vflux_pos(a, L),
                                  vd::zoned_mbal_vflux_neg(a, L));
                    for (int j = 1; j <= b.n; ++j) {
                        vd::zoned_mbal_volume(a, L) += b.volume(j);
                        vd::zoned_mbal_storage(a, L) += b.storage(j);
                    }
                }
                // Called for elements outside the area too, since they can still have nodes in it
                // and then carry flow across its edge.
                edgeflow(b, a, L);
            }
        }
    }
}

void massbalanceolfareas2d() {
    const int nz = vd::nz;
    ElementBalance b;
    for (int c = 1; c <= vd::ne2d; ++c) {
        if (!vd::activeelems_mb(c)) continue;
        if (!balanceelements::olf_element(c, false, b)) continue;
        for (int a = 1; a <= vd::nareas_mb; ++a) {
            if (hascolumn(a, c)) {
                for (int j = 1; j <= b.n; ++j) {
                    vd::zoned_mbal_volume(a, nz) += b.volume(j);
                    vd::zoned_mbal_storage(a, nz) += b.storage(j);
                    split(b.exchange(j), vd::zoned_mbal_vflux_pos(a, nz), vd::zoned_mbal_vflux_neg(a, nz));
                }
            }
            edgeflow(b, a, nz);
        }
    }
}

void massbalanceolfareasoutput(filebuffermod::FileBuffer& buffer, int a) {
    using balancerows::put;
    const int nz = vd::nz;
    double et = 0.0;
    for (int r = 1; r <= nz; ++r) et += vd::zoned_mbal_et(a, r);
    balancerows::begin(buffer, vd::sim_time);
    put(buffer, vd::zoned_mbal_precip(a));
    put(buffer, et);
    for (int r = nz; r >= 1; --r) {
        // Row nz is written whatever the area's range. A skipped layer still fills its seven
        // columns, so with nz = 4 a row always has 3 + 4 * 7 = 31 values.
        if (r < nz && (r < vd::layerstart_mb(a) || r > vd::layerend_mb(a))) {
            for (int k = 0; k < 7; ++k) buffer.writestring(nodata);
            continue;
        }
        for (double v :
             {vd::zoned_mbal_et(a, r), vd::zoned_mbal_storage(a, r), vd::zoned_mbal_hflux_pos(a, r),
              vd::zoned_mbal_hflux_neg(a, r), vd::zoned_mbal_vflux_pos(a, r), vd::zoned_mbal_vflux_neg(a, r),
              vd::zoned_mbal_volume(a, r)})
            put(buffer, v);
    }
}

void massbalanceolfareas() {
    vd::zoned_mbal_precip.fill(0.0);
    for (auto* acc :
         {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos, &vd::zoned_mbal_hflux_neg,
          &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg, &vd::zoned_mbal_volume})
        acc->fill(0.0);
    if (!vd::impmat) {
        vd::processing_3d = 1;
        massbalanceolfareas3d();
    }
    if (vd::overland_flow) {
        vd::processing_2d = 4;
        massbalanceolfareas2d();
    }
    // Precipitation and evapotranspiration of the areas come from the zoned balance's boundary
    // routines in their area mode.
    for (int c = 1; c <= bc_data::nbc; ++c) {
        const int type = bc_data::bc_type(c);
        if (type != bct::rain && type != bct::potentialet) continue;
        const int panel = getbctimepanel(c, vd::sim_time);
        if (panel == 0) continue;
        bool skip = false;
        // The condition's data are loaded once, before the area loop, and the same panel then
        // serves all areas.
        getbcdata(c, panel, skip);
        if (skip) continue;
        for (int a = 1; a <= vd::nareas_mb; ++a) {
            if (type == bct::rain) {
                double out = 0.0;
                fbalbc_flux_zoned_mbal(a, c, panel, area_words(a), vd::zoned_mbal_precip(a), out);
            } else {
                fbalbc_potentialet_zoned_mbal(a, c, panel, area_words(a), zoned_et_row(a));
            }
        }
    }
    for (int a = 1; a <= vd::nareas_mb; ++a) massbalanceolfareasoutput(vd::areambalbuf(a), a);
}

}  // namespace tnw
