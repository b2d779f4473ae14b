// Zoned solute sources, initial-concentration choice, transport solver settings and the transport
// boundary conditions (section 11 of the general model file, after the species file).
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Time-dependent heat source; zero-order sources then carry only their zone flags (model file).
inline bool exponential_q = false;
// Zone has a zero-order source (model file).
extern rt::Array<std::uint8_t> zoned_zero_source;
// Time panels of the zone's zero-order source (model file).
extern rt::Array<int> npanels_bc0;
// On and off time of each panel (zone, panel) (model file).
extern rt::Array2<double> ton_bc0;
extern rt::Array2<double> toff_bc0;
// Source strength and partition coefficient (zone, panel, species) (model file).
extern rt::Array3<double> mass_bc0;
extern rt::Array3<double> partition_coeff_bc0;
// Saturation threshold per species (model file).
extern rt::Array<double> sat_thresh_bc0;

// First-order sources are used; largest panel count (model file).
inline bool first_order_source_term = false;
inline int max_npanel_bc_fost = 0;
// Zone has a first-order source; its panel count (model file).
extern rt::Array<std::uint8_t> zoned_first_source;
extern rt::Array<int> npanels_bc_fost;
// On and off time (zone, panel); maximum concentration and mass-transfer rate
// (zone, panel, species) (model file).
extern rt::Array2<double> ton_bc_fost;
extern rt::Array2<double> toff_bc_fost;
extern rt::Array3<double> cmax_bc_fost;
extern rt::Array3<double> kmt;

// Initial concentrations come from a transport restart file of this name (model file).
inline bool krestarc = false;
extern std::string transport_restart_file_name;

// Transport solver: residual and relative residual tolerance, initial convergence check,
// report level (model file).
inline double restolc = 0.0;
inline double resreltolc = 0.0;
inline bool checkinitconvc = false;
inline int isolv_infoc = 0;

// Flux limiter is used (model file); its work arrays (transport).
inline bool flux_limiter = false;
extern rt::Array<double> gb2;
extern rt::Array<double> delconc;
extern rt::Array<double> rdiag;
extern rt::Array<int> iups2;
// Iteration limit, residual limit and change limit of the flux-limiter iteration (model file).
inline int maxiter_flim = 0;
inline double resmax_flim = 0.0;
inline double delmax_flim = 0.0;

// First type: total nodes and zones (model file).
inline int nbc1tot = 0;
inline int nbc1_zones = 0;
// Nodes of each zone and the node lists of all zones (model file).
extern rt::Array<int> nbc1;
extern rt::Array<int> node_bc1;
// Time panels of each zone (model file).
extern rt::Array<int> nbc1_conc;
// On time, off time and concentration (zone, panel, species) (model file).
extern rt::Array3<double> ton_bc1;
extern rt::Array3<double> toff_bc1;
extern rt::Array3<double> conc_bc1;
// Work copy of the concentrations and the current concentration (transport).
extern rt::Array3<double> conc_bc1mem;
extern rt::Array2<double> current_bc1_conc;
// Zone currently active (transport).
extern rt::Array<std::uint8_t> zone_bc1_active;
// Per-zone switch; zone takes its concentrations from another run (model file).
extern rt::Array<std::uint8_t> nbc1_init;
extern rt::Array<std::uint8_t> nbc1_tnw;
// For such a zone: mapping, concentration data, output node set and output file, 300 characters.
extern rt::Array<std::string> nbc1_mapping_file;
extern rt::Array<std::string> nbc1_cdata_file;
extern rt::Array<std::string> nbc1_outnode_set;
extern rt::Array<std::string> nbc1_cout_file;
// Random perturbation of first-type concentrations: used, saturation and reference
// concentration, fraction (model file), and one uniform number per first-type node.
inline bool rand_conc_used = false;
inline double c_sat = 0.0;
inline double c_ref = 0.0;
inline double c_rand_percent = 0.0;
extern rt::Array<double> my_random_number;
// Seed of those numbers; 0 seeds from the wall-clock date (tests set a fixed seed).
inline int rand_conc_seed = 0;

