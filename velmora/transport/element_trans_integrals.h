// Element integrals of 3-D transport: the volume, dispersion, advection (or conductance) and
// cross-conductance factors and, for prisms and tetrahedra, the reference matrices of one block,
// prism or tetrahedron. Everything written belongs to the calling element.
#pragma once

#include "velmora/flow/element_local.h"
#include "velmora/flow/prism_tet_coefficients.h"
#include "velmora/transport/transport_coefficients.h"

namespace tnw {

// The dispersion tensor of an element as the assembly formed it.
struct DispersionTensor {
    double xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
};

// Scalar factors of an element integral. In control-volume mode (and always for tetrahedra)
// fx, fy, fz hold conductance factors; fkxy, fkzx, fkyz are written only with kxterms (blocks
// and prisms: only in control-volume mode); lx, ly, lz are set for blocks and prisms.
struct TransElementFactors {
    double v = 0;
    double fdxx = 0, fdyy = 0, fdzz = 0, fdxy = 0, fdxz = 0, fdyz = 0;
    double fx = 0, fy = 0, fz = 0;
    double fkxy = 0, fkzx = 0, fkyz = 0;
    double lx = 0, ly = 0, lz = 0;
};

// The reference matrices 1..9 of one element as the assembly reads them: 8 x 8 column-major
// tables, either the model's fixed block tables or those an element integral filled.
struct TransRefView {
    struct Table {
        const double* p;
        double operator()(int i, int j) const { return p[(i - 1) + 8 * (j - 1)]; }
    };
    const double* t[9] = {};
    Table operator()(int k) const { return {t[k - 1]}; }
};

// The view of m, and of the block tables edxx .. edyz, evx .. evz (set up once per run).
TransRefView trans_ref_view(const TransRefMatrices& m);
TransRefView trans_block_ref_view();

// Index of element e's conductivities: e (plus ne in the dual-continuum pass) with k_variable,
// else the zone.
int trans_conductivity_index(int e, int zone);

// Block element e: lengths from elemdim; the caller copies the fixed block matrices.
void element_trans_block(int e, TransElementFactors& f, const DispersionTensor& d, int zone, double vx,
                         double vy, double vz);
// Prism element e with porous-medium nodes nodes(1..6): coefpr_trans fills m; the volume is the
// unsigned base area times the mean vertical edge, so node order does not change the sign.
void element_trans_prism(int e, TransElementFactors& f, const DispersionTensor& d, const IVec8& nodes,
                         int zone, double vx, double vy, double vz, TransRefMatrices& m);
// Tetrahedron e with nodes(1..4). OSC mode (tetramesh without gal_mode) fills osc and writes no
// dispersion factors or matrices; Galerkin mode fills m(1..9) from the shape-function gradients.
// The advection slots hold conductance factors in control-volume mode and in OSC mode; in
// Galerkin finite-element advection they hold the velocity times the volume.
void element_trans_tetra(int e, TransElementFactors& f, const DispersionTensor& d, const IVec8& nodes,
                         int zone, double vx, double vy, double vz, TransRefMatrices& m,
                         TetEdgeCoefficients& osc);

// OSC mode of tetrahedra: tetramesh set and gal_mode not.
bool trans_osc_mode();

}  // namespace tnw
