// Presence of the flow domains and membership of porous-medium nodes in them (domain codes 1 porous
// medium, 2 fractures, 3 dual continuum, 4 overland, 5 channels, 6 wells, 7 tiles).
#pragma once

#include <span>

#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/switches.h"

namespace tnw::vr_data {

// Node counts of the dual continuum, fractures, channels, wells and tile drains (model file).
inline int nndual = 0;
inline int nnfrac = 0;
inline int channn = 0;
inline int wellnn = 0;
inline int tilenn = 0;

// Fracture and channel domains are present (model file); wells and tiles are in switches.h.
inline bool fractures = false;
inline bool channelsexist = false;

// True when the domain of code d is part of the model; domain 1 always.
inline bool domainexists(int d) {
    switch (d) {
        case 1:
            return true;
        case 2:
            return fractures;
        case 3:
            return dual_continuum;
        case 4:
            return overland_flow;
        case 5:
            return channelsexist;
        case 6:
            return wellsexist;
        case 7:
            return tilesexist;
        default:
            return false;
    }
}

// True when porous-medium node n has a partner unknown in domain d (domain 1: always).
inline bool nodesindomain1(int d, int n) {
    if (d == 1) return true;
    if (!domainexists(d)) return false;
    switch (d) {
        case 2:
            return link_pm2frac(n) != 0;
        case 3:
            return link_pm2d(n) != 0;
        case 4:
            return link_pm2olf(n) != 0;
        case 5:
            return pmchanlink(n) != 0;
        case 6:
            return pmwelllink(n) != 0;
        case 7:
            return pmtilelink(n) != 0;
        default:
            return false;
    }
}

// True when every node of the list has a partner in domain d (an empty list in an existing domain
// counts as true).
inline bool nodesindomain2(int d, std::span<const int> nodes) {
    if (d < 1 || d > 7 || !domainexists(d)) return false;
    if (d == 1) return true;
    for (int n : nodes)
        if (!nodesindomain1(d, n)) return false;
    return true;
}

}  // namespace tnw::vr_data
