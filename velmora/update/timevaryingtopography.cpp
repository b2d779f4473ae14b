// Movement of the layered mesh during a run: prescribed surface-elevation changes of whole node
// columns, and time-varying topography of chosen layers with the others rebuilt by thickness.
#include "velmora/update/timevaryingtopography.h"

#include <algorithm>
#include <cmath>

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bcsets.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/nodal_depth.h"
#include "velmora/setup/nodal_volumes.h"

namespace tnw {

namespace {

// Node of layer l and column c.
inline int node(int ntopond, int l, int c) {
    // Nodes are numbered layer by layer from the bottom: with ntopond 100, layer 3 and column 7
    // give node 207.
    return (l - 1) * ntopond + c;
}

// An interval of zero or negative length gives 0 instead of a division by zero. The result is not
// clamped; the callers pass a t inside t0..t1.
double panel_fraction(double t, double t0, double t1) {
    return t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
}

}  // namespace

// Shifts all nodes of a column by the same dz, so layer thicknesses are kept. The shift is what
// brings the top node to its prescribed elevation at sim_time.
void modify_grid() {
    using namespace vr_data;
    if (!zmod || num_zmod_nodes <= 0) return;
    const double t = sim_time;
    for (int i = 1; i <= nn; ++i) {
        // With 100 columns and 300 nodes, node 205 belongs to column 5 with top node 205. Node 200
        // leaves remainder 0, which stands for column 100, with top node 300.
        int k = i % num_zmod_nodes;
        if (k == 0) k = num_zmod_nodes;
        const int top = k + nn - num_zmod_nodes;
        int j = 0;
        // Both ends count as inside, so at a time shared by two intervals the earlier entry wins.
        // Outside all intervals the column stays where it is.
        for (int jj = 1; jj <= nintzmod(k); ++jj)
            if (tonzmod(k, jj) <= t && t <= toffzmod(k, jj)) {
                j = jj;
                break;
            }
        if (j == 0) continue;
        // The elevation runs linearly to the value of the next interval, and the last interval
        // holds its own. From 10 to 14 over times 0 to 20, t = 5 gives 10 + 0.25 * 4 = 11.
        const double next = j < nintzmod(k) ? znew(k, j + 1) : znew(k, j);
        const double target =
            znew(k, j) + panel_fraction(t, tonzmod(k, j), toffzmod(k, j)) * (next - znew(k, j));
        // The top node has the highest number of its column and is moved last, so elev(top) is
        // still the old value for every node below it. A loop from the top down would give the
        // lower nodes a dz of zero.
        const double dz = target - elev(top);
        elev(i) += dz;
        z(i) += dz;
        // Moving the head along with the node keeps hold minus elev unchanged.
        if (saturated) hold(i) += dz;
    }
    coordinates_moved();
}

// Sets only the layers that have records, each starting at node pmtopondstr(i); the others are
// left to the thickness routines. Before the first record time a layer keeps the elevations
// already in zz.
void tvtopoupdatez(double t, rt::Array<double>& zz) {
    using namespace vr_data;
    for (int i = 1; i <= ntvtopo; ++i) {
        // The records of all layers lie in one list: layer i owns the entries from
        // tvtopotonindx(i) up to the one before tvtopotonindx(i + 1).
        const int first = tvtopotonindx(i);
        const int last = tvtopotonindx(i + 1) - 1;
        const int n0 = pmtopondstr(i);
        int m = 0;
        for (int mm = first; mm <= last - 1; ++mm)
            if (tvtopoton(mm) <= t && t <= tvtopoton(mm + 1)) {
                m = mm;
                break;
            }
        if (m != 0) {
            const double s = panel_fraction(t, tvtopoton(m), tvtopoton(m + 1));
            for (int c = 1; c <= ntopond; ++c)
                zz(n0 + c - 1) = tvtopoval(m, c) + s * (tvtopoval(m + 1, c) - tvtopoval(m, c));
        } else if (last >= first && t > tvtopoton(last)) {
            // Past the last record the surface stays at its last values.
            for (int c = 1; c <= ntopond; ++c) zz(n0 + c - 1) = tvtopoval(last, c);
        }
    }
}

// Layer kfrom is the fixed base. The loop must climb, since each layer is placed on the one just
// set.
void fixedthicknesslayersbottom2top(int ntopond, int kfrom, int kto, double thick, rt::Array<double>& z) {
    for (int c = 1; c <= ntopond; ++c)
        for (int l = kfrom + 1; l <= kto; ++l) z(node(ntopond, l, c)) = z(node(ntopond, l - 1, c)) + thick;
}

// The mirror case: layer kto is held and the loop must descend, each layer hanging from the one
// just set above it.
void fixedthicknesslayerstop2bottom(int ntopond, int kfrom, int kto, double thick, rt::Array<double>& z) {
    for (int c = 1; c <= ntopond; ++c)
        for (int l = kto - 1; l >= kfrom; --l) z(node(ntopond, l, c)) = z(node(ntopond, l + 1, c)) - thick;
}

// Holds layers kfrom and kto and spaces those between evenly: with kfrom 1 at 0 and kto 5 at 8, f
// is 2 and layers 2 to 4 get 2, 4 and 6. The early return also keeps kto - kfrom from being zero
// in the division.
void eventhicknesslayersbottom2top(int ntopond, int kfrom, int kto, rt::Array<double>& z) {
    if (kfrom + 1 >= kto) return;
    for (int c = 1; c <= ntopond; ++c) {
        const double zb = z(node(ntopond, kfrom, c));
        const double f = (z(node(ntopond, kto, c)) - zb) / (kto - kfrom);
        for (int l = 1; l <= kto - kfrom - 1; ++l) z(node(ntopond, kfrom + l, c)) = zb + l * f;
    }
}

// The top layer is never moved; lower ones are only pushed down, and a push can carry on to the
// layers beneath. With minthick 0.5 and elevations 9.4, 9.8 and 10 from the bottom, layer 2 drops
// to 9.5 and layer 1 to 9.0.
void correctelevtop2bottom(int ntopond, int kfrom, int kto, double minthick, rt::Array<double>& z) {
    if (kfrom >= kto) return;
    for (int c = 1; c <= ntopond; ++c)
        for (int l = kto - 1; l >= kfrom; --l) {
            double& zl = z(node(ntopond, l, c));
            zl = std::min(zl, z(node(ntopond, l + 1, c)) - minthick);
        }
}

// kbot and ktop are element layers, so the upper node layer is ktop + 1. A range at the bottom is
// built upwards, one that reaches the surface is built downwards, also when it spans the whole
// mesh. A range touching neither changes nothing.
void fixedthicknesslayers(int ntopond, int nz, int kbot, int ktop, double thick, rt::Array<double>& z) {
    const int top = ktop + 1;
    if (kbot == 1 && top < nz)
        fixedthicknesslayersbottom2top(ntopond, 1, top, thick, z);
    else if (top == nz && kbot >= 1)
        fixedthicknesslayerstop2bottom(ntopond, kbot, nz, thick, z);
}

// The fixed layers go first because their outer node layer bounds the even ones. With nz 6, kbot 1
// and ktop 2, node layers 2 and 3 are set from layer 1, then 4 and 5 are spaced between 3 and 6.
void fixedandeventhicknesslayers(int ntopond, int nz, int kbot, int ktop, double thick,
                                 rt::Array<double>& z) {
    const int top = ktop + 1;
    if (kbot == 1 && top < nz) {
        fixedthicknesslayersbottom2top(ntopond, 1, top, thick, z);
        eventhicknesslayersbottom2top(ntopond, top, nz, z);
    } else if (top == nz && kbot >= 1) {
        fixedthicknesslayerstop2bottom(ntopond, kbot, nz, thick, z);
        eventhicknesslayersbottom2top(ntopond, 1, kbot, z);
    }
}

// Finds the element of surface column i whose original centroid elevation best fits zc, going
// through neighbouring pairs from the bottom. Elevations beyond either end take the end element; 0
// means no match.
int tvtoposearchcolumnz(int i, double zc, double tol) {
    using namespace vr_data;
    if (nz - 2 <= 0) return 0;
    int cand = 0;
    for (int l = 1; l <= nz - 2; ++l) {
        const int a = i + (l - 1) * ne2d;
        const int b = a + ne2d;
        const double za = elemzcorig(a);
        const double zb = elemzcorig(b);
        if (std::abs(zc - za) < tol)
            cand = a;
        else if (std::abs(zc - zb) < tol)
            cand = b;
        else if (za < zc && zc < zb)
            cand = std::abs(zc - za) < std::abs(zc - zb) ? a : b;
        else if (l == 1 && zc < za)
            cand = a;
        else if (l == nz - 2 && zc > zb)
            cand = b;
    }
    return cand;
}

// Gives each element the properties of the element map(e). Zones, porosity and storage are read
// from reference arrays that are not written here, so repeated calls do not add up the shifts.
void tvtopoupdatepmprops(const rt::Array<int>& map) {
    using namespace vr_data;
    if (iprop_ref.allocated() && iprop_ref.size() > 0) {
        update_iprop_nd = true;
        for (int e = 1; e <= ne; ++e) iprop(e) = iprop_ref(map(e));
    }
    if (k_variable) {
        // Every element reads the conductivities of the step from before any is changed.
        for (int e = 1; e <= ne; ++e) {
            kxx_ref(e) = kxx(e);
            kyy_ref(e) = kyy(e);
            kzz_ref(e) = kzz(e);
        }
        // Reading from the copies matters because map(e) can name an element this loop has already
        // overwritten.
        for (int e = 1; e <= ne; ++e) {
            kxx(e) = kxx_ref(map(e));
            kyy(e) = kyy_ref(map(e));
            kzz(e) = kzz_ref(map(e));
            if (kxterms) {
                kxy(e) = kxy_ref(map(e));
                kyz(e) = kyz_ref(map(e));
                kzx(e) = kzx_ref(map(e));
            }
        }
    }
    if (por_variable)
        for (int e = 1; e <= ne; ++e) por(e) = por_ref(map(e));
    if (stor_variable)
        for (int e = 1; e <= ne; ++e) stor(e) = stor_ref(map(e));
}

void updatezonestvtopo() {
    using namespace vr_data;
    // A quarter of the minimum layer thickness keeps the tolerance bands of elements at least that
    // far apart from overlapping.
    const double tol = 0.25 * tvtopominlyrthick;
    if (nz <= 2) {
        // One element layer: every element can only match itself.
        for (int e = 1; e <= ne; ++e) tvtopoelemmap(e) = e;
    } else {
        for (int i = 1; i <= ne2d; ++i)
            for (int j = 1; j <= nz - 1; ++j) {
                // With ne2d 100, surface element 7 in element layer 3 is element 207.
                const int e = i + (j - 1) * ne2d;
                double cx = 0.0, cy = 0.0, cz = 0.0;
                elementsearchmod::elementcentroid3d(e, cx, cy, cz);
                const int m = tvtoposearchcolumnz(i, cz, tol);
                if (m == 0)
                    fatalerror(
                        "Time varying topography zone update failed to find matching element for mesh "
                        "element " +
                        stringhelpersmod::tostring_i4(e) + ".");
                tvtopoelemmap(e) = m;
            }
    }
    tvtopoupdatepmprops(tvtopoelemmap);
}

// Moves the mesh in a fixed order: prescribed layers, layers rebuilt by thickness, the
// minimum-thickness correction, then everything that depends on the new coordinates.
void timevaryingtopography() {
    using namespace vr_data;
    // Adding the old elevation here and subtracting the new one at the end keeps the sum of hold
    // and elev: with hold -3 and a node raised from 10 to 12, the sum 7 turns into -5.
    if (!saturated)
        for (int n = 1; n <= nn; ++n) hold(n) += elev(n);
    for (int n = 1; n <= nn; ++n) z_old(n) = z(n);
    tvtopoupdatez(sim_time, z);
    if (gotvtopoevenvertlyr && gotvtopofixvertlyr)
        fixedandeventhicknesslayers(ntopond, nz, tvtopofixlyrbot, tvtopofixlyrtop, tvtopofixthick, z);
    else if (gotvtopoevenvertlyr)
        eventhicknesslayersbottom2top(ntopond, 1, nz, z);
    else if (gotvtopofixvertlyr)
        fixedthicknesslayers(ntopond, nz, tvtopofixlyrbot, tvtopofixlyrtop, tvtopofixthick, z);
    // Comes after all layer placement, so that no prescribed or rebuilt layer ends up closer than
    // the minimum to the one above.
    correctelevtop2bottom(ntopond, 1, nz, tvtopominlyrthick, z);
    coordinates_moved();
    // Elements are matched by where they lie now, so this waits for the corrected coordinates.
    if (gotvtopoupdatezone) updatezonestvtopo();
    if (yvert) {
        for (int n = 1; n <= nn; ++n) elev(n) = y(n);
    } else {
        for (int n = 1; n <= nn; ++n) {
            elev_old(n) = elev(n);
            elev(n) = z(n);
        }
    }
    if (nodal_depth.allocated()) eval_nodal_depth();
    bool moved = false;
    // Stops at the first node that differs. The volumes and boundary weights are recomputed only
    // if some elevation changed in this call.
    for (int n = 1; n <= nn && !moved; ++n) moved = z(n) != z_old(n);
    if (moved) {
        compute_nodal_volumes();
        updatebcuniformcvweights();
    }
    if (!saturated) {
        for (int n = 1; n <= nn; ++n) hold(n) -= elev(n);
        // The new solution starts from the converted heads, for the first nunk entries only.
        for (int n = 1; n <= nunk; ++n) hnew(n) = hold(n);
    }
    // In the first step the old geometry is set equal to the new, so the initial placement does
    // not appear as movement.
    if (first_timestep) {
        for (int n = 1; n <= nn; ++n) {
            z_old(n) = z(n);
            elev_old(n) = elev(n);
        }
    }
}

}  // namespace tnw
