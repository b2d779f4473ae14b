// The boundary conditions of the model as parallel arrays over the conditions 1..nbc in the order
// of the boundary-condition file: identity and switches, time panels and their value sources, the
// numeric and text parameters, the tables and reservoir context of each condition, the work records
// of the value sources, the node, face and segment lists, the control-volume weights and the
// per-iteration flow records. read_bc allocates and fills everything; afterwards only run state
// changes (flow records, plot state, cached panel data, Flux nodal switching state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/array.h"
#include "tnwcommon/raster/raster.h"
#include "tnwcommon/reservoir/reservoir.h"
#include "tnwcommon/tables/timeonofftable.h"
#include "tnwcommon/tables/timevaluetable.h"
#include "velmora/bc/bctypes.h"

namespace tnw::bc_data {

// Widths of the text fields of a condition; longer texts are cut to them.
inline constexpr std::size_t namelen = 40;
inline constexpr std::size_t filelen = 300;
// Number of numeric parameters per condition.
inline constexpr int nparameters = 20;

// Nodes of a condition: entries 1..size of node are valid.
struct bcnodelist {
    int size = 0;
    rt::Array<int> node;
};
// Faces of a condition: local face number and element of entries 1..size.
struct bcfacelist {
    int size = 0;
    rt::Array<int> face;
    rt::Array<int> element;
};
// Segments of a condition: local segment number and element of entries 1..size.
struct bcseglist {
    int size = 0;
    rt::Array<int> seg;
    rt::Array<int> element;
};

// One condition data file held in memory (value sources 2 and 8).
struct bcfiledata {
    // File held, cut to 80 characters; empty when none.
    std::string name;
    int n = 0;
    rt::Array<double> values;
    // Second value of each item, two-value types only.
    rt::Array<double> values2;
};

// One field data file held in memory (value source 6): scattered points with a value each.
struct bcfielddata {
    std::string name;
    int n = 0;
    rt::Array<double> x;
    rt::Array<double> y;
    rt::Array<double> values;
};

// Mapping of a condition's nodes onto source nodes of another run (value source 7).
struct bcmappingdata {
    int nnode = 0;
    int maxsrc = 0;
    // Number of sources of each condition node (nnode).
    rt::Array<int> count;
    // Source node numbers and weights (nnode, maxsrc).
    rt::Array2<int> srcnode;
    rt::Array2<double> weight;
    int nvalues = 0;
    // Source values by source node number (nvalues), read at run time.
    rt::Array<double> values;
};

// Inflow and outflow of one flow condition at each node of its list in the current iteration.
class bcflowdata {
  public:
    // Global unknown of each listed node in the condition's domain; 0 = no unknown (skipped).
    rt::Array<int> node;
    // Flux at the node when positive (into the domain).
    rt::Array<double> inflow;
    // Flux at the node when zero, negative or not a number, with its sign.
    rt::Array<double> outflow;

