// The transport boundary-condition records: nodal mass flux (34), specified heat flux (35), nodal
// mass flux from concentration (38) and uniform mass removal by depth (41).
#pragma once

namespace tnw {

// Adds the source terms of every active transport record to the right-hand side of species isp.
void setbc_trans(int isp);
void setbc_nodalmassflux(int isp, int b, int panel);
void setbc_specifiedheatflux(int isp, int b, int panel);
void setbc_nodalmassfluxconc(int isp, int b, int panel);
void setbc_uniformmassremoval(int isp, int b, int panel);

// Dissolved and sorbed removal rates (both <= 0) of node n for a removal depth d.
void uniformmassremovalflux(int isp, int option, int n, double d, double& dissolved, double& sorbed);
// Porous-medium volume fraction phi, water content theta and retardation factor R of element e.
double uniformmassremovalelemparams(int isp, int e, double& phi, double& theta, double& R);
// The sorbed mass rho_b s S(c) v of a layer of volume v at concentration c in element e, s the
// old state's Kd scale factor: what the balance books as the layer's sorbed mass.
double uniformmassremovalsorbedmass(int isp, int e, double v, double c);
// Volume times concentration of the removal layer of element e at its top node n, by estimator.
double uniformmassremovalnodalconc(int isp, int n, int e, double d);
double uniformmassremovalavgelemconc(int isp, int n, int e, double d);
double uniformmassremovalcentroidconc(int isp, int n, int e, double d);
// The removal volume of element e attributed to one of its top nodes.
double uniformmassremovalvolume(int e, double d);
// Has no effect; kept for the callers of the record format.
void bc2_flowbcformat();

}  // namespace tnw