// Second type: zero concentration of inflow, total nodes, zones (model file).
inline bool spec_zero_conc_inflow = false;
inline int nbc2tot = 0;
inline int nbc2_zones = 0;
// Mass fluxes are interpolated in time (model file).
inline bool interp_mass_flux = false;
// Unit of the interpolated mass flux file "o.mf_interp" (output-file opening).
inline int imfinterp = 0;
// Nodes of each zone, node lists, weight per listed node, time panels (model file).
extern rt::Array<int> nbcmf;
extern rt::Array<int> node_bc2;
extern rt::Array<double> mflux_norm;
extern rt::Array<int> nbc2_mflux;
// On time, off time, mass flux, inflow temperature (zone, panel, species) (model file).
extern rt::Array3<double> ton_bc2;
extern rt::Array3<double> toff_bc2;
extern rt::Array3<double> mflux_bc2;
extern rt::Array3<double> mflux_temp;
// Current rate and active zone (transport).
extern rt::Array2<double> current_bc2_rate;
extern rt::Array<std::uint8_t> zone_bc2_active;
// Second-type sums per species (transport).
extern rt::Array<double> cflbcmf;
extern rt::Array<double> cflbcmf_flowbcformat;
extern rt::Array<double> mflux_temp_flowbcformat;
extern rt::Array<double> mflux_unifout_dissolved;
extern rt::Array<double> mflux_unifout_adsorbed;

// Third type: total faces, zones, connect-flow switch (model file).
inline int nbc3tot = 0;
inline int nbc3_zones = 0;
inline bool force_connectflow_bc3 = false;
// Third-type sums per species (transport).
extern rt::Array<double> cflbc3;
extern rt::Array<double> cflbc3m;
// Faces of each zone; element and local face of every face (model file).
extern rt::Array<int> nbc3;
extern rt::Array<int> iel_bc3;
extern rt::Array<int> iface_bc3;
// Inflow given by a normal flux, that flux, flushing switch (model file).
extern rt::Array<std::uint8_t> giveflux;
extern rt::Array<double> fnormbc3;
extern rt::Array<std::uint8_t> flushing;
// Time panels and case code of each zone (model file).
extern rt::Array<int> nbc3_conc;
extern rt::Array<int> nbc3_case;
// On time, off time and concentration (zone, panel, species) (model file); work copy,
// current concentration and active zone (transport).
extern rt::Array3<double> ton_bc3;
extern rt::Array3<double> toff_bc3;
extern rt::Array3<double> conc_bc3;
extern rt::Array3<double> conc_bc3mem;
extern rt::Array2<double> current_bc3_conc;
extern rt::Array<std::uint8_t> zone_bc3_active;
// Some zone needs the total inflow of its unknowns (model file reader); the inflow and the
// visited flags per unknown (transport).
inline bool bc3_needs_total_inflow = false;
extern rt::Array<double> bc3_total_inflow;
extern rt::Array<std::uint8_t> bc3_node_visited;

// Fracture third type: edges, panels, edge identifiers, panel times and concentrations (model file).
inline int nbc3frac = 0;
inline int bc3frac_npanel = 0;
extern rt::Array2<int> bc3frac_id;
extern rt::Array<double> bc3frac_ton;
extern rt::Array<double> bc3frac_toff;
extern rt::Array2<double> bc3frac_conc;

// Longitudinal and transverse dispersivity of fracture and overland zones (model file).
extern rt::Array<double> alfrac;
extern rt::Array<double> atfrac;
extern rt::Array<double> alolf;
extern rt::Array<double> atolf;

// Dissolving immiscible sources: components and nodes (model file).
inline int n_mixture_components = 0;
inline int ndisnod = 0;
// Node of each source; decay constant per component (model file).
extern rt::Array<int> immiscible_nd;
extern rt::Array<double> immiscible_source_decay_lambda;
// Per source and component: solubility, molecular weight, other moles (model file).
extern rt::Array2<double> immiscible_component_solubility;
extern rt::Array2<double> immiscible_component_molecular_weight;
extern rt::Array2<double> immiscible_other_moles;
// Work arrays per source and component (dissolution).
extern rt::Array2<double> immiscible_component_masstot;
extern rt::Array2<double> immiscible_source_decayed;
extern rt::Array2<double> immiscible_source_dissolved;
extern rt::Array2<double> dismsum;
// Production time of the immiscible sources (model file).
inline double immisc_prod_time = 0.0;

// Detection threshold, observation nodes flagged and flux-output stop on detection, threshold
// concentration, penetration depth, top-soil average concentration report (model file).
inline double detection_threshold_conc = 0.0;
inline bool obs_nodes_flagged_on_detection = false;
inline bool outfc_stop_on_detection = false;
inline double threshold_conc = 0.0;
inline bool calc_penetration_depth = false;
inline bool reporttopsoilavgconc = false;
// Units of the top-soil average concentration files, one per mobile species (output-file opening).
inline rt::Array<int> itopavgconc;

// Grid-type code used when element dimensions are computed (model file).
inline int kgrid = 0;

// ---- Transport boundary values and terms ----
// (assemble_advection_only, the switch of the limiter rounds, is in transport.h.)
// Values of the node entries of a first-type zone taken from another run, in list order (transport).
inline rt::Array<double> conctnw;

}  // namespace tnw::vr_data