    // Rebuilds the record for the node list in the domain, fluxes 0.
    void initbcflowdata(const bcnodelist& nodelist, int domain);
    // Sets every inflow and outflow to 0.
    void clearbcflowdata();
    // Stores flux q of the k-th listed node on its side; the other side is kept.
    void assignbcflowdata(int k, double q);
    // Stores the flux of every listed node from an array over all unknowns.
    void assignbcflowdatanodelist(const rt::Array<double>& qnunk);
    // Moves the accumulated sums of the record's unknowns into it and clears them there.
    void gatherbcflowdata();
    int size() const { return static_cast<int>(node.size()); }
};

// ---- sizes ----
// Number of conditions.
inline int nbc = 0;

// ---- identity and switches (nbc) ----
inline rt::Array<int> bc_id;
inline rt::Array<std::string> bc_name;
inline rt::Array<int> bc_type;
inline rt::Array<int> bc_domain;
inline rt::Array<std::string> bc_set_name;
// 1 flow, 2 solute or heat transport.
inline rt::Array<int> bc_equation;
// Logical switches (0 or 1): interpolate in time, plot file, CSV file, control-volume weights,
// plot header written.
inline rt::Array<std::uint8_t> bc_interpolate;
inline rt::Array<std::uint8_t> bc_plot;
inline rt::Array<std::uint8_t> bc_csv;
inline rt::Array<std::uint8_t> bc_uniform_cv_weight;
inline rt::Array<std::uint8_t> bc_plot_header_done;
// Unit of the condition's plot file (output-file opening).
inline rt::Array<int> plotbc_unit;
// Value source as stored: 1 panel values, 2 data files, 3-5 rasters, 6 field data, 7 mapping.
inline rt::Array<int> bc_input_type;
inline rt::Array<int> bc_npanel;
inline rt::Array<double> bc_nodata_val;
inline rt::Array<std::string> bc_nodata_file;
inline rt::Array<std::string> bc_nodata_raster;
// Text parameters: the outlet condition of type 26; the scaling raster file or "none".
inline rt::Array<std::string> bc_char_param;
inline rt::Array<std::string> bc_char_param2;
inline rt::Array<double> bc_scaling_factor;
inline rt::Array<std::string> bc_scaling_rname;
inline rt::Array<int> bcstagedischargetype;
inline rt::Array<int> bc_npanel_pq;

// ---- per panel (max_npanel, nbc) ----
inline rt::Array2<double> bc_time;
inline rt::Array2<double> bc_val;
inline rt::Array2<double> bc_val2;
inline rt::Array2<std::string> bc_file_name;
inline rt::Array2<std::string> bc_raster_name;
inline rt::Array2<int> bc_raster_band;
inline rt::Array2<std::string> bc_raster2_name;
inline rt::Array2<int> bc_raster2_band;

// ---- parameters (20, nbc) and stage-discharge pairs (max_npanel_pq, nbc) ----
inline rt::Array2<double> bc_parameters;
inline rt::Array2<double> bc_tab_p;
inline rt::Array2<double> bc_tab_q;

// ---- tables and objects (nbc) ----
inline rt::Array<timeonofftablemod::TimeOnOffTable> bc_ton_toff;
inline rt::Array<timevaluetablemod::TimeValueTable> bc_tvtab1;
inline rt::Array<timevaluetablemod::TimeValueTable> bc_tvtab2;
inline rt::Array<timevaluetablemod::TimeValueTable> bc_tvscalefactor;
inline rt::Array<reservoirmod::ReservoirContext> bc_res_context;

// ---- work records of the value sources (nbc) ----
inline rt::Array<rastermod::RasterType> bc_raster1;
inline rt::Array<rastermod::RasterType> bc_raster2;
// Second-value rasters; allocated only when a two-value raster condition exists.
inline rt::Array<rastermod::RasterType> bc_raster3;
inline rt::Array<rastermod::RasterType> bc_raster4;
inline rt::Array<rastermod::RasterType> bc_scaling_raster;
inline rt::Array<bcfiledata> bc_file1;
inline rt::Array<bcfiledata> bc_file2;
inline rt::Array<bcfielddata> bc_fd1;
inline rt::Array<bcfielddata> bc_fd2;
inline rt::Array<bcmappingdata> bc_maptnw;
inline rt::Array<std::string> bc_mapping_name;
inline rt::Array<std::string> bc_datain_name;
inline rt::Array<std::string> bc_headout_nset;
inline rt::Array<std::string> bc_headout_name;
inline rt::Array<std::string> bc_fluxout_name;
// Node mapping of transport conditions taken from another run (transport subsystem).
inline rt::Array<bcmappingdata> tbc_maptnw;

// ---- lists, weights and flow records (nbc) ----
inline rt::Array<bcnodelist> bc_nodelist;
inline rt::Array<bcfacelist> bc_facelist;
inline rt::Array<bcseglist> bc_seglist;
// Control-volume weight of each node of the node list (conditions with bc_uniform_cv_weight).
inline rt::Array<rt::Array<double>> bc_flux_weight;
inline rt::Array<bcflowdata> bc_flow;
// Module-wide accumulators per global unknown (nunk), emptied by gatherbcflowdata.
inline rt::Array<double> bc_flow_inflow;
inline rt::Array<double> bc_flow_outflow;
// Switching state of Flux nodal conditions: injection running, extraction running.
inline rt::Array<std::uint8_t> head_rising;
inline rt::Array<std::uint8_t> head_falling;

// ---- operations ----

// Numeric parameter k (1..nparameters) of condition ibc (irrigation on demand writes its own).
inline double& param(int ibc, int k) {
    return bc_parameters(k, ibc);
}
// Adds one node's share q of a face or segment flux to the accumulator of unknown u.
void scatterbcflowdata(int u, double q);
// Display name of a type code; "Unknown bc type" for codes without one.
std::string bctypetostring(int code);
// Condition ibc as a message names a type that a pass has no branch for: its name, its type's
// display name and its code.
std::string bcwithtype(int ibc);

// Types that carry a second value per panel and per data-file record.
inline bool istwovaluetype(int type) {
    return type == bct::simpleriver || type == bct::simpledrain || type == bct::snowmelt ||
           type == bct::rainsnowmelt || type == bct::makeupwater || type == bct::tunnel;
}
// Types that take a second raster per panel.
inline bool istworastertype(int type) {
    return type == bct::simpleriver || type == bct::simpledrain || type == bct::rainsnowmelt ||
           type == bct::makeupwater;
}

// Names equal after trailing blanks are ignored.
bool sametext(std::string_view a, std::string_view b);
// A scaling raster name counts as none when its first four characters are "none".
inline bool isnonename(std::string_view s) {
    return s.substr(0, 4) == "none";
}

// Keeps the listed nodes, faces or segments that lie in the domain; stops when none does and warns
// when some are dropped.
void trimbcnodelist(std::string_view name, int domain, bcnodelist& list);
void trimbcfacelist(std::string_view name, int domain, bcfacelist& list);
void trimbcseglist(std::string_view name, int domain, bcseglist& list);
// Weights of the listed nodes as their shares of the total volume; all 0 when that is not positive.
void computebcuniformcvweights(const rt::Array<double>& volume, const bcnodelist& list,
                               rt::Array<double>& weights);

// Scale factor of condition ibc at time t: its scale table's value, or the constant factor.
double getbcscalefactor(int ibc, double t);
// Scale factor of condition ibc at map point (x, y) from its scaling raster; 1 without one.
double getbcrasterscalefactor(int ibc, double x, double y);

}  // namespace tnw::bc_data
