// What a mine plan does during a run: excavation and backfill of the features' elements as the
// mine-advance surface moves, and the conductivity and friction of dumps under overland elements.
#include "velmora/model/mineplanmod.h"

#include <algorithm>
#include <cfloat>
#include <span>
#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::mineplanimplmod {

namespace vd = vr_data;

// Works in two passes. The first marks the listed elements and their nodes; the second walks the
// other elements and sets each node that is already marked. If element 1 has nodes 1 to 4, element
// 2 has nodes 3 to 6 and only element 1 is listed, bits 3 and 4 are set. An empty list, or one
// that covers the whole mesh, leaves bits clear.
void findboundarynodes(const rt::Array<int>& elements, rt::Array<int>& bits) {
    using namespace bitarraymod;
    bits.deallocate();
    check_alloc(bits.allocate(bitarraysize(vd::nn)), "Element/Node array in finding boundary nodes");
    bitarrayreset(bits);
    rt::Array<int> elemset;
    rt::Array<int> nodeset;
    check_alloc(elemset.allocate(bitarraysize(vd::ne)), "Element/Node array in finding boundary nodes");
    check_alloc(nodeset.allocate(bitarraysize(vd::nn)), "Element/Node array in finding boundary nodes");
    bitarrayreset(elemset);
    bitarrayreset(nodeset);
    for (int g : elements) {
        bitarrayset2(elemset, g);
        for (int k = 1; k <= vd::nln; ++k) bitarrayset2(nodeset, vd::in(k, g));
    }
    for (int e = 1; e <= vd::ne; ++e) {
        if (bitarraytest(elemset, e)) continue;
        for (int k = 1; k <= vd::nln; ++k) {
            const int n = vd::in(k, e);
            if (n > 0 && bitarraytest(nodeset, n)) bitarrayset2(bits, n);
        }
    }
}

}  // namespace tnw::mineplanimplmod

