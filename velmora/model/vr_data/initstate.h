// Arrays and switches of the initial state built once before the first step: the activity summary,
// the edge tables of the block element, the working arrays of the line and surface domains, the output
// counters, the zone heat capacities, the link records of the outlet conditions and the arrays the
// assemblies and balances fill later.
#pragma once

#include <cstdint>

#include "rt/array.h"

namespace tnw::vr_data {

// No unknown 1..nunk is inactive (initialize_arrays; assemblies, balances).
inline bool all_activenodes = true;

// ---- edge tables of the block element (initialize_arrays; transport assembly) ----
// Partner nodes of each local node of the block element for the xy, xz and yz cross terms (8, 3).
extern rt::Array2<int> iconxy;
extern rt::Array2<int> iconxz;
extern rt::Array2<int> iconyz;

// ---- working arrays of the line domains, by global unknown (initialize_arrays; 1-D assembly) ----
// Nodal length, leakage to the subsurface and fluid mass of the well nodes.
extern rt::Array<double> wellnodelength;
extern rt::Array<double> wellnodeleakage;
extern rt::Array<double> wellfluidmass;
// Advective and dispersive solute exchange of the well nodes (unknown, species).
extern rt::Array2<double> welladvtrans;
extern rt::Array2<double> welldisptrans;
// The same for the tile drains.
extern rt::Array<double> tilenodelength;
extern rt::Array<double> tilenodeleakage;
extern rt::Array<double> tilefluidmass;
extern rt::Array2<double> tileadvtrans;
extern rt::Array2<double> tiledisptrans;
// The same for the channels, with their fluid exchange with the porous medium and overland flow.
extern rt::Array<double> channodelength;
extern rt::Array<double> channodeleakage;
extern rt::Array<double> chanfluidmass;
extern rt::Array<double> pm2chanexchflux;
extern rt::Array<double> olf2chanexchflux;
extern rt::Array2<double> chanadvtrans;
extern rt::Array2<double> chandisptrans;
// Solute exchange of the channel nodes with the overland domain (unknown, species).
extern rt::Array2<double> chanolfadvtrans;
extern rt::Array2<double> chanolfdisptrans;
// Water volume of each 3-D element and of each overland element (flow balance).
extern rt::Array<double> vwaterpmelem;
extern rt::Array<double> vwaterolfelem;
// Overland flow rate per overland node, sized for either coupling scheme (flow balance).
extern rt::Array<double> flowrateolf;

// ---- output counters of the numbered result files (result output); each is named in the list of
// velmora/output/outputvariable_list.cpp, which sets them all at the start of a run ----
inline int iphead = 0;
inline int ipheadd = 0;
inline int ipheado = 0;
inline int ipheadf = 0;
inline int ipheadw = 0;
inline int ipheadc = 0;
inline int ipheadt = 0;
inline int ipphead = 0;
inline int ippheadd = 0;
inline int ippheadf = 0;
inline int ippheadw = 0;
inline int ippheadt = 0;
inline int ipdeptho = 0;
inline int ipdepthc = 0;
inline int ipmaxdeptho = 0;
inline int ipmaxdepthc = 0;
inline int ipdepth2gwt = 0;
inline int ipz = 0;
inline int ipexcheo = 0;
inline int ipexchef = 0;
inline int ipexchew = 0;
inline int ipexchet = 0;
inline int ipexchec = 0;
inline int ipovel = 0;
inline int ipsat = 0;
inline int ipsatd = 0;
inline int ipsatf = 0;
inline int ipvwc = 0;
inline int ipvwcd = 0;
inline int ippor = 0;
inline int ipreac = 0;
inline int ipcond = 0;
inline int ipdens = 0;
inline int ipchangep = 0;
inline int ipchangek = 0;
inline int ipchangeap = 0;
inline int ipperm = 0;
inline int ipvel = 0;
inline int ipveld = 0;
inline int ipfvel = 0;
inline int ipdarcy = 0;
inline int ipdarcyd = 0;
inline int wellvelext = 0;
inline int tilevelext = 0;
inline int chanvelext = 0;
inline int iptvk = 0;
inline int iptvpor = 0;
inline int iptvstor = 0;
inline int ipzonepm = 0;
inline int ipfrictiono = 0;
inline int ipnewt = 0;
inline int ipnewtcum = 0;
inline int iptopo = 0;
inline int ipet = 0;
inline int ipkrw_elem = 0;
inline int ipsw_elem = 0;
// Index of the rain and snowmelt field files
inline int iprainsnow = 0;
inline int ipcompaction = 0;
inline int ipicesat = 0;
inline int iptemppm = 0;
inline int iphmc = 0;
inline int ipwage = 0;
inline int ipflowolf = 0;
inline int ipwall = 0;
inline int ipwallk = 0;
inline int ipvwaterpm = 0;
inline int ipvwaterolf = 0;
inline int iptrav = 0;
inline int ipinflcoeffpm = 0;
inline int ipbccsv = 0;

// ---- heat ----
// Heat transport takes an element's bulk heat capacity from its zone's rhoc_b (initialize_arrays).
inline bool constant_rhoc_b = true;
// Bulk volumetric heat capacity per porous-medium zone (nzones_prop; initialize_arrays).
extern rt::Array<double> rhoc_b;

// ---- density coupling ----
// True until the first unconverged Picard iteration of the run (density loop, transport driver).
inline bool first_iteration = true;

// ---- transport ----
// Uniform random numbers of the concentration noise, one per unknown (allocated at set-up; book_keep).
extern rt::Array<double> my_random_noise_number;
// Solute mass of the transport boundary conditions (nunk, nspeciesmob; transport balance).
extern rt::Array2<double> transbcflux;

// One link of a "Flux nodal from outlet" condition: the outlet's unknown, the condition's own
// unknown and the outlet flux passed on (24 bytes, as stored).
struct bdlinkrecord {
    std::int32_t outlet_nunk = 0;
    std::int32_t inflow_nunk = 0;
    double link_flux = 0.0;
    double link_flux_neg = 0.0;
};
static_assert(sizeof(bdlinkrecord) == 24);
// One record per "Flux nodal from outlet" condition, in condition order (initialize_arrays;
// update_bdlink_flux).
extern rt::Array<bdlinkrecord> bdlink;
// Solute mass passed in and out through the links, per condition (nbc; transport balance).
extern rt::Array<double> bc_m_cfbdlink_in;
extern rt::Array<double> bc_m_cfbdlink_out;

}  // namespace tnw::vr_data
