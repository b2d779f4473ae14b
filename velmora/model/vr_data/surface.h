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
// Minimum water depth of the surface terms; dhds cut-off, stored only (model file)
inline double min_depth = 0.0;
// Minimum water depth of the surface terms; dhds cut-off, stored only (model file)
inline double dhds_cutoff = 0.0;
// Upper limit of the flow depth in the overland terms (model file)
inline double max_flow_depth = 0.0;
// Lower bound of the water-surface slope in the friction terms (model file)
inline double min_elem_eslope = 0.0;
// Porous-medium node below each overland node (overland node file)
extern rt::Array<int> link_olf2pm;
// Overland node count when the nodes share porous-medium unknowns (model reader)
inline int nnolf_shared = 0;
// First and last overland unknown of the surface wall range (model reader)
inline int wallnodestart = 0;
// First and last overland unknown of the surface wall range (model reader)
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
// Stored only (model file)
inline bool nodalmassflux_bc = false;
// Stored only (model file)
inline bool specifiedheatflux_bc = false;
// Number of overland zones (model file)
inline int nzones_oprop = 0;
// Row capacity of the time-varying Manning tables (model file)
inline int ntime_manning_max = 0;
// Zone takes its Manning value from a table; the table is interpolated (model file)
extern rt::Array<std::uint8_t> is_manning_t;
// Zone takes its Manning value from a table; the table is interpolated (model file)
extern rt::Array<std::uint8_t> interp_manning_t;
// Rows of each zone's Manning table (model file)
extern rt::Array<int> ntime_manning;
// Time and Manning value of each row, (zone, row) (model file)
extern rt::Array2<double> ton_manning_t;
// Time and Manning value of each row, (zone, row) (model file)
extern rt::Array2<double> manning_t;
// Current x and y friction of each overland element (per-step update)
extern rt::Array2<double> xyfrictionsave;
// Friction in x and y and obstruction storage height by overland zone (model file)
extern rt::Array<double> xfrictn;
// Friction in x and y and obstruction storage height by overland zone (model file)
extern rt::Array<double> yfrictn;
// Friction in x and y and obstruction storage height by overland zone (model file)
extern rt::Array<double> obstsh;
// Coupling length and dispersivity of the dual-node exchange by zone (model file)
extern rt::Array<double> olf_couple_length;
// Coupling length and dispersivity of the dual-node exchange by zone (model file)
extern rt::Array<double> olf_couple_dispersivity;
// Heat coupling length and albedos by overland zone (model file, section 8)
extern rt::Array<double> heat_couple_length;
// Heat coupling length and albedos by overland zone (model file, section 8)
extern rt::Array<double> albedo_dry;
// Heat coupling length and albedos by overland zone (model file, section 8)
extern rt::Array<double> albedo_sat;
// Interpolation switch of the friction scale tables; last zone wins (model file)
inline bool timefrictionscaleinterp = false;
// Friction scale factor over time by overland zone (model file)
extern rt::Array<timevaluetablemod::TimeValueTable> timefrictionscale;
// Number of friction override entries (model file)
inline int total_tvfriction = 0;
// Friction override entries (model file)
extern rt::Array<TimeVaryingFriction> tvfriction;
// Snow parameters by overland zone (model file)
extern rt::Array<double> snowdensity;
// Snow parameters by overland zone (model file)
extern rt::Array<double> snowmeltingconst;
// Snow parameters by overland zone (model file)
extern rt::Array<double> sublimationconst;
// Snow parameters by overland zone (model file)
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
// Surface exchange flux and area per unknown (overland assembly)
extern rt::Array<double> bottom_leakage_flux;
// Surface exchange flux and area per unknown (overland assembly)
extern rt::Array<double> bottom_leakage_area;
// Surface exchange flux and area per unknown (overland assembly)
extern rt::Array<double> bottom_leakage_flux_dual;
// Surface solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> bot_disp_trans;
// Surface solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> bot_adv_trans;
// Surface solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> bot_disp_trans_dual;
// Surface solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> bot_adv_trans_dual;
// Longitudinal and lateral velocity of each overland element (flow balance)
extern rt::Array<double> volong;
// Longitudinal and lateral velocity of each overland element (flow balance)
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
// Cross-section type by channel zone; 4 tabulated (model file)
extern rt::Array<int> chantype;
// Channel zone geometry and friction (model file)
extern rt::Array<double> chanfrictn;
// Channel zone geometry and friction (model file)
extern rt::Array<double> chanrillstor;
// Channel zone geometry and friction (model file)
extern rt::Array<double> chanobstructstor;
// Channel zone geometry and friction (model file)
extern rt::Array<double> chanradius;
// Channel zone geometry and friction (model file)
extern rt::Array<double> chanwidth;
// Channel zone geometry and friction (model file)
extern rt::Array<double> chantrapbankangle;
// Dual-node coupling properties by channel zone (model file)
extern rt::Array<double> chanbankheight;
// Dual-node coupling properties by channel zone (model file)
extern rt::Array<double> chanstrmbedthick;
// Dual-node coupling properties by channel zone (model file)
extern rt::Array<double> chanstrmbedk;
// Dual-node coupling properties by channel zone (model file)
extern rt::Array<double> chanincisiondepth;
// Dual-node coupling properties by channel zone (model file)
extern rt::Array<double> chanweirconstant;
// Stream-bed conductivity over time by channel zone (model file)
extern rt::Array<timevaluetablemod::TimeValueTable> chanstrmbedktv;
// Rows of each channel zone's cross-section table (model file)
extern rt::Array<int> nchantab;
// Cross-section table: depth, area, wetted perimeter, top width (row, zone) (model file)
extern rt::Array2<double> chantabd;
// Cross-section table: depth, area, wetted perimeter, top width (row, zone) (model file)
extern rt::Array2<double> chantabaf;
// Cross-section table: depth, area, wetted perimeter, top width (row, zone) (model file)
extern rt::Array2<double> chantabwp;
// Cross-section table: depth, area, wetted perimeter, top width (row, zone) (model file)
extern rt::Array2<double> chantabtw;
// Incision depth per channel node (model reader)
extern rt::Array<double> chanincisiondepthnodal;
// Running maximum of the water depth per channel node (result output)
extern rt::Array<double> maxwaterdepthchan;

}  // namespace tnw::vr_data
