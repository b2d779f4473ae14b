// Discrete-fracture domain of section 3 of the general model file.
#pragma once

#include <cstdint>
#include <string>

#include "rt/array.h"

namespace tnw::vr_data {

// Switch read after the fracture switch; stored only, nothing reads it (model file)
inline bool rfgen_2d_used = false;
// Maximum velocities are tracked and written (model file)
inline bool plot_max_vel = false;
// Plane code of the staircase factors (model file)
inline int global_nplane = 0;
// Value read after the staircase plane code; stored only, nothing reads it (model file)
inline double dip = 0.0;
// Fracture relations follow the four-parameter functions (model file)
inline bool wang_naram = false;
// c of the four-parameter functions of horizontal fractures, used in fracture zone 1 (model file)
inline double bch = 0.0;
// beta of the four-parameter functions of horizontal fractures, used in fracture zone 1 (model file)
inline double beta_h = 0.0;
// c of the four-parameter functions of vertical fractures, used in every other zone (model file)
inline double bcv = 0.0;
// beta of the four-parameter functions of vertical fractures, used in every other zone (model file)
inline double beta_v = 0.0;
// Fracture functions depend on the aperture (model file)
inline bool cey_aperture_function = false;
// Cosine of the contact angle in the capillary entry head of an element's aperture (model file)
inline double cey_cos_theta = 0.0;
// Pore-size index of the aperture-dependent fracture functions (model file)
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
// Longitudinal velocity of each fracture element (flow balance)
extern rt::Array<double> vflong;
// Lateral velocity of each fracture element (flow balance)
extern rt::Array<double> vflat;
// Saturation of each fracture element (flow balance)
extern rt::Array<double> satfrac;
// Saturation of each fracture node (flow balance)
extern rt::Array<double> satfrac_nod;
// Fracture-porous-medium exchange flux per unknown (flow assembly)
extern rt::Array<double> frac_leakage_flux;
// Area of the fracture-porous-medium exchange per unknown (flow assembly)
extern rt::Array<double> frac_leakage_area;
// Dispersive fracture solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> frac_disp_trans;
// Advective fracture solute exchange (species, unknown) (transport assembly)
extern rt::Array2<double> frac_adv_trans;
// Switch read before the fracture face geometry; stored only, nothing reads it (model file)
inline bool internal_faces = false;
// x component of the gradient of each fracture face; stored only (model file)
extern rt::Array<double> gradx;
// y component of the gradient of each fracture face; stored only (model file)
extern rt::Array<double> grady;
// z component of the gradient of each fracture face; stored only (model file)
extern rt::Array<double> gradz;
// x component of the normal of each fracture face; stored only (model file)
extern rt::Array<double> normx;
// y component of the normal of each fracture face; stored only (model file)
extern rt::Array<double> normy;
// z component of the normal of each fracture face; stored only (model file)
extern rt::Array<double> normz;
// Local x of face node 1 of each fracture element, for the triangle's dimensions (model file)
extern rt::Array<double> x1_;
// Local x of face node 2 of each fracture element (model file)
extern rt::Array<double> x2_;
// Local x of face node 3 of each fracture element (model file)
extern rt::Array<double> x3_;
// Direction of the lateral velocity of each triangular fracture face; stored only (model file)
extern rt::Array<std::uint8_t> lateral_is_down;
// The longitudinal velocity of a triangular fracture face is horizontal, so the density term
// goes to the lateral one (model file)
extern rt::Array<std::uint8_t> long_is_horizontal;
// Number of fracture zones (model file)
inline int nfrac_id = 0;
// Specific storage by fracture zone (model file)
extern rt::Array<double> stfrac;
// Conductivity by fracture zone, or the factor on the squared aperture where fracyes (model file)
extern rt::Array<double> frack;
// Porosity by fracture zone, unless fpor_perm derives it (model file)
extern rt::Array<double> fzpor;
// Zone conductivity is frack times the squared aperture (model file)
extern rt::Array<std::uint8_t> fracyes;
// Coupling length of the dual-node fracture exchange by zone, with frac_scheme 1 (model file)
extern rt::Array<double> frac_couple_length;
// Conductivity of the dual-node fracture exchange by zone (model file)
extern rt::Array<double> frac_couple_k;
// Dispersivity of the dual-node fracture solute exchange by zone (model file)
extern rt::Array<double> frac_couple_dispersivity;
// Fracture conductivity comes from the table against depth, fk_depth and fk_value (model file)
inline bool frack_depth_table = false;
// Fracture conductivity comes from the percentile tables against depth (model file)
inline bool frack_depth_table_perc = false;
// Rows of the depth table, then columns of the percentile tables (model file)
inline int nfk_table = 0;
// Depths of the fracture conductivity table, rows 1..nfk_table (model file)
extern rt::Array<double> fk_depth;
// Fracture conductivity at each depth of the depth table (model file)
extern rt::Array<double> fk_value;
// Depths of the percentile tables (percentile 0..100, column) (model file)
extern rt::Array2<double> fk_depth_perc;
// Fracture conductivity of the percentile tables (percentile 0..100, column) (model file)
extern rt::Array2<double> fk_value_perc;
// Percentile table column of each fracture zone (model file)
extern rt::Array<int> fzone_perc;
// Fracture porosity from frequency and matrix porosity (model file)
inline bool fpor_perm = false;
// Fracture frequency of the derived fracture porosity (model file)
inline double ffreq = 0.0;
// Matrix porosity of the derived fracture porosity (model file)
inline double matpor = 0.0;
// Unsaturated relation type by fracture zone, a kind of tnw::unsat (zonekinds.h; model file)
extern rt::Array<int> fprops_unsat_type;
// Rows of the fracture pressure-saturation table by zone (model file)
extern rt::Array<int> npstab_sizef;
// Rows of the fracture saturation-relative-permeability table by zone (model file)
extern rt::Array<int> nsktab_sizef;
// Rows of the pressure-contact-area table by fracture zone, with conarea; stored only (model file)
extern rt::Array<int> ncarea_sizef;
// Function family of the fracture relations by zone (model file)
extern rt::Array<int> unsat_functypef;
// Transition pressure head of the pseudo-soil relation by fracture zone (model file)
extern rt::Array<double> trans_pressf;
// Residual saturation by fracture zone (model file)
extern rt::Array<double> swrf;
// Shape parameter alpha of the fracture functions by zone (model file)
extern rt::Array<double> alphaf;
// Exponent beta of the fracture functions by zone (model file)
extern rt::Array<double> betaf;
// Exponent gamma of the fracture functions by zone (model file)
extern rt::Array<double> gammaf;
// Relative-permeability exponent of the fracture functions by zone (model file)
extern rt::Array<double> expnf;
// Air-entry pressure head of the fracture functions by zone (model file)
extern rt::Array<double> aentryf;
// Pore-connectivity exponent of the fracture functions by zone (model file)
extern rt::Array<double> pore_connectf;
// Lower bound of the fracture relative permeability by zone (model file)
extern rt::Array<double> krwminf;
// 1 - swrf by fracture zone (model reader)
extern rt::Array<double> swrminf;
// Pressure heads of the fracture pressure-saturation table (row, zone) (model file)
extern rt::Array2<double> pstab_pwf;
// Saturations of the fracture pressure-saturation table (row, zone) (model file)
extern rt::Array2<double> pstab_swf;
// Saturations of the fracture saturation-relative-permeability table (row, zone) (model file)
extern rt::Array2<double> sktab_swf;
// Relative permeabilities of the fracture saturation-relative-permeability table (row, zone) (model file)
extern rt::Array2<double> sktab_krwf;
// Pressure heads of the fracture contact-area table (row, zone); stored only (model file)
extern rt::Array2<double> patab_pwf;
// Contact-area fractions of the fracture contact-area table (row, zone); stored only (model file)
extern rt::Array2<double> patab_caf;

}  // namespace tnw::vr_data
