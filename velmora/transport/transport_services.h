// The routines the species solution calls from the element, line, exchange, boundary and balance
// code of transport, gathered in one include.
#pragma once

#include "velmora/flow/element_local.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/transport/assembly_atmosphere.h"
#include "velmora/transport/assembly_element_2d_trans.h"
#include "velmora/transport/assembly_element_trans.h"
#include "velmora/transport/bateman_bc.h"
#include "velmora/transport/global_assembly_1d_trans.h"
#include "velmora/transport/initial_redox_capacity.h"
#include "velmora/transport/maptnw.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/transport/setbc_trans.h"
#include "velmora/transport/solute_exchange.h"
#include "velmora/transport/temperatureprofile1dmod.h"
#include "velmora/transport/transport_bc_terms.h"
#include "velmora/transport/transport_bc_values.h"
#include "velmora/transport/transport_postprocessing.h"
