// The routines the species solution calls from the element, line, exchange, boundary and balance
// code of transport: declared once here with their argument lists for the assembly and the solve.
#pragma once

#include <array>

#include "velmora/flow/element_local.h"

namespace tnw {

// Per-element work record of transport, values 1..35 (the assembly reads 17..35).
struct TransportElemParams {
    double v[35] = {};
    double& operator()(int i) { return v[i - 1]; }
    const double& operator()(int i) const { return v[i - 1]; }
};
using Vec3 = std::array<double, 3>;

// Transport terms of one 3-D element j (n nodes) for species s on pass vr_data::processing_3d:
// matrix em, right-hand side b, Peclet and Courant numbers, limiter correction q, the element e
// whose properties apply, exchange coefficients T, A, D with the partners, volume fraction f.
void assembly_element_trans(int s, int j, int n, const IVec8& unk, Mat8& em, Vec8& b, double& unused, Vec3& pec,
                            Vec3& cour, Vec8& q, int e, const IVec8& node, const IVec8& partner, Mat8x2& T,
                            Mat8x2& A, Vec8& D, double f, TransportElemParams& w);
// Transport terms of one 2-D element e (n = 3 or 4 nodes) on pass vr_data::processing_2d.
void assembly_element_2d_trans(int s, int e, int n, const IVec8& node, const IVec8& unk, Mat8& em, Vec8& b,
                               Vec8& q, TransportElemParams& w);
// Line elements of vr_data::processing_1d (5 channels, 6 wells, 7 tiles).
void global_assembly_1d_trans(int s);
// Exchange between domains and the surface energy balance of heat.
void assembly_solute_exchange_frac(int s);
void assembly_solute_exchange(int s);
void assembly_solute_exchange_dual(int s);
void assembly_atmosphere(int s);
// Boundary values of the current time and their terms.
void set_concentrations_transport_bc(int s);
void bateman_bc();
void allocate_and_read_maptnw();
void get_conc_tnw(int zone, int count);
void set_transport_bc3(int s);
void set_transport_bc3frac(int s);
void set_transport_bc2(int s);
void flowbc_contribution_to_transport(int s);
void setbc_trans(int s);
// After the species of a step: limits, reaction rates and the stop on a concentration that is
// not a number.
void transport_postprocessing();
// Coefficient set-up: initial redox capacity; 1-D temperature profiles at time t.
void compute_initial_nodal_redox_capacity();
void makesolutetempprofile1d(double t);
// Balance of one species of an accepted step (or of a dissolving species' first pass).
void mass_balance_transport(int s);

}  // namespace tnw
