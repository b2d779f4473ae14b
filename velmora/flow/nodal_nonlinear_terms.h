// Saturations and relative permeabilities of the nodes of one 3-D element (porous medium or dual
// continuum) at the old time, the current iterate and the Newton-perturbed iterate.
#pragma once

#include <cstdint>

#include "velmora/flow/element_local.h"

namespace tnw {

// For local nodes 1..n of an element of material zone `zone` with global node numbers `nodes`:
// so, s, kr from hold and h; sp, krp from hp (only outside balance mode). Under freezing the ice
// saturations ice and iceo are returned and removed from the liquid saturations; otherwise they
// are left alone. Pseudo-soils use the bounded form (never below pseudo_soil_min_sat). Nothing
// shared is written: the dual-continuum ice of the freezing case is returned in ice for the
// caller to store.
void compute_nlterms(const Vec8& h, Vec8& so, Vec8& s, Vec8& kr, int zone, int n, const IVec8& nodes,
                     const Vec8& hold, const Vec8& hp, Vec8& sp, Vec8& krp, Vec8& ice, Vec8& iceo);

// The terms of one unknown without freezing: what compute_nlterms gives a local node whose heads are
// the unknown's hnew, hold and hnew + epsilon.
struct UnknownTerms {
    double so = 1.0, s = 1.0, kr = 1.0, sp = 1.0, krp = 1.0;
};

// Terms of the unknowns of a 3-D pass evaluated once per unknown before its element loop, each for
// one zone (zone(u), 0 for none). Only valid where compute_nlterms takes the unknown's heads as they
// stand: an unsaturated run without primary-variable switching, quasi-steady groundwater or freezing.
// A table of a balance pass (vr_data::do_mass_balance: no perturbed terms are read) may keep
// instead, with the zone in one piece, only the three terms such a pass reads (32 bytes an unknown).
struct alignas(32) BalanceTerms {
    double so = 1.0, s = 1.0, kr = 1.0;
    int zone = 0;
    std::uint32_t mark = 0;  // the filling pass's own (the elements do not read it)
};
struct UnknownTermsTable {
    const int* zone = nullptr;
    const UnknownTerms* terms = nullptr;
    const BalanceTerms* balance = nullptr;  // when set, zone and terms are not read
};

// The table of the 3-D pass under way, set by global_assembly_3d around its element loop (read-only
// while the elements run); null outside it.
inline const UnknownTermsTable* unknown_terms_table = nullptr;

// Whether a zone's law is one that compute_nlterms evaluates (the others leave the terms at 1).
bool has_nlterms(int zone);

// The terms of one unknown u for zone `zone` (has_nlterms), at hnew(u), hold(u), hnew(u) + epsilon.
void unknown_nlterms(int zone, int u, UnknownTerms& t);

// compute_nlterms for the local nodes of an element with unknowns unk, taking the table's values for
// every unknown held there for the element's zone and computing the others.
void compute_nlterms_from_table(const UnknownTermsTable& table, const Vec8& h, Vec8& so, Vec8& s, Vec8& kr,
                                int zone, int n, const IVec8& nodes, const IVec8& unk, const Vec8& hold,
                                const Vec8& hp, Vec8& sp, Vec8& krp, Vec8& ice, Vec8& iceo);

}  // namespace tnw
