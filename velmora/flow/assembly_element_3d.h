// Flow equations of one 3-D element (block, prism or tetrahedron) of the porous medium
// (vr_data::processing_3d 1) or the dual continuum (3) for one nonlinear iteration: conductance
// matrix, right-hand side and storage diagonal (Newton Jacobian and negative residual in
// unsaturated runs outside balance mode), dual-continuum and cut-off-wall exchange terms and the
// balance quantities. Runs on the assembly threads: all working storage is per call.
#pragma once

#include <cstdint>

#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/element_local.h"
#include "velmora/model/vr_data/switches.h"

namespace tnw {

// Working state of one element call, shared by its steps and the Newton terms. A pass keeps one
// per thread for all its elements (of one kind): every call sets what it reads, and the blocks'
// unit tables are copied once.
struct Element3dState {
    int iel = 0, parent = 0, n = 0, pass = 1, zone = 0, zd = 0;
    bool tet = false;      // 4-node element (native or from the split)
    bool osc = false;      // native tetrahedral mesh outside gal_mode: edge-coefficient tables
    bool general = false;  // pair coefficients by the general form
    bool relk = false;     // relative permeability leaves the vertical term alone (zone flag)
    bool dual = false;     // porous-medium pass of an element with a dual zone
    bool compaction = false;
    bool unit_tables = false;     // xx .. yz hold the block's unit tables
    bool coupling_known = false;  // dense_coupling is set
    bool dense_coupling = false;  // every node couples with all n nodes in order (jloop(i, k) = k)
    bool storage_plain = false;   // storage terms without compaction or density terms
    bool storage_unsat = false;   // storage terms with the saturation change
    IVec8 unk, nodes, dualunk;
    Vec8 h, hold, zt, hp, s, so, kr, sp, krp, w, kri, ice, iceo, sf, of, v, c;
    Local8<bool> elastic;
    Mat8 xx, yy, zz, xy, xz, yz;
    // Plain-form geometric sums of the coupled pairs (entries (i - 1) + 8 (j - 1) and (j - 1) +
    // 8 (i - 1)), written by the conductances for the Newton columns; left uninitialised, as only
    // those pairs are read (and the diagonal where every node couples with all 8: zeroed, or in
    // the brick form the diagonal's own sum, read and dropped).
    double pairg[64];
    // The conductances of the pairs of a brick in the plain upstream form (the diagonal 0), all 64,
    // written with the pair sums by the brick form of the conductances for the Newton columns,
    // which then set brick_form.
    double pairp[64];
    bool brick_form = false;
    // Set by the element call when the Newton form follows the conductances (it writes every entry
    // of A): the brick form then leaves A as it is and keeps in cond_t its product with the total
    // heads, the conductances' part of the unperturbed residual, and sets cond_t_known.
    bool newton_follows = false;
    bool cond_t_known = false;
    double cond_t[8];
    // Bit (i - 1) + 8 (j - 1) set: the pair couples positively and takes the lesser relative
    // permeability of its nodes, written by the conductances for the Newton columns.
    std::uint64_t positive_pairs = 0;
    double kxx = 0, kyy = 0, kzz = 0, kxy = 0, kyz = 0, kzx = 0;
    double cx = 0, cy = 0, cz = 0, cxy = 0, czx = 0, cyz = 0;
    double vol = 0, vdt = 0, ai = 0, ss = 0, rho_e = 0, r = 1, pv = 0, f = 0, height = 0;
    double dx = 0, dy = 0, dz = 0, area = 0, cbar = 0;
    float por = 0.0f;
};

// The 16 arguments: element index of the pass (a tetrahedron number when the mesh is split);
// unknowns; A; b; nodal storage rate; nodal water volume; time-volume factor vdt; storage
// diagonal D; dual exchange conductance and flux; dual unknowns; dual flux derivatives (by the
// porous-medium head, by the dual head); porous-medium nodes; wall conductance, flux and flux
// derivatives (by the wall head, by the head of the duplicated node).
void assembly_element_3d(int iel, const IVec8& unk, Mat8& a, Vec8& b, Vec8& storage, Vec8& volume,
                         double& vdt, Vec8& diag, Vec8& dualc, Vec8& dualq, const IVec8& dualunk,
                         Mat8x2& dualdq, const IVec8& nodes, Vec8& wallc, Vec8& wallq, Mat8x2& walldq);
// The same in the working state e that the caller keeps across the elements of one pass.
void assembly_element_3d_kept(Element3dState& e, int iel, const IVec8& unk, Mat8& a, Vec8& b, Vec8& storage,
                              Vec8& volume, double& vdt, Vec8& diag, Vec8& dualc, Vec8& dualq,
                              const IVec8& dualunk, Mat8x2& dualdq, const IVec8& nodes, Vec8& wallc,
                              Vec8& wallq, Mat8x2& walldq);

// The element up to its conductance form (before the Newton step and the gravity, loading,
// stress and ice terms): fills e, A, b, D and the balance and exchange outputs. Returns false
// when a balance call needs no element system (A and b stay cleared).
bool element_3d_conductance_form(Element3dState& e, int iel, const IVec8& unk, const IVec8& dualunk,
                                 const IVec8& nodes, Mat8& a, Vec8& b, Vec8& storage, Vec8& volume,
                                 Vec8& diag, Vec8& dualc, Vec8& dualq, Vec8& wallc, Vec8& wallq,
                                 Mat8x2& walldq);

// Pair coefficient of local nodes i < j with pair relative permeability m, by the element's form.
double element_3d_pair_general(const Element3dState& e, int i, int j, double m);
// Geometric sum of the plain form of pair i < j.
inline double element_3d_pair_sum(const Element3dState& e, int i, int j) {
    return e.cx * e.xx(i, j) + e.cy * e.yy(i, j) + e.cz * e.zz(i, j);
}
// Storage diagonal d and head-independent right-hand side part bs of local node i at storage
// weight w and saturation s: the node's storage residual is d h - bs.
void element_3d_storage_terms(const Element3dState& e, int i, double w, double s, double& d, double& bs);
// The same, the plain terms inline (the element's flags say which apply).
inline void element_3d_storage(const Element3dState& e, int i, double w, double s, double& d, double& bs) {
    if (!e.storage_plain) {
        element_3d_storage_terms(e, i, w, s, d, bs);
        return;
    }
    d = w * e.vdt * e.ss;
    bs = d * e.hold(i);
    if (e.storage_unsat) bs -= (s - e.so(i)) * e.ai;
}
// The plain terms of element_3d_storage of the 8 nodes at storage weights w and saturations s, in
// lanes of W nodes: the diagonals d and the head-independent parts bs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // the four-lane form runs only inside functions built for it
template <int W>
[[gnu::always_inline]] inline void element_3d_storage_lanes(const Element3dState& e, const double* w,
                                                            const double* s, double* d, double* bs) {
    const Lanes<W> vdt = splat<W>(e.vdt), ss = splat<W>(e.ss), ai = splat<W>(e.ai);
    const bool unsat = e.storage_unsat;
    for (int q = 0; q < 8; q += W) {
        const Lanes<W> dq = load<W>(w + q) * vdt * ss;
        Lanes<W> bq = dq * load<W>(e.hold.v + q);
        if (unsat) bq -= (load<W>(s + q) - load<W>(e.so.v + q)) * ai;
        store<W>(d + q, dq);
        store<W>(bs + q, bq);
    }
}
#pragma GCC diagnostic pop

}  // namespace tnw
