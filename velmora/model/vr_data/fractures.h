// Discrete-fracture domain of section 3 of the general model file.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Stored only (model file)
inline bool rfgen_2d_used = false;
// Maximum velocities are tracked and written (model file)
inline bool plot_max_vel = false;
// Plane code of the staircase factors (model file)
inline int global_nplane = 0;
// Stored only (model file)
inline double dip = 0.0;
// Fracture relations follow the four-parameter functions (model file)
inline bool wang_naram = false;
// Parameters of the four-parameter fracture functions (model file)
inline double bch = 0.0;
// Parameters of the four-parameter fracture functions (model file)
inline double beta_h = 0.0;
// Parameters of the four-parameter fracture functions (model file)
inline double bcv = 0.0;
// Parameters of the four-parameter fracture functions (model file)
inline double beta_v = 0.0;
// Fracture functions depend on the aperture (model file)
inline bool cey_aperture_function = false;
// Cosine of the contact angle and pore-size index (model file)
inline double cey_cos_theta = 0.0;
// Cosine of the contact angle and pore-size index (model file)
inline double cey_bclambda = 0.0;
// Unsaturated fracture zones carry a contact-area table (model file)
inline bool conarea = false;
// Fracture unknowns of their own; fracture node count with shared unknowns (model reader)
inline int nnfrac_shared = 0;
// Porous-medium node of each fracture node (fracture node file)
extern rt::Array<int> link_frac2pm;
// Nodes per fracture element (fracture element file)
inline int fracnln = 0;
// Fracture zone of each fracture element (fracture element file)
extern rt::Array<int> ifrac_id_elem;
// The two 3-D elements on either side of each fracture element (fracture element file)
extern rt::Array2<int> ifrac_3d_elem_map;
// Hydraulic aperture of each fracture element (fracture element file)
extern rt::Array<double> ap;
// Velocities and saturation of each fracture element (flow balance)
extern rt::Array<double> vflong;
// Velocities and saturation of each fracture element (flow balance)
extern rt::Array<double> vflat;
// Velocities and saturation of each fracture element (flow balance)
extern rt::Array<double> satfrac;
// Saturation of each fracture node (flow balance)
extern rt::Array<double> satfrac_nod;
// Fracture exchange flux and area per unknown (flow assembly)
extern rt::Array<double> frac_leakage_flux;
// Fracture exchange flux and area per unknown (flow assembly)
extern rt::Array<double> frac_leakage_area;
// Fracture solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> frac_disp_trans;
// Fracture solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> frac_adv_trans;
// Stored only (model file)
inline bool internal_faces = false;
// Gradient and normal of each fracture face; stored only (model file)
extern rt::Array<double> gradx;
// Gradient and normal of each fracture face; stored only (model file)
extern rt::Array<double> grady;
// Gradient and normal of each fracture face; stored only (model file)
extern rt::Array<double> gradz;
// Gradient and normal of each fracture face; stored only (model file)
extern rt::Array<double> normx;
// Gradient and normal of each fracture face; stored only (model file)
extern rt::Array<double> normy;
// Gradient and normal of each fracture face; stored only (model file)
extern rt::Array<double> normz;
// Local x of the face nodes of each fracture element (model file)
extern rt::Array<double> x1_;
// Local x of the face nodes of each fracture element (model file)
extern rt::Array<double> x2_;
// Local x of the face nodes of each fracture element (model file)
extern rt::Array<double> x3_;
// Velocity directions of each triangular fracture face (model file)
extern rt::Array<std::uint8_t> lateral_is_down;
// Velocity directions of each triangular fracture face (model file)
extern rt::Array<std::uint8_t> long_is_horizontal;
// Number of fracture zones (model file)
inline int nfrac_id = 0;
// Storage, conductivity (or aperture factor) and porosity by fracture zone (model file)
extern rt::Array<double> stfrac;
// Storage, conductivity (or aperture factor) and porosity by fracture zone (model file)
extern rt::Array<double> frack;
// Storage, conductivity (or aperture factor) and porosity by fracture zone (model file)
extern rt::Array<double> fzpor;
// Zone conductivity is frack times the squared aperture (model file)
extern rt::Array<std::uint8_t> fracyes;
// Dual-node exchange by fracture zone (model file)
extern rt::Array<double> frac_couple_length;
// Dual-node exchange by fracture zone (model file)
extern rt::Array<double> frac_couple_k;
// Dual-node exchange by fracture zone (model file)
extern rt::Array<double> frac_couple_dispersivity;
// Fracture conductivity from depth tables, or percentile tables (model file)
inline bool frack_depth_table = false;
// Fracture conductivity from depth tables, or percentile tables (model file)
inline bool frack_depth_table_perc = false;
// Rows of the depth table, then columns of the percentile tables (model file)
inline int nfk_table = 0;
// Depth table of fracture conductivity (model file)
extern rt::Array<double> fk_depth;
// Depth table of fracture conductivity (model file)
extern rt::Array<double> fk_value;
// Percentile tables (0:100, column) (model file)
extern rt::Array2<double> fk_depth_perc;
// Percentile tables (0:100, column) (model file)
extern rt::Array2<double> fk_value_perc;
// Percentile table column of each fracture zone (model file)
extern rt::Array<int> fzone_perc;
// Fracture porosity from frequency and matrix porosity (model file)
inline bool fpor_perm = false;
// Fracture frequency and matrix porosity (model file)
inline double ffreq = 0.0;
// Fracture frequency and matrix porosity (model file)
inline double matpor = 0.0;
// Fracture unsaturated relation type, table rows and function family by zone (model file)
extern rt::Array<int> fprops_unsat_type;
// Fracture unsaturated relation type, table rows and function family by zone (model file)
extern rt::Array<int> npstab_sizef;
// Fracture unsaturated relation type, table rows and function family by zone (model file)
extern rt::Array<int> nsktab_sizef;
// Fracture unsaturated relation type, table rows and function family by zone (model file)
extern rt::Array<int> ncarea_sizef;
// Fracture unsaturated relation type, table rows and function family by zone (model file)
extern rt::Array<int> unsat_functypef;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> trans_pressf;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> swrf;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> alphaf;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> betaf;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> gammaf;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> expnf;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> aentryf;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> pore_connectf;
// Fracture unsaturated parameters by zone (model file)
extern rt::Array<double> krwminf;
// 1 - swrf by fracture zone (model reader)
extern rt::Array<double> swrminf;
// Fracture unsaturated and contact-area tables (row, zone) (model file)
extern rt::Array2<double> pstab_pwf;
// Fracture unsaturated and contact-area tables (row, zone) (model file)
extern rt::Array2<double> pstab_swf;
// Fracture unsaturated and contact-area tables (row, zone) (model file)
extern rt::Array2<double> sktab_swf;
// Fracture unsaturated and contact-area tables (row, zone) (model file)
extern rt::Array2<double> sktab_krwf;
// Fracture unsaturated and contact-area tables (row, zone) (model file)
extern rt::Array2<double> patab_pwf;
// Fracture unsaturated and contact-area tables (row, zone) (model file)
extern rt::Array2<double> patab_caf;

}  // namespace tnw::vr_data