namespace tnw::mineplanmod {

namespace vd = vr_data;
using mineplanbasemod::unset;

// Both means are taken over the same nodes, so that they can be compared. With two of four face
// nodes on the boundary, the other two are averaged; with all four there, the first pass counts 0
// and the second takes all four.
void MinePlanType::surfacetest(const mineplanbasemod::MiningFeatureType& f, int g, int first, int last,
                               double t, double& zavg, double& savg) {
    // Boundary nodes are shared with elements outside the footprint, whose surface is not mined;
    // they are left out of the face means unless the whole face lies on the boundary.
    auto sample = [&](bool skip_boundary) {
        zavg = 0.0;
        savg = 0.0;
        int count = 0;
        for (int k = first; k <= last; ++k) {
            const int n = vd::in(k, g);
            if (skip_boundary && f.boundarynodes.allocated() && f.boundarynodes.size() > 0 &&
                bitarraymod::bitarraytest(f.boundarynodes, n))
                continue;
            zavg += vd::z(n);
            savg += advancetable.getvalue(vd::x(n), vd::y(n), t, interpolate, true);
            ++count;
        }
        if (count > 0) {
            zavg /= count;
            savg /= count;
        }
        return count;
    };
    if (sample(true) == 0) sample(false);
}

void MinePlanType::kchangebymining(double t) {
    // Nothing is mined before the first time in the table. The time panel is set for t before
    // surfacetest looks up values at that t.
    if (advancetable.empty() || advancetable.gettime(1) > t) return;
    advancetable.updatetimepanel(t);
    const int half = vd::nln / 2;
    for (int fi = 1; fi <= nfeatures; ++fi) {
        const auto& f = features(fi);
        for (int g : f.chosenelems) {
            const int zone = vd::iprop(g);
            if (excludedzones.allocated() && zone >= 1 && zone <= excludedzones.size() &&
                (excludedzones(zone) & 1))
                continue;
            double zavg = 0.0, savg = 0.0;
            surfacetest(f, g, 1, half, t, zavg, savg);
            auto take = [g](double kx, double ky, double kz) {
                vd::kxx(g) = kx;
                vd::kyy(g) = ky;
                vd::kzz(g) = kz;
            };
            // advancestate is 0 for untouched, 1 for excavated and 2 for backfilled. An element
            // reaches 2 only from 1, so ground that was never dug keeps its own K under a high
            // surface. With ztolerance 0.1 and zavg 10.5, a surface at 10 excavates, a later one
            // at 10.55 changes nothing, and one at 11 backfills. K of a mined element is written
            // again on each call, even when its state stays the same.
            if (zavg > savg + ztolerance) {
                advancestate(g) = 1;
                take(excavatehk, excavatehk, excavatehk);
            } else if (advancestate(g) == 1) {
                if (zavg < savg - ztolerance) {
                    advancestate(g) = 2;
                    take(f.backfillk[0], f.backfillk[1], f.backfillk[2]);
                } else {
                    take(excavatehk, excavatehk, excavatehk);
                }
            } else if (advancestate(g) == 2) {
                take(f.backfillk[0], f.backfillk[1], f.backfillk[2]);
            }
        }
    }
}

void MinePlanType::opropbymining(double t) {
    if (advancetable.empty() || advancetable.gettime(1) > t) return;
    advancetable.updatetimepanel(t);
    const int half = vd::nln / 2;
    for (int fi = 1; fi <= nfeatures; ++fi) {
        const auto& f = features(fi);
        if (!f.overlandchange) continue;
        for (int o : f.chosenolfelems) {
            const int g = vd::iolf_3d_elem_map(o);
            double zavg = 0.0, savg = 0.0;
            // Takes the second half of the local nodes, the face opposite to the one
            // kchangebymining tests.
            surfacetest(f, g, half + 1, vd::nln, t, zavg, savg);
            // With dumptolerance 0.5 and zavg 100, a surface at 100.4 leaves the element alone and
            // one at 100.5 applies the dump. Nothing here puts the earlier values back if the
            // surface drops again.
            if (savg < zavg + f.dumptolerance) continue;
            // The first component alone tells whether dump conductivity was given. It is tested
            // apart from friction, so a dump may change just one of the two.
            if (f.dumpk[0] != unset) {
                vd::kxx(g) = f.dumpk[0];
                vd::kyy(g) = f.dumpk[1];
                vd::kzz(g) = f.dumpk[2];
            }
            if (f.dumpfriction != unset) {
                vd::xyfrictionsave(o, 1) = f.dumpfriction;
                vd::xyfrictionsave(o, 2) = f.dumpfriction;
            }
        }
    }
}

void MinePlanType::minefeatureolfelems() {
    const int layers = vd::ne2d > 0 ? vd::ne / vd::ne2d : 0;
    for (int fi = 1; fi <= nfeatures; ++fi) {
        auto& f = features(fi);
        if (!f.overlandchange) continue;
        rt::Array<int> tmp;
        check_alloc(tmp.allocate(std::max(vd::ne, 1)), "Mine feature olf elements temporary array.");
        int n = 0;
        for (int e : f.chosenelems) {
            // Moves e along its column to the last layer: with ne2d = 100, ne = 300 and e = 145,
            // layers is 3 and ntop is 200 + 44 + 1 = 245. A map entry of 0 means no overland
            // element there.
            const int ntop = vd::ne2d * (layers - 1) + ((e - 1) % vd::ne2d) + 1;
            const int o = vd::ipm_olf_elem_map.allocated() && ntop <= vd::ipm_olf_elem_map.size()
                              ? vd::ipm_olf_elem_map(ntop)
                              : 0;
            if (o != 0 && n < tmp.size()) tmp(++n) = o;
        }
        std::span<std::int32_t> s(tmp.data(), static_cast<std::size_t>(n));
        // Elements stacked in one column give the same overland number, so the list is sorted and
        // made unique before the final array is sized.
        utilsmod::quicksorti4(n, s);
        utilsmod::uniquei4(n, s);
        f.chosenolfelems.deallocate();
        check_alloc(f.chosenolfelems.allocate(n), "Mine feature olf elements array.");
        for (int i = 1; i <= n; ++i) f.chosenolfelems(i) = tmp(i);
    }
}

// The result depends on chosenelems and has to be rebuilt after that list changes. Without
// allocated boundary nodes surfacetest averages the whole face.
void MinePlanType::minefeatureboundarynodes() {
    for (int fi = 1; fi <= nfeatures; ++fi)
        mineplanimplmod::findboundarynodes(features(fi).chosenelems, features(fi).boundarynodes);
}

void MinePlanType::setdefaultexcavatehk() {
    if (!vd::kxx.allocated())
        fatalerror("Permeability arrays are not allocated. Cannot reason about default excavation K.");
    // DBL_MAX marks a value that was not given. Only kxx is searched: a largest value of 2e-4
    // gives 0.2. The default must be set before kchangebymining runs, which would otherwise write
    // DBL_MAX into the conductivities.
    if (excavatehk < DBL_MAX) return;
    double kmax = -DBL_MAX;
    for (double k : vd::kxx) kmax = std::max(kmax, k);
    excavatehk = 1000.0 * kmax;
    warningmsg("Excavation K is not provided. Setting to " + stringhelpersmod::tostring_r8(excavatehk));
}

// Clears the state, then lets kchangebymining build it up over the table times up to tinit, in
// table order. The earlier times matter because backfill is reached only from an excavation; going
// straight to tinit would miss it.
void MinePlanType::initmineadvstate() {
    if (vd::ilst > 0) rt::write_line(vd::ilst, "Initializing mine advance state...");
    advancestate.deallocate();
    check_alloc(advancestate.allocate(vd::ne), "mine advance array.");
    advancestate.fill(0);
    for (int i = 1; i <= advancetable.getsize(); ++i) {
        const double ti = advancetable.gettime(i);
        if (ti > vd::tinit) continue;
        if (vd::ilst > 0) rt::write_line(vd::ilst, rt::fmt("(a,e17.10)", "Mine advance status at t = ", ti));
        kchangebymining(ti);
    }
}

}  // namespace tnw::mineplanmod
