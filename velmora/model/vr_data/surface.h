// Overland flow and channel domains of section 3 of the general model file.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/tables/timevaluetable.h"
#include "tnwcommon/tables/timevaryingmask.h"

namespace tnw::vr_data {

// One friction override entry: the listed overland elements take the table's value over time.
struct TimeVaryingFriction {
    int nelem = 0;
    rt::Array<int> elements;
    timevaluetablemod::TimeValueTable table;
};

// No downward exchange from an overland node at or below min_depth (model file)
inline bool useminolfdepthdownwardexch = false;
// Minimum water depth of the surface, channel and tile flow terms and the exchange (model file)
inline double min_depth = 0.0;
// dh/ds cut-off read with min_depth; stored only, nothing reads it (model file)
inline double dhds_cutoff = 0.0;
// Upper limit of the flow depth in the overland terms (model file)
inline double max_flow_depth = 0.0;
// Lower bound of the water-surface slope in the friction terms (model file)
inline double min_elem_eslope = 0.0;
// Porous-medium node below each overland node (overland node file)
extern rt::Array<int> link_olf2pm;
// Overland node count when the nodes share porous-medium unknowns (model reader)
inline int nnolf_shared = 0;
// First unknown of the surface wall arrays' range, nn + nndual + 1 (model reader)
inline int wallnodestart = 0;
// Last unknown of the surface wall arrays' range, nn + nndual + nnolf as read (model reader)
inline int wallnodeend = 0;
// Number of surface wall duplicate nodes (overland node file)
inline int nnwall = 0;
// Highest surface wall element index (overland node file)
inline int wallelemidmax = 0;
// Overland unknown that each surface wall duplicate node duplicates (overland node file)
extern rt::Array<int> link_wall2olf;
// Nodes per overland element (overland element file)
inline int olfnln = 0;
// Overland zone of each overland element (overland element file)
extern rt::Array<int> iolf_id_elem;
// Lowest overland element above each 3-D element; 0 none (model reader)
extern rt::Array<int> ipm_olf_elem_map;
// The surface-subsurface solute exchange is advective only (model file)
inline bool olf_adv_exchange_only = false;
// Rain-and-snowmelt input is present (model file)
inline bool rain_and_snowmelt = false;
// Initial snow depth is given per overland element (model file)
inline bool initsnowdepthvariable = false;
// Switch named for a nodal mass-flux condition; stored only, nothing reads it (model file)
inline bool nodalmassflux_bc = false;
// Switch named for a specified heat-flux condition; stored only, nothing reads it (model file)
inline bool specifiedheatflux_bc = false;
// Number of overland zones (model file)
inline int nzones_oprop = 0;
// Row capacity of the time-varying Manning tables (model file)
inline int ntime_manning_max = 0;
// Zone takes its Manning friction from a table over time (model file)
extern rt::Array<std::uint8_t> is_manning_t;
// The zone's Manning table is interpolated linearly in time (model file)
extern rt::Array<std::uint8_t> interp_manning_t;
// Rows of each zone's Manning table (model file)
extern rt::Array<int> ntime_manning;
// Time of each row of the Manning tables, (zone, row) (model file)
extern rt::Array2<double> ton_manning_t;
// Manning value of each row of the Manning tables, (zone, row) (model file)
extern rt::Array2<double> manning_t;
// Current x and y friction of each overland element (per-step update)
extern rt::Array2<double> xyfrictionsave;
// Friction in x by overland zone, when the zone has no Manning table (model file)
extern rt::Array<double> xfrictn;
// Friction in y by overland zone, when the zone has no Manning table (model file)
extern rt::Array<double> yfrictn;
// Obstruction storage height by overland zone (model file)
extern rt::Array<double> obstsh;
// Coupling length of the overland dual-node exchange by zone, with olf_scheme 1 (model file)
extern rt::Array<double> olf_couple_length;
// Dispersivity of the overland dual-node solute exchange by zone (model file)
extern rt::Array<double> olf_couple_dispersivity;
// Coupling length of the overland dual-node heat exchange by zone; read, nothing else uses it
// (model file, section 8)
extern rt::Array<double> heat_couple_length;
// Albedo of dry ground by overland zone (model file, section 8)
extern rt::Array<double> albedo_dry;
// Albedo of saturated ground, taken from a soil moisture of 0.2 up, by overland zone (model file,
// section 8)
extern rt::Array<double> albedo_sat;
// Interpolation switch of the friction scale tables; last zone wins (model file)
inline bool timefrictionscaleinterp = false;
// Friction scale factor over time by overland zone (model file)
extern rt::Array<timevaluetablemod::TimeValueTable> timefrictionscale;
// Number of friction override entries (model file)
inline int total_tvfriction = 0;
// Friction override entries (model file)
extern rt::Array<TimeVaryingFriction> tvfriction;
// Snow density by overland zone (model file)
extern rt::Array<double> snowdensity;
// Snow-melting constant by overland zone (model file)
extern rt::Array<double> snowmeltingconst;
// Sublimation constant by overland zone (model file)
extern rt::Array<double> sublimationconst;
// Temperature by overland zone at and above which snow melts, below which it sublimates (model file)
extern rt::Array<double> thresholdtemp;
// Initial snow depth per overland element or zone (model file)
extern rt::Array<double> initialsnowdepth;
// Rill storage is given per surface element (model file)
inline bool rillstoragebyelement = false;
// Rill storage height per surface element or zone (model file)
extern rt::Array<double> rillsh;
// Overland element is inactive (model file)
extern rt::Array<std::uint8_t> inactive_olfe;
// Impervious-surface mask (model file)
extern timevaryingmaskmod::TimeVaryingMask impsurfmask;
// Surface-subsurface exchange flux per unknown (overland assembly)
extern rt::Array<double> bottom_leakage_flux;
// Area of the surface-subsurface exchange per unknown (overland assembly)
extern rt::Array<double> bottom_leakage_area;
// Exchange flux between the overland nodes and the dual continuum per unknown (overland assembly)
extern rt::Array<double> bottom_leakage_flux_dual;
// Dispersive surface solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> bot_disp_trans;
// Advective surface solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> bot_adv_trans;
// Dispersive surface solute exchange with the dual continuum (species, unknown) (transport assembly)
extern rt::Array2<double> bot_disp_trans_dual;
// Advective surface solute exchange with the dual continuum (species, unknown) (transport assembly)
extern rt::Array2<double> bot_adv_trans_dual;
// Longitudinal velocity of each overland element (flow balance)
extern rt::Array<double> volong;
// Lateral velocity of each overland element (flow balance)
extern rt::Array<double> volat;
// Running maximum of the water depth per overland node (result output)
extern rt::Array<double> maxwaterdeptholf;

// Channels
// Channel unknowns of their own; channel node count with shared unknowns (model reader)
inline int channnshared = 0;
// Porous-medium node of each channel node (channel node file)
extern rt::Array<int> chanpmlink;
// Nodes per channel element (channel element file)
inline int channln = 0;
// Longitudinal velocity of each channel element (flow balance)
extern rt::Array<double> chanvlong;
// Channel zone of each channel element (channel element file)
extern rt::Array<int> chanzonenum;
// The channel transport assembly omits the channel-to-overland term (model file)
inline bool nochan2olf = false;
// Number of channel zones (model file)
inline int channzones = 0;
// Cross-section type by channel zone, a kind of tnw::chansec (zonekinds.h; model file)
extern rt::Array<int> chantype;
// Friction by channel zone (model file)
extern rt::Array<double> chanfrictn;
// Rill storage height by channel zone (model file)
extern rt::Array<double> chanrillstor;
// Obstruction storage height by channel zone (model file)
extern rt::Array<double> chanobstructstor;
// Radius of a circular cross-section by channel zone (model file)
extern rt::Array<double> chanradius;
// Width by channel zone (model file)
extern rt::Array<double> chanwidth;
// Bank angle of a trapezoidal cross-section by channel zone (model file)
extern rt::Array<double> chantrapbankangle;
// Bank height by channel zone, with dual-node coupling, chancplscheme 1 (model file)
extern rt::Array<double> chanbankheight;
// Stream-bed thickness by channel zone, with dual-node coupling (model file)
extern rt::Array<double> chanstrmbedthick;
// Stream-bed conductivity by channel zone, with dual-node coupling (model file)
extern rt::Array<double> chanstrmbedk;
// Incision depth by channel zone, with dual-node coupling (model file)
extern rt::Array<double> chanincisiondepth;
// Weir constant of the channel-overland exchange by channel zone, with dual-node coupling (model file)
extern rt::Array<double> chanweirconstant;
// Stream-bed conductivity over time by channel zone (model file)
extern rt::Array<timevaluetablemod::TimeValueTable> chanstrmbedktv;
// Rows of each channel zone's cross-section table (model file)
extern rt::Array<int> nchantab;
// Depths of the cross-section tables (row, zone) (model file)
extern rt::Array2<double> chantabd;
// Flow area at each depth of the cross-section tables (row, zone) (model file)
extern rt::Array2<double> chantabaf;
// Wetted perimeter at each depth of the cross-section tables (row, zone) (model file)
extern rt::Array2<double> chantabwp;
// Top width at each depth of the cross-section tables (row, zone) (model file)
extern rt::Array2<double> chantabtw;
// Incision depth per channel node (model reader)
extern rt::Array<double> chanincisiondepthnodal;
// Running maximum of the water depth per channel node (result output)
extern rt::Array<double> maxwaterdepthchan;

}  // namespace tnw::vr_data
