// Evapotranspiration of the global model state: zone parameters of transpiration, evaporation and
// canopy interception, their time tables, root growth, root and evaporation distributions with
// depth, the element assignment to zones and the work arrays of interception and rain areas.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"
#include "tnwcommon/file_units/filebuffers.h"
#include "tnwcommon/tables/rootdepthfunction.h"
#include "tnwcommon/tables/rootdepthtable.h"

namespace tnw::vr_data {

// Write the detailed evapotranspiration balance files (model file).
inline bool etdetailinfo = false;
// Evaporation uses the potential evapotranspiration left after transpiration (model file).
inline bool pe_use_trans = false;
// Number of ET zones (model file).
inline int nzones_etprop = 0;
// Canopy interception is simulated (model file reader).
inline bool canopy_stor = false;

// Canopy interception storage parameter of each zone (model file).
extern rt::Array<double> cint_et;
// Fitting constants C1, C2, C3 of the transpiration function of each zone (model file).
extern rt::Array<double> c1_et;
extern rt::Array<double> c2_et;
extern rt::Array<double> c3_et;
// Transpiration limits as water contents: wilting point, field capacity, oxic, anoxic (model file).
extern rt::Array<double> thwp_et;
extern rt::Array<double> thfc_et;
extern rt::Array<double> tho_et;
extern rt::Array<double> than_et;
// The same transpiration limits as pressure heads (model file).
extern rt::Array<double> phwp_et;
extern rt::Array<double> phfc_et;
extern rt::Array<double> pho_et;
extern rt::Array<double> phan_et;
// Evaporation limits as water contents (model file).
extern rt::Array<double> the1_et;
extern rt::Array<double> the2_et;
// Evaporation limits as pressure heads (model file).
extern rt::Array<double> phe1_et;
extern rt::Array<double> phe2_et;
// The zone's transpiration (evaporation) limits are water contents, else pressure heads (model file).
extern rt::Array<std::uint8_t> transpiration_sat;
extern rt::Array<std::uint8_t> evaporation_sat;
// Share of potential evapotranspiration taken as surface evaporation (model file).
extern rt::Array<double> surf_evap_percent_pet;
// Initial interception storage of each zone (model file).
extern rt::Array<double> init_sint_et;
// Rows of each zone's leaf-area-index table (model file).
extern rt::Array<int> nlai_et;
// Leaf-area-index table: time and value of row j of zone i, (max_table_et, zones) (model file).
extern rt::Array2<double> lai_et_time;
extern rt::Array2<double> lai_et;
// Transpiration takes its leaf-area factor from the supplied coefficient value (model file).
extern rt::Array<std::uint8_t> pet_from_cc;
// Rows, times and values of the mcc coefficient table of each zone (model file).
extern rt::Array<int> nmcc_et;
extern rt::Array2<double> mcc_et_time;
extern rt::Array2<double> mcc_et;
// Rows, times and values of the bcc coefficient table of each zone (model file).
extern rt::Array<int> nbcc_et;
extern rt::Array2<double> bcc_et_time;
extern rt::Array2<double> bcc_et;
// Work arrays of the table look-ups (evapotranspiration).
extern rt::Array<double> xx_et;
extern rt::Array<double> yy_et;

// Largest number of rows of a root-depth table (model file).
inline int max_table_rd = 0;
// The zone has growing roots (model file).
extern rt::Array<std::uint8_t> rootgrowth;
// Root growth of the zone: 1 root depth from a table, 2 logistic growth (model file).
extern rt::Array<int> rootgrowth_case;
// Rows, times and root depths of the root-depth table of each zone (model file).
extern rt::Array<int> nrdtable;
extern rt::Array2<double> rdtablex;
extern rt::Array2<double> rdtabley;
// Start of growth, harvest and length of the growth cycle of each zone (model file).
extern rt::Array<double> lrt_begin;
extern rt::Array<double> lrt_harvest;
extern rt::Array<double> lrt_period;
// Initial root depth, largest root depth (-1e10 unless logistic growth) and growth rate (model file).
extern rt::Array<double> lrinit;
extern rt::Array<double> lrmax;
extern rt::Array<double> lrrate;
// Current root depth of each zone (evapotranspiration).
extern rt::Array<double> rootdepth;
// Fixed root depth of a zone without growth (model file).
extern rt::Array<double> root_depth_et;

// Root distribution of each zone: 4 its table rdf_tab, otherwise its function rdf_func (model file).
extern rt::Array<int> rdf_type;
extern rt::Array<rootdepthfunctionmod::RootDepthFunction> rdf_func;
extern rt::Array<rootdepthtablemod::RootDepthTable> rdf_tab;
// Evaporation depth and evaporation distribution with depth of each zone (model file).
extern rt::Array<double> evap_depth_et;
extern rt::Array<rootdepthfunctionmod::RootDepthFunction> edf_func;

// ET zone of each 3-D element (model file).
extern rt::Array<int> ipm_et_id_elem;
// Evaporation and root distribution values of each element (model file).
extern rt::Array<double> edf_et_el;
extern rt::Array<double> rdf_et_el;
// Number of panels, start times and raster files (256 characters) of time-varying ET zones (model file).
inline int tv_et_npanel = 0;
extern rt::Array<double> tv_et_times;
extern rt::Array<std::string> tv_et_files;
// Leaf-area work array: per 2-D element with LAI rasters, per zone otherwise (model file reader).
extern rt::Array<double> zalai;
// Change of the interception storage of each element (evapotranspiration).
extern rt::Array<double> del_storint_et;
// Effective precipitation and canopy evaporation of each element (evapotranspiration).
extern rt::Array<double> peff_et;
extern rt::Array<double> ecan_et;
// Nodal transpiration and evaporation of the porous medium (evapotranspiration).
extern rt::Array<double> pm_trans_3d;
extern rt::Array<double> pm_evap_3d;
// Rain-collecting area of each porous-medium node (model file reader).
extern rt::Array<double> noderainarea;
// Precipitation rate reaching each element's canopy from its land-surface faces, and the number of
// those condition faces (canopy interception update).
extern rt::Array<double> precip_int_et;
extern rt::Array<int> nprecip_int_et;
// Row buffer of the detailed ET balance file of each condition (nbc; opened for type 22 only).
extern rt::Array<filebuffermod::FileBuffer> detailedetbuf;
// Unit of the detailed ET debug file of each condition (nbc; 0 without one).
extern rt::Array<int> idbget;

}  // namespace tnw::vr_data
