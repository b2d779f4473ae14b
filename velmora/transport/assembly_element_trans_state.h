// Working state of one call of the 3-D transport element, shared by its steps: the main steps,
// the heat and quartz terms, the exchange and local unknowns, and the balance items.
#pragma once

#include <array>

#include "velmora/flow/element_local.h"
#include "velmora/flow/prism_tet_coefficients.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/transport/element_trans_integrals.h"
#include "velmora/transport/transport_coefficients.h"

namespace tnw {

struct TransElementState {
    int isp = 0, iel = 0, n = 0, e = 0, pass = 1, zone = 0, soff = 0;
    int itort = 0, ksorb = 0, kdecay = 0;
    bool heat = false, silica = false;
    IVec8 u, node, udual;
    Vec8 c, co;
    double cbar = 0, cobar = 0;
    double vx = 0, vy = 0, vz = 0, s = 0, so = 0;
    double phi = 0, theta = 0, thetao = 0, rhob = 0;
    double phiim = 0, alpha = 0;
    double ks = 1, kso = 1, kd = 0, kdo = 0, r = 1, ro = 1;
    // The retardation of the decaying mass, new and old: theta c + rho_b s S(c) over theta c, the
    // isotherm's secant in place of its slope; r and ro themselves under a linear isotherm.
    double rd = 1, rdo = 1;
    double dsx = 0, dsy = 0, dsz = 0;
    DispersionTensor d;
    double temp = 0;
    double v = 0, vn = 0, lambda = 0, sc = 0, sco = 0, l = 0, lo = 0, evap = 0;
    // Heat: fluid conductivity and heat capacity, solid conductivity, water density, bulk
    // conductivity and bulk heat capacity.
    double kl = 0, cl = 0, ksol = 0, rhow = 0, kb = 0, rhocb = 0;
    // Quartz means of the new and old state and the rate terms.
    double qa = 0, qk = 0, qg = 0, qs = 0, qx = 0, qao = 0, qko = 0, qgo = 0, qso = 0, qxo = 0, q = 0, qo = 0;
    double g0 = 0, kappa = -1, gsrc = 0;
    Vec8 f1, k1;
    TransElementFactors f;
    // The reference matrices and, in OSC mode, the edge coefficients of the element integral.
    TransRefView m;
    const TetEdgeCoefficients* osc = nullptr;
    // Dispersion conductances and unweighted advection terms of the pairs, kept only for the
    // entering-volume sums.
    Mat8* w = nullptr;
    Mat8* apair = nullptr;
    std::array<double, 35> acc{};
};

// Decay constant of the element's species (or parent) isp at saturation s and temperature t:
// the zone indexes the laws, the decay index the first-order constants.
double trans_element_decay(const TransElementState& st, int isp);

// Heat properties (bulk conductivity, water density, heat capacities) replacing the tensor by its
// thermal form; the quartz means of the element.
void trans_element_heat(TransElementState& st);
void trans_element_quartz_means(TransElementState& st);

// Exchange with the dual continuum (pass 1 with a dual zone).
void trans_element_dual_exchange(TransElementState& st, double fv, Mat8x2& x, Mat8x2& xa, Vec8& xd);
// Immobile zone, colloid solid phase, isotope pool and redox capacity, in this order.
void trans_element_local_unknowns(TransElementState& st, double fv, Mat8& a, Vec8& b);

// Initial masses (first step, assembly pass) and balance items (balance pass).
void trans_element_initial_masses(TransElementState& st, double fv);
void trans_element_balance_items(TransElementState& st, double fv);
// The entering-volume sums of the selected volumes.
void trans_element_flux_volumes(const TransElementState& st, double fv);
// Zero-order source at local node i in pass 1 for a solute without exponential heat source.
double trans_element_zero_source(const TransElementState& st, int i);
// Zero-order source is shared with saturation (pass 1, solute, no exponential source).
bool trans_element_zero_source_by_saturation(const TransElementState& st);

}  // namespace tnw
