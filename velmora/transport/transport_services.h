// The routines the species solution calls from the element, line, exchange, boundary and balance
// code of transport: the headers of those that exist, and the argument lists of those still to
// come (their placeholders are in transport_services_pending.cpp).
#pragma once

#include "velmora/flow/element_local.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/transport/assembly_element_trans.h"
#include "velmora/transport/bateman_bc.h"
#include "velmora/transport/initial_redox_capacity.h"
#include "velmora/transport/maptnw.h"
#include "velmora/transport/setbc_trans.h"
#include "velmora/transport/temperatureprofile1dmod.h"
#include "velmora/transport/transport_bc_terms.h"
#include "velmora/transport/transport_bc_values.h"
#include "velmora/transport/transport_postprocessing.h"

namespace tnw {

// Transport terms of one 2-D element e (n = 3 or 4 nodes) on pass vr_data::processing_2d.
void assembly_element_2d_trans(int s, int e, int n, const IVec8& node, const IVec8& unk, Mat8& em, Vec8& b,
                               Vec8& q, vr_data::transportelemparams& w);
// Line elements of vr_data::processing_1d (5 channels, 6 wells, 7 tiles).
void global_assembly_1d_trans(int s);
// Exchange between domains and the surface energy balance of heat.
void assembly_solute_exchange_frac(int s);
void assembly_solute_exchange(int s);
void assembly_solute_exchange_dual(int s);
void assembly_atmosphere(int s);
// Balance of one species of an accepted step (or of a dissolving species' first pass).
void mass_balance_transport(int s);

}  // namespace tnw
