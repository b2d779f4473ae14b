// Transport of one species along the line domains (wells, tile drains, channels): storage,
// upstream advection and dispersion of each two-node element, and the exchange of each line node
// with its porous-medium node and, for channels, with its overland node. Runs on one thread.
#pragma once

namespace tnw {

// Assembles (or, in the balance pass, books) every element of the line domain in
// vr_data::processing_1d (5 channels, 6 wells, 7 tiles) for species s; adds its wall time to
// vr_data::wctime_assembly. Assembly pass: into r and gb. Balance pass: the exchange records of the
// line unknowns, the domain's mass total and the residuals of first-type unknowns into gb.
void global_assembly_1d_trans(int s);

// Element e of species s. Arguments in order: species; element; out the porous-medium nodes and the
// line unknowns of its two ends; out the element matrix em[i][j] (coefficient of node j's
// concentration in node i's equation, the 2 x 2 corner used) and right-hand side b; out the new
// concentrations c; in the porous-medium coupling flag; out the porous-medium unknowns p, exchange
// fluxes q (positive into the line node), dispersive exchange coefficients d and porous-medium
// concentrations cp; in the overland coupling flag; out the same four for the overland partner.
// In the balance pass it adds the element mass to vr_data::mtwell, mtdrain or mtchan; on the first
// step of an assembly pass the initial mass to mitwell, mitile or mitchan of the species.
void assembly_element_1d_trans(int s, int e, int (&nodes)[2], int (&unknowns)[2], double (&em)[8][8],
                               double (&b)[8], double (&c)[2], bool couple_pm, int (&p)[2], double (&q)[2],
                               double (&d)[2], double (&cp)[2], bool couple_olf, int (&o)[2], double (&qo)[2],
                               double (&dolf)[2], double (&cw)[2]);

// Upstream advection along element e: the flow G from node 1 to node 2 of the capacity C times the
// upstream conductance A F K / L times the head drop (reversed while reverse is set), time-weighted
// by vr_data::twc, added to em and b with the old concentrations co. offset and nodes, unknowns
// are passed through for the caller's bookkeeping; up[0][1] is the upstream node (1 or 2).
void assembly_advection_1d_trans(int e, long long offset, int zone, const int* nodes, const int* unknowns,
                                 const double* a, const double* f, const double* k, double length,
                                 const int (&up)[8][8], const double* h, const double* co, double capacity,
                                 bool reverse, double (&em)[8][8], double (&b)[8]);

}  // namespace tnw
