// Outflow of surface water at the edge of the surface domains: "Critical depth" (type 20) and
// "Zero-depth gradient" (type 21) on overland segments, "Channel critical depth" (type 23) at
// nodes of the channel, well, tile and overland domains.
#pragma once

#include "velmora/bc/bcrows.h"

namespace tnw {

void setbc_criticaldepth(int ibc);
void setbc_zerodepthgradient(int ibc);
void setbc_criticaldepthchan(int ibc);
void fbalbc_criticaldepth(int ibc, double& outflow);
void fbalbc_zerodepthgradient(int ibc, double& outflow);
void fbalbc_criticaldepthchan(int ibc, int panel, double& outflow);
// The outflow of every segment node of a "Critical depth" ("Zero-depth gradient") condition whose
// water stands above the rill storage, a node shared by two segments once per segment.
void criticaldepthwalk(int ibc, const bcrows::FluxSink& node);
void zerodepthgradientwalk(int ibc, const bcrows::FluxSink& node);
// Critical-depth outflow (0 or negative) at node `node`, unknown u, of the 1-D or overland domain
// `domain`, with the properties of the node's first element in that domain; with `incision` the
// depth tested against the rill storage is capped at a channel zone's incision depth. When dq is
// given it receives the forward-difference derivative with respect to the depth (same width).
// Used by the application and the balance of "Channel critical depth" conditions and for the
// outlets of "Flux nodal from outlet" conditions.
double criticaldepthchanflux(int domain, int node, int u, bool incision, double* dq = nullptr);

}  // namespace tnw
