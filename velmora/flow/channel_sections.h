// Cross-section geometry of the channel and tile-drain domains as functions of the water depth
// above the section bottom: flow area and its derivative, top width of a channel or of a circular
// pipe, and the depth-dependent conveyance terms of a two-node channel element.
//
// Pure functions of the channel zone tables of the model state; safe on any thread.
#pragma once

namespace tnw {

// Flow area of channel element e at depth d (its zone from chanzonenum). Kinds: 1 rectangle,
// 2 trapezoid, 3 circle (round bottom, vertical walls above the centre), 4 table. No lower bound
// is applied to d; other kinds give 0.
double chanflowarea(int e, double d);
// d(flow area)/d(depth) of channel element e; the table kind takes a forward difference over
// vr_data::epsilon. Other kinds give 0.
double chanflowareaderiv(int e, double d);
// Top (free-surface) width of channel zone z at depth max(min_depth, d).
double chan_top_width(int z, double d);
// Chord of a circle of radius r at height min(r, max(min_depth, d)): depths at or above the centre
// give the full diameter. The zone is not used.
double tile_top_width(int zone, double d, double r);

// Conveyance terms of a channel element at node depths d, second depths d2 and node elevations z
// (two entries each): the fullness factors of d2 and of d, the conveyance cube (r W)^3 with W the
// zone's reference width, and the upstream node (1 when d(1) + z(1) > d(2) + z(2), else 2).
void compute_nlterms_channel(const double* d, const double* d2, const double* z, double* fullness_d2,
                             double* fullness_d, double* conveyance, int& upstream, int zone);

}  // namespace tnw
