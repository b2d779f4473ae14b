// Definitions of the global model state declared in the area headers of this folder: one
// definition of each, so that a file using the state does not construct it again.
#include "velmora/model/vr_data/aftergmf.h"
#include "velmora/model/vr_data/analyses.h"
#include "velmora/model/vr_data/bc.h"
#include "velmora/model/vr_data/bcrecords.h"
#include "velmora/model/vr_data/biogeo.h"
#include "velmora/model/vr_data/density.h"
#include "velmora/model/vr_data/densitysetup.h"
#include "velmora/model/vr_data/et.h"
#include "velmora/model/vr_data/files.h"
#include "velmora/model/vr_data/fractures.h"
#include "velmora/model/vr_data/freezing.h"
#include "velmora/model/vr_data/fvolconc.h"
#include "velmora/model/vr_data/heat.h"
#include "velmora/model/vr_data/kchanges.h"
#include "velmora/model/vr_data/lines.h"
#include "velmora/model/vr_data/mbalareas.h"
#include "velmora/model/vr_data/mesh.h"
#include "velmora/model/vr_data/modelrun.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/observations.h"
#include "velmora/model/vr_data/outputcontrol.h"
#include "velmora/model/vr_data/outputfiles.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/properties.h"
#include "velmora/model/vr_data/rasters.h"
#include "velmora/model/vr_data/results.h"
#include "velmora/model/vr_data/runcontrol.h"
#include "velmora/model/vr_data/setup.h"
#include "velmora/model/vr_data/solution.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/model/vr_data/species.h"
#include "velmora/model/vr_data/state.h"
#include "velmora/model/vr_data/surface.h"
#include "velmora/model/vr_data/switches.h"
#include "velmora/model/vr_data/time.h"
#include "velmora/model/vr_data/topography.h"
#include "velmora/model/vr_data/transport.h"
#include "velmora/model/vr_data/transportbc.h"
#include "velmora/model/vr_data/traveltime.h"
#include "velmora/model/vr_data/unknowns.h"
#include "velmora/model/vr_data/walls.h"
#include "velmora/model/vr_data/zonedprops.h"
#include "velmora/model/vr_data/zones.h"

// aftergmf.h
namespace tnw::vr_data {
// The extern variables of the area headers get their storage here, while variables a header marks
// inline already have theirs there. Type and name have to agree with the header: a differing type
// does not compile, and defining an inline variable again is a redefinition. The state of
// updates.h has its two definitions in updates.cpp, so repeating them here would clash at link
// time. The constructors run in the order written, but the order against other source files is not
// fixed, so a static initializer elsewhere must not read this state.
rt::Array<double> z_old;
rt::Array<double> elev_old;
rt::Array<double> elemzcorig;
rt::Array<int> tvtopoelemmap;
rt::Array<int> iprop_ref;
rt::Array<double> kxx_ref;
rt::Array<double> kyy_ref;
rt::Array<double> kzz_ref;
rt::Array<double> kxy_ref;
rt::Array<double> kyz_ref;
rt::Array<double> kzx_ref;
// Single precision, like por and porzoned further down, while the neighbouring reference arrays
// are double. A decimal such as 0.3 is held as about 0.300000012 once widened, so a comparison
// with a double 0.3 fails; compare in float or with a tolerance.
rt::Array<float> por_ref;
rt::Array<double> stor_ref;
rt::Array<double> nodal_por;
rt::Array<double> nodal_por_old;
rt::Array<double> init_nodal_por;
rt::Array<double> abs_por_change;
rt::Array<double> nodal_surfarea;
rt::Array<double> nodal_surfarea_old;
rt::Array<double> qz_fraction;
rt::Array<double> qz_fraction_old;
rt::Array<double> nodal_reac_rate;
rt::Array<double> other_fraction;
rt::Array<double> abs_kxx_change;
rt::Array<double> abs_kyy_change;
rt::Array<double> abs_kzz_change;
rt::Array<double> nodal_abs_kxx_change;
rt::Array<double> nodal_abs_kyy_change;
rt::Array<double> nodal_abs_kzz_change;
rt::Array<double> el_kxx_old;
rt::Array<double> el_kyy_old;
rt::Array<double> el_kzz_old;
rt::Array<double> init_el_kxx;
rt::Array<double> init_el_kyy;
rt::Array<double> init_el_kzz;
rt::Array<double> init_nodal_ap;
rt::Array<double> nodal_ap;
rt::Array<double> nodal_ap_old;
rt::Array<double> abs_ap_change;
rt::Array<double> nodal_init_surf_areaf;
rt::Array<double> nodal_surfareaf;
rt::Array<double> nodal_surfareaf_old;
rt::Array<double> qz_fractionf;
rt::Array<double> nodal_reac_ratef;
rt::Array2<int> peccnt;
rt::Array2<int> pecelem;
rt::Array2<double> pecmax;
rt::Array2<int> courcnt;
rt::Array2<int> courelem;
rt::Array2<double> courmax;
rt::Array<float> dprop;
rt::Array2<float> dprop2;
}  // namespace tnw::vr_data

// analyses.h
namespace tnw::vr_data {
// Flags are held as one-byte integers. std::uint8_t is in practice unsigned char, so sending an
// element to a C++ stream writes a character rather than 0 or 1; convert it to int before
// printing.
rt::Array<std::uint8_t> sat_solve;
rt::Array<std::uint8_t> change_prim;
rt::Array<int> zone_node;
std::string v_head_file;
std::string v_conc_file;
rt::Array<double> v_head_vals;
rt::Array<double> vwpmzone;
rt::Array<double> vwolfzone;
rt::Array<int> iselectarea_pm;
rt::Array<int> iselectarea_olf;
rt::Array<double> vwpmarea;
rt::Array<double> vwolfarea;
rt::Array<int> downward_flux_els;
rt::Array<double> down_flux_el;
std::string dtfpath;
}  // namespace tnw::vr_data

// bc.h
namespace tnw::vr_data {
rt::Array<double> qbc_head;
rt::Array<double> qbc_flux;
rt::Array<double> qbc_fluxnodal;
rt::Array<double> qbc_fluxnodalpressure;
rt::Array<double> qbc_fluxnodaloutlet;
rt::Array<double> qbc_fluxtnw;
rt::Array<double> qbc_irrigation;
rt::Array<double> qbc_potentialet;
rt::Array<double> qbc_npet;
rt::Array<double> qbc_freedrainage;
rt::Array<double> qbc_simpledrain;
rt::Array<double> qbc_tunnel;
rt::Array<double> qbc_makeupwater;
rt::Array<double> qbc_simpleriver;
rt::Array<double> qbc_seepagenode;
rt::Array<double> qbc_seepage;
rt::Array<double> qbc_zerodepthgradient;
rt::Array<double> qbc_criticaldepth;
rt::Array<double> qbc_criticaldepthchan;
rt::Array<double> qbc_zerodepthgradientchan;
rt::Array<double> qbc_snowmelt;
rt::Array<double> qbc_fluidtransfer;
rt::Array<double> qbc_rainsnowmelt;
rt::Array<double> qbc_reservoir;
rt::Array<double> qbc_reservoirspillway;
rt::Array<double> qbc_nodalmassflux;
rt::Array<double> qbc_specifiedheatflux;
rt::Array<double> qbc_uniformmassremoval;
rt::Array<double> qbc_total_pet;
rt::Array<double> qbc_total_aet;
rt::Array<double> canopy_evap;
rt::Array<double> surf_evap;
rt::Array<double> pm_evap;
rt::Array<double> pm_trans;
rt::Array<double> tot_et;
rt::Array<double> stor_int_olfnodes;
rt::Array<double> rainbcflux;
rt::Array2<double> fnoreservoir;
rt::Array<std::uint8_t> simpledrain_nodeactive;
rt::Array<std::uint8_t> tunnel_nodeactive;
rt::Array<std::uint8_t> makeupwater_nodeactive;
rt::Array<std::uint8_t> seepagenode_nodeactive;
rt::Array<std::uint8_t> seepage_nodeactive;
rt::Array<double> bc_m_simpledrain_out;
rt::Array<double> bc_m_tunnel_out;
rt::Array<double> bc_m_seepage_out;
rt::Array<double> bc_m_criticaldepth_out;
rt::Array<double> snowdepth;
rt::Array<double> snowdepth_old;
rt::Array<double> qliquid;
rt::Array<double> qsnowmelt;
rt::Array<double> qsnowfall;
rt::Array<double> snowcoverelev;
rt::Array<double> snowdepthswe;
rt::Array<double> reservoir_storage_old;
rt::Array<double> reservoir_storage;
rt::Array<double> reservoir_dsdt;
rt::Array<double> reservoir_max_storage;
rt::Array<double> reservoir_min_storage;
rt::Array<double> reservoir_head;
rt::Array<double> reservoir_schedule_s;
rt::Array<double> reservoir_schedule_dsdt;
rt::Array<int> ioutrsv;
// ResSpillData is written without a qualifier, so it comes from this namespace or one around it,
// whereas types of other modules carry their own namespace. The definition needs the complete
// class, so the header has to bring in its full declaration and not a forward one.
rt::Array<ResSpillData> resspilldata;
rt::Array<int> nodetoelem2dindptr;
rt::Array<int> nodetoelem2dindices;
}  // namespace tnw::vr_data

// bcrecords.h
namespace tnw::vr_data {
rt::Array<int> hbc1_flag_nn;
rt::Array<int> ninthbc1_flag;
rt::Array2<double> tonhbc1_flag;
rt::Array2<double> toffhbc1_flag;
rt::Array2<std::uint8_t> hbc1_flag;
rt::Array<int> npanel_ffch;
rt::Array<int> nnodes_ffch;
rt::Array2<int> ffch_node;
rt::Array2<double> ton_ffch;
rt::Array2<double> toff_ffch;
rt::Array3<double> fflux_constr;
rt::Array3<std::uint8_t> fflux_constr_flag;
rt::Array2<std::uint8_t> h_constr;
rt::Array2<double> qffch;
rt::Array<std::uint8_t> done_ffch;
rt::Array<int> nvnod;
rt::Array<double> hs_bc;
rt::Array2<int> vnodlst;
rt::Array<int> j_river;
rt::Array<double> head_river;
rt::Array<double> river_constant;
rt::Array<int> jssv;
rt::Array<int> nintssv;
rt::Array2<double> ssv;
rt::Array2<double> tonssv;
rt::Array2<double> toffssv;
rt::Array<std::uint8_t> loaded;
rt::Array<int> lookup_jssv;
rt::Array<double> stressrateval;
rt::Array<std::string> esvfile;
rt::Array<double> tonesv;
}  // namespace tnw::vr_data

// biogeo.h
namespace tnw::vr_data {
rt::Array<double> csatmax;
rt::Array<int> bacterium;
rt::Array<std::uint8_t> growth;
rt::Array<double> vmax;
rt::Array<std::uint8_t> bactspec;
rt::Array2<double> yieldinit;
rt::Array2<double> yield;
rt::Array2<double> dmonod;
rt::Array2<double> dinhibit;
rt::Array<int> indexy;
rt::Array<double> cexch_dt;
rt::Array<std::string> cname;
rt::Array<int> ipchem;
rt::Array<int> ioutspec_c;
rt::Array<int> icharge;
rt::Array<double> chemc;
rt::Array<std::string> kname;
rt::Array2<double> compcompinit;
rt::Array2<double> compcomp;
rt::Array2<double> bspeccompinit;
rt::Array2<double> bspeccomp;
rt::Array2<double> akomp;
rt::Array<double> ckomp;
rt::Array<double> rconst0;
rt::Array<double> dh0;
rt::Array<double> t0;
rt::Array<double> temprconst;
rt::Array<int> disspec;
rt::Array2<int> areac;
rt::Array2<int> tempareac;
rt::Array<double> activity;
rt::Array2<int> iobswchem;
rt::Array<int> kkomp;
rt::Array<int> kinetspec;
rt::Array<int> idepend;
rt::Array2<double> rckin0;
rt::Array2<double> rckin;
rt::Array3<double> reack;
rt::Array<double> cxalt;
rt::Array2<double> stoech;
}  // namespace tnw::vr_data

// density.h
namespace tnw::vr_data {
rt::Array<double> rhof;
}  // namespace tnw::vr_data

// densitysetup.h
namespace tnw::vr_data {
rt::Array<double> ci_hs;
// The extent 7 is given here because an extern declaration with an initializer would itself be a
// definition, which a header included by several files cannot hold. The array therefore has its
// size before main starts, unlike its neighbours, which are given none here.
rt::Array<double> visc_coeff = rt::Array<double>(7);
rt::Array<double> head_dens;
rt::Array<double> conc_dens;
rt::Array<double> viscf;
rt::Array<double> rhof_old;
}  // namespace tnw::vr_data

// et.h
namespace tnw::vr_data {
rt::Array<double> cint_et;
rt::Array<double> c1_et;
rt::Array<double> c2_et;
rt::Array<double> c3_et;
rt::Array<double> thwp_et;
rt::Array<double> thfc_et;
rt::Array<double> tho_et;
rt::Array<double> than_et;
rt::Array<double> phwp_et;
rt::Array<double> phfc_et;
rt::Array<double> pho_et;
rt::Array<double> phan_et;
rt::Array<double> the1_et;
rt::Array<double> the2_et;
rt::Array<double> phe1_et;
rt::Array<double> phe2_et;
rt::Array<std::uint8_t> transpiration_sat;
rt::Array<std::uint8_t> evaporation_sat;
rt::Array<double> surf_evap_percent_pet;
rt::Array<double> init_sint_et;
rt::Array<int> nlai_et;
rt::Array2<double> lai_et_time;
rt::Array2<double> lai_et;
rt::Array<std::uint8_t> pet_from_cc;
rt::Array<int> nmcc_et;
rt::Array2<double> mcc_et_time;
rt::Array2<double> mcc_et;
rt::Array<int> nbcc_et;
rt::Array2<double> bcc_et_time;
rt::Array2<double> bcc_et;
rt::Array<double> xx_et;
rt::Array<double> yy_et;
rt::Array<std::uint8_t> rootgrowth;
rt::Array<int> rootgrowth_case;
rt::Array<int> nrdtable;
rt::Array2<double> rdtablex;
rt::Array2<double> rdtabley;
rt::Array<double> lrt_begin;
rt::Array<double> lrt_harvest;
rt::Array<double> lrt_period;
rt::Array<double> lrinit;
rt::Array<double> lrmax;
rt::Array<double> lrrate;
rt::Array<double> rootdepth;
rt::Array<double> root_depth_et;
rt::Array<int> rdf_type;
// The same class serves rdf_func and edf_func, so a change to RootDepthFunction reaches both
// arrays, while rdf_tab has a class of its own.
rt::Array<rootdepthfunctionmod::RootDepthFunction> rdf_func;
rt::Array<rootdepthtablemod::RootDepthTable> rdf_tab;
rt::Array<double> evap_depth_et;
rt::Array<rootdepthfunctionmod::RootDepthFunction> edf_func;
rt::Array<int> ipm_et_id_elem;
rt::Array<double> edf_et_el;
rt::Array<double> rdf_et_el;
rt::Array<double> tv_et_times;
rt::Array<std::string> tv_et_files;
rt::Array<double> zalai;
rt::Array<double> del_storint_et;
rt::Array<double> peff_et;
rt::Array<double> ecan_et;
rt::Array<double> pm_trans_3d;
rt::Array<double> pm_evap_3d;
rt::Array<double> noderainarea;
rt::Array<double> precip_int_et;
rt::Array<int> nprecip_int_et;
// These buffers live until static destruction after main. An end through std::abort or std::_Exit
// skips that stage, so content still held in memory must not be left for the destructors to deal
// with.
rt::Array<filebuffermod::FileBuffer> detailedetbuf;
rt::Array<int> idbget;
}  // namespace tnw::vr_data

// files.h
namespace tnw::vr_data {
std::string prefix;
}  // namespace tnw::vr_data

// fractures.h
namespace tnw::vr_data {
rt::Array<int> link_frac2pm;
rt::Array<int> ifrac_id_elem;
rt::Array2<int> ifrac_3d_elem_map;
rt::Array<double> ap;
rt::Array<double> vflong;
rt::Array<double> vflat;
rt::Array<double> satfrac;
rt::Array<double> satfrac_nod;
rt::Array<double> frac_leakage_flux;
rt::Array<double> frac_leakage_area;
rt::Array2<double> frac_disp_trans;
rt::Array2<double> frac_adv_trans;
rt::Array<double> gradx;
rt::Array<double> grady;
rt::Array<double> gradz;
rt::Array<double> normx;
rt::Array<double> normy;
rt::Array<double> normz;
rt::Array<double> x1_;
rt::Array<double> x2_;
rt::Array<double> x3_;
rt::Array<std::uint8_t> lateral_is_down;
rt::Array<std::uint8_t> long_is_horizontal;
rt::Array<double> stfrac;
rt::Array<double> frack;
rt::Array<double> fzpor;
rt::Array<std::uint8_t> fracyes;
rt::Array<double> frac_couple_length;
rt::Array<double> frac_couple_k;
rt::Array<double> frac_couple_dispersivity;
rt::Array<double> fk_depth;
rt::Array<double> fk_value;
rt::Array2<double> fk_depth_perc;
rt::Array2<double> fk_value_perc;
rt::Array<int> fzone_perc;
rt::Array<int> fprops_unsat_type;
rt::Array<int> npstab_sizef;
rt::Array<int> nsktab_sizef;
rt::Array<int> ncarea_sizef;
rt::Array<int> unsat_functypef;
rt::Array<double> trans_pressf;
rt::Array<double> swrf;
rt::Array<double> alphaf;
rt::Array<double> betaf;
rt::Array<double> gammaf;
rt::Array<double> expnf;
rt::Array<double> aentryf;
rt::Array<double> pore_connectf;
rt::Array<double> krwminf;
rt::Array<double> swrminf;
rt::Array2<double> pstab_pwf;
rt::Array2<double> pstab_swf;
rt::Array2<double> sktab_swf;
rt::Array2<double> sktab_krwf;
rt::Array2<double> patab_pwf;
rt::Array2<double> patab_caf;
}  // namespace tnw::vr_data

// freezing.h
namespace tnw::vr_data {
rt::Array<double> temperature_pm;
rt::Array<double> ton_atm_temp;
rt::Array<std::string> atm_temp_raster_fnames;
rt::Array2<double> atm_temp_timeseries;
rt::Array<double> atm_temp;
rt::Array<double> tcop_heat_t;
rt::Array<double> tcop_heat_cop;
rt::Array<double> tcop_cool_t;
rt::Array<double> tcop_cool_cop;
rt::Array<double> ton_heating_load;
rt::Array<double> toff_heating_load;
rt::Array<double> q_heating_load;
rt::Array<double> ton_cooling_load;
rt::Array<double> toff_cooling_load;
rt::Array<double> q_cooling_load;
}  // namespace tnw::vr_data

// fvolconc.h
namespace tnw::vr_data {
rt::Array<std::string> fvolconcthreshnames;
rt::Array2<double> fvolconcthresh;
rt::Array2<std::int32_t> fvolconcthreshchosen;
rt::Array<double> vwaternodal;
rt::Array2<int> ifvolconc;
}  // namespace tnw::vr_data

// heat.h
namespace tnw::vr_data {
rt::Array<double> el_por;
rt::Array<double> el_kxx;
rt::Array<double> el_kyy;
rt::Array<double> el_kzz;
rt::Array<double> init_temperature;
rt::Array<double> t_a;
rt::Array<double> amp_t_a;
rt::Array<double> phase_t_a;
rt::Array<double> per_t_a;
rt::Array<double> ton_t_a;
rt::Array<double> toff_t_a;
rt::Array<double> rho_a;
rt::Array<double> ton_rho_a;
rt::Array<double> toff_rho_a;
rt::Array<double> p_a;
rt::Array<double> ton_p_a;
rt::Array<double> toff_p_a;
rt::Array<double> c_a;
rt::Array<double> ton_c_a;
rt::Array<double> toff_c_a;
rt::Array<double> hum_a;
rt::Array<double> ton_hum_a;
rt::Array<double> toff_hum_a;
rt::Array<double> v_wind;
rt::Array<double> amp_v_wind;
rt::Array<double> phase_v_wind;
rt::Array<double> per_v_wind;
rt::Array<double> ton_v_wind;
rt::Array<double> toff_v_wind;
rt::Array<double> lat_vap;
rt::Array<double> ton_lat_vap;
rt::Array<double> toff_lat_vap;
rt::Array<double> suct;
rt::Array<double> ton_suct;
rt::Array<double> toff_suct;
rt::Array<double> jsn;
rt::Array<double> amp_jsn;
rt::Array<double> phase_jsn;
rt::Array<double> per_jsn;
rt::Array<double> ton_jsn;
rt::Array<double> toff_jsn;
rt::Array<timevaluetablemod::TimeValueTable> tvjsn;
rt::Array<int> tvjsnmap;
rt::Array<double> drag;
rt::Array<double> ton_drag;
rt::Array<double> toff_drag;
rt::Array<double> netlong;
rt::Array<double> ton_netlong;
rt::Array<double> toff_netlong;
rt::Array<double> cloud;
rt::Array<double> ton_cloud;
rt::Array<double> toff_cloud;
rt::Array<double> relhum;
rt::Array<double> ton_relhum;
rt::Array<double> toff_relhum;
rt::Array<double> vx;
rt::Array<double> vy;
rt::Array<double> vz;
}  // namespace tnw::vr_data

// kchanges.h
namespace tnw::vr_data {
rt::Array<int> zmod_node;
rt::Array<int> nintzmod;
rt::Array2<double> tonzmod;
rt::Array2<double> toffzmod;
rt::Array2<double> znew;
rt::Array<int> hbc1_elev_nn;
// Sized at start-up to 3 entries, in the same way as visc_coeff, so code that fills it needs no
// allocation first. The other arrays of this block get no size here.
rt::Array<double> perm_k = rt::Array<double>(3);
rt::Array<int> jperm;
rt::Array<int> nintperm;
rt::Array2<double> perm_k_init;
rt::Array2<double> tonperm;
rt::Array2<double> toffperm;
rt::Array2<std::uint8_t> perm_flag;
rt::Array<std::uint8_t> permafrost_3d_element;
rt::Array<double> perm_por_init;
rt::Array<double> perm_dstar_init;
rt::Array<std::uint8_t> permafrost_frac_element;
rt::Array<int> jsoilfrost;
rt::Array<int> nintsoilfrost;
rt::Array2<double> ton_soilfrost;
rt::Array2<double> toff_soilfrost;
rt::Array2<double> k_soilfrost;
rt::Array<double> soilfrost_kxx_init;
rt::Array<double> soilfrost_kyy_init;
rt::Array<double> soilfrost_kzz_init;
rt::Array<int> tvk_npanel;
rt::Array<int> tvk_nelem;
rt::Array2<double> tvk_ton;
rt::Array2<int> tvk_elist;
rt::Array3<double> tvk_kx;
rt::Array3<double> tvk_ky;
rt::Array3<double> tvk_kz;
rt::Array<double> tvk_ton_max;
rt::Array<double> kred_imped;
rt::Array<double> kred_kmin;
rt::Array<double> kred_tupdate;
rt::Array<int> kred_npanel;
rt::Array<int> kred_nelem;
rt::Array2<double> kred_ton;
rt::Array2<double> kred_toff;
rt::Array2<int> kred_elist;
rt::Array2<double> kred_factor;
// A single object rather than an array, so its default constructor runs once before main and there
// is one plan for the whole process.
mineplanmod::MinePlanType mineplan;
}  // namespace tnw::vr_data

// lines.h
namespace tnw::vr_data {
rt::Array<int> wellpmlink;
rt::Array<int> wellzonenum;
rt::Array<double> wellvlong;
rt::Array<double> wellscreenradius;
rt::Array<double> wellcasingradius;
rt::Array<double> wellcplcond;
rt::Array<double> wellcpllngth;
rt::Array<double> wellcpldispersivity;
rt::Array<std::uint8_t> wellinfilled;
rt::Array<int> wellinfilledzone;
rt::Array<int> welltype;
rt::Array<double> wellfrictn;
rt::Array<double> wellhwcoeff;
rt::Array<double> wellminhead;
rt::Array<int> jq_elem;
rt::Array<int> jq_elem_f;
rt::Array<int> tilepmlink;
rt::Array<int> tilezonenum;
rt::Array<double> tilevlong;
rt::Array<double> tilescreenradius;
rt::Array<double> tilecasingradius;
rt::Array<double> tilecplcond;
rt::Array<double> tilecpllngth;
rt::Array<std::uint8_t> tileinfilled;
rt::Array<int> tileinfilledzone;
rt::Array<int> tiletype;
rt::Array<double> tilefrictn;
rt::Array<double> tilehwcoeff;
rt::Array<double> tileminhead;
}  // namespace tnw::vr_data

// mbalareas.h
namespace tnw::vr_data {
rt::Array<int> ambunit;
rt::Array<std::string> areaid_mb;
rt::Array<int> layerstart_mb;
rt::Array<int> layerend_mb;
// std::int32_t fixes the width at 32 bits. On the usual platforms it is the same type as int, so
// an Array2 of either can be passed to the same routine there; the one-byte flags of
// activeelems_mb are a different type and cannot.
rt::Array2<std::int32_t> iselectarea_mb;
rt::Array2<std::int32_t> activenodes_mb;
rt::Array<std::uint8_t> activeelems_mb;
rt::Array<double> zoned_mbal_precip;
rt::Array2<double> zoned_mbal_et;
rt::Array2<double> zoned_mbal_storage;
rt::Array2<double> zoned_mbal_hflux_pos;
rt::Array2<double> zoned_mbal_hflux_neg;
rt::Array2<double> zoned_mbal_vflux_pos;
rt::Array2<double> zoned_mbal_vflux_neg;
rt::Array2<double> zoned_mbal_volume;
}  // namespace tnw::vr_data

// mesh.h
namespace tnw::vr_data {
rt::Array<double> x;
rt::Array<double> y;
rt::Array<double> z;
rt::Array<double> elev;
// Six values of fixed count, so a std::array is used and no allocation is needed. Its constant
// initializer is in place before the constructors of the surrounding arrays run, and the zeros
// stand until the values are set.
std::array<double, 6> meshaabb = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
rt::Array<double> nodal_3d_volume;
rt::Array<double> nodal_frac_volume;
rt::Array<double> nodal_olf_volume;
rt::Array<double> nodal_chan_volume;
rt::Array<double> nodal_well_volume;
rt::Array<double> nodal_tile_volume;
}  // namespace tnw::vr_data

// modelrun.h
namespace tnw::vr_data {
rt::Array<std::string> title;
unitsystemmod::UnitSystem units;
rt::Array<double> flux1d_pest;
// The declaration is in traveltime.h although the definition stands in this block, so adding it to
// the traveltime.h block as well would be a redefinition. The array exists only while the
// travel-time analysis keeps it, so code outside the analysis has to allow for its absence.
rt::Array<double> tt_pdf;
// Also declared in traveltime.h. The slots run through the wells and, within a well, through its
// nodes: with 3 nodes in the first well and 2 in the second, the second node of the second well is
// slot 5. Overland observation points have their own array, owpdf_olf.
rt::Array<double> owpdf;
// These format strings start empty, unlike tfmt2 and tfmt3 in the time.h block, which carry their
// text from the start. They have to be filled before anything formats a line with them.
std::string fmt1;
std::string fmt2;
std::string fmt3;
std::string fmt3_sublist;
std::string fmt_out_only;
rt::Array<double> xi;
rt::Array<double> yi;
rt::Array<double> zi;
rt::Array<double> preconhead;
rt::Array<double> compaction;
rt::Array<double> compdt;
rt::Array<double> compdt2;
std::string signature_file_out;
std::string signature_file_in;
rt::Array<double> tv_pm_times;
rt::Array<std::string> tv_pm_files;
}  // namespace tnw::vr_data

// numbering.h
namespace tnw::vr_data {
rt::Array2<int> in;
rt::Array<int> iprop_dual;
rt::Array<int> link_pm2d;
rt::Array2<int> linkpmwallnode;
rt::Array<int> linkpmwallelem;
rt::Array<int> linkwallnodepm;
rt::Array2<int> inolf;
rt::Array<int> link_pm2olf;
rt::Array<int> is_wallnode;
rt::Array2<int> link_olf2wall;
rt::Array<int> wallelemid;
rt::Array<int> iolf_3d_elem_map;
rt::Array2<int> inf;
rt::Array<int> link_pm2frac;
rt::Array2<int> chanin;
rt::Array2<int> wellin;
rt::Array2<int> tilein;
rt::Array<int> pmchanlink;
rt::Array<int> pmwelllink;
rt::Array<int> pmtilelink;
}  // namespace tnw::vr_data

// observations.h
namespace tnw::vr_data {
rt::Array<std::string> watertableobsnames;
rt::Array<int> watertableobsnodes;
rt::Array<int> iwattab;
rt::Array<int> nn_obsw;
rt::Array2<int> jobs;
rt::Array<std::string> obs_well_name;
rt::Array<int> iobs;
rt::Array<std::string> iso_well_name;
rt::Array<double> tiso;
rt::Array<int> iiso;
rt::Array<std::string> label_hyd;
rt::Array2<int> hydlist;
rt::Array<int> nnlist_hyd;
rt::Array<int> ihydgrf;
rt::Array<double> hyd_olf_flux;
rt::Array<double> hyd_pm2olf_flux;
rt::Array<int> hydgrf_node_is;
rt::Array<double> a_olf_flux;
rt::Array<double> a_chan_flux;
rt::Array<double> hyd_chan_flux;
rt::Array<double> hyd_pmolf2chan_flux;
rt::Array2<double> amatholf;
}  // namespace tnw::vr_data

// outputcontrol.h
namespace tnw::vr_data {
rt::Array<int> ibdindx;
rt::Array<int> ibdbal;
}  // namespace tnw::vr_data

// outputfiles.h
namespace tnw::vr_data {
// Being a global object, it is destroyed after main in reverse order of definition: after the
// objects defined below it in this file and before those above it, such as prefix. Its destructor
// may therefore still use the earlier ones but not the later ones.
outfiletrackermod::OutFileTracker outfilewriter;
std::string output_line;
}  // namespace tnw::vr_data

// particles.h
namespace tnw::trace_particle {
trace tr;
// This block reopens tnw::trace_particle and not tnw::vr_data. Moved into the other namespace, the
// line would define a new, unrelated variable and leave the one declared in the header without
// storage, which shows up as an undefined symbol at link time.
rt::Array<particle> ptc;
}  // namespace tnw::trace_particle

// properties.h
namespace tnw::vr_data {
rt::Array<int> iprop;
rt::Array<int> iprop_prev;
}  // namespace tnw::vr_data

// rasters.h
namespace tnw::vr_data {
timerastertablemod::TimeRasterTable tv_lai_et;
rt::Array<KTempRasterEntry> tvktempraster;
rt::Array<double> tvktemprasterfactor;
}  // namespace tnw::vr_data

// results.h
namespace tnw::vr_data {
rt::Array<double> pecx;
rt::Array<double> pecy;
rt::Array<double> pecz;
rt::Array<double> pecx2;
rt::Array<double> pecy2;
rt::Array<double> pecz2;
rt::Array<double> satpm;
rt::Array<double> satpm_old;
rt::Array<double> satpm_nod;
rt::Array<double> satpm_nod_old;
rt::Array<double> elemental_3d_volume_voids;
rt::Array<double> elemental_3d_volume;
rt::Array<double> nodal_3d_volume_voids;
rt::Array<double> volwatercontentpm;
rt::Array<double> volwatercontentdual;
rt::Array<double> vxd;
rt::Array<double> vyd;
rt::Array<double> vzd;
rt::Array<double> satpmd;
rt::Array<double> satpmd_old;
rt::Array<double> satpmd_nod;
rt::Array<double> satpmd_nod_old;
rt::Array<double> cumulative_gb;
rt::Array<csvheadoutputtype> csvheadoutput;
rt::Array<namedindexlistmod::NamedIndexList> csvfluxoutput;
rt::Array<int> ioutfc;
rt::Array<int> iboutfc;
rt::Array<int> ioutfsg;
rt::Array<int> fvol_node_is;
rt::Array<std::string> fvol_name;
rt::Array<std::uint8_t> fvolbylayer;
rt::Array<std::uint8_t> fvolbysheet;
rt::Array2<int> fvollayers;
rt::Array<int> nfvol_anodes;
rt::Array2<int> j_fvola;
rt::Array<int> nfvol_cnodes;
rt::Array2<int> j_fvolc;
rt::Array<int> ifslice;
rt::Array2<double> fluid_slice_mat;
rt::Array2<double> fluid_slice_mat_neg;
rt::Array2<std::int32_t> fluid_slice_active;
rt::Array2<std::int32_t> fluid_slice_contributing;
rt::Array2<double> fluid_slice_layer_pm;
rt::Array2<double> fluid_slice_layer_pm_neg;
rt::Array<std::uint8_t> fvolelems;
rt::Array<int> n_elem_zoned_mbal;
rt::Array<int> n_node_zoned_mbal;
rt::Array<int> n_sur_elem_zoned_mbal;
rt::Array<int> n_sur_node_zoned_mbal;
rt::Array2<int> elem_zoned_mbal;
rt::Array2<int> node_zoned_mbal;
rt::Array2<int> sur_elem_zoned_mbal;
rt::Array2<int> sur_node_zoned_mbal;
rt::Array<int> ifzbal;
rt::Array<double> swb_depths;
rt::Array<double> stor_depth;
rt::Array<double> exchange_fluid_olfz;
}  // namespace tnw::vr_data

// runcontrol.h
namespace tnw::vr_data {
std::string color_input_file;
}  // namespace tnw::vr_data

// setup.h
namespace tnw::vr_data {
rt::Array<double> vxtet;
rt::Array<double> vytet;
rt::Array<double> vztet;
// Single precision, whereas vxtet, vytet and vztet are double. Ten million entries take 40 MB here
// against 80 MB there, but a value copied over keeps only about seven significant digits, and a
// routine that takes one element type does not accept the other.
rt::Array<float> vxtetd;
rt::Array<float> vytetd;
rt::Array<float> vztetd;
rt::Array<double> nodal_depth;
rt::Array2<int> iprop_nd;
}  // namespace tnw::vr_data

// solution.h
namespace tnw::vr_data {
std::string flow_field_file;
std::string velocity_field_file;
std::string flow_restart_file_name;
rt::Array2<double> inflcoeffthreshold;
rt::Array<int> inflcoeffindptr;
}  // namespace tnw::vr_data

// solver.h
namespace tnw::vr_data {
rt::Array<int> ia;
rt::Array<int> ja;
rt::Array<int> iadpiv;
rt::Array<double> r;
rt::Array<double> gb;
rt::Array<int> lorder;
}  // namespace tnw::vr_data

// species.h
namespace tnw::vr_data {
rt::Array<double> al;
rt::Array<double> at;
rt::Array<double> atv;
rt::Array<double> bdens;
rt::Array2<double> tortratio;
rt::Array<double> por_eff_trans;
rt::Array<double> trexch;
rt::Array<double> xkk;
rt::Array<double> alphak;
rt::Array<double> xkxw;
rt::Array<double> tort;
rt::Array<double> porim;
rt::Array<double> dmtc;
rt::Array<std::uint8_t> is_reactive_silica;
rt::Array<std::uint8_t> affects_fluid_props;
rt::Array<std::uint8_t> do_solve_trans;
rt::Array<std::uint8_t> specmob;
rt::Array<std::uint8_t> kd2rf_frac;
rt::Array<int> ipconc;
rt::Array<int> npa;
rt::Array<int> ispmb;
rt::Array<int> imbsum;
rt::Array<int> imbc;
rt::Array<double> diffrac;
rt::Array<double> root_uptake_partition;
rt::Array2<double> clambda_f;
rt::Array2<double> rfrac;
rt::Array2<double> kdfrac;
rt::Array2<double> clambda_o;
rt::Array2<double> rolf;
rt::Array2<int> kparen;
rt::Array2<double> aparen;
rt::Array2<int> iobswc;
rt::Array<int> iobswqz;
rt::Array<int> iobswqzf;
rt::Array2<double> clambda;
rt::Array<double> cexch;
rt::Array<double> help;
rt::Array<int> phase;
rt::Array<int> ioutspec;
rt::Array<int> exspec;
rt::Array<int> cmolfac;
rt::Array<double> csat;
rt::Array<double> dblkd;
rt::Array<double> exchc;
rt::Array<double> sdmchange;
rt::Array2<double> colloid_retention;
rt::Array2<double> colloid_detach;
rt::Array2<double> colloid_exch;
rt::Array2<double> colloid_transfer;
rt::Array2<double> colloid_decaysolid;
rt::Array<std::uint8_t> zoned_colloid;
rt::Array<std::uint8_t> zoned_colloid_dual;
rt::Array<double> pm_a21;
rt::Array<double> pm_a22;
rt::Array<double> pm_f2;
rt::Array<double> dual_a21;
rt::Array<double> dual_a22;
rt::Array<double> dual_f2;
rt::Array2<double> exchange_mass_olfz;
rt::Array<int> iexolfmass;
rt::Array<int> nodtyp_t;
rt::Array<std::uint8_t> icc;
rt::Array<std::uint8_t> type3;
rt::Array<int> bdlinktype;
rt::Array<double> vaim;
rt::Array<double> vbim;
rt::Array<double> vcim;
rt::Array<double> vfim;
rt::Array2<double> dkd;
rt::Array<std::uint8_t> freundlich_pm;
rt::Array<std::uint8_t> freundlich_dual;
rt::Array2<double> freundlich_coeff;
rt::Array2<double> freundlich_exp;
rt::Array<std::uint8_t> langmuir_pm;
rt::Array2<double> langmuir_capacity;
rt::Array2<double> langmuir_affinity;
rt::Array2<double> nonlin_decay_coeff;
rt::Array2<double> nonlin_decay_ref_sat;
rt::Array2<double> nonlin_decay_exp;
rt::Array2<double> nonlin_decay_coeff_temp;
rt::Array<double> nonlin_decay_ref_temp;
rt::Array<double> nonlin_decay_act_energy;
rt::Array<double> nonlin_decay_ref_temp_dual;
rt::Array<double> nonlin_decay_act_energy_dual;
rt::Array<std::uint8_t> do_dstar;
rt::Array2<double> dstarx;
rt::Array2<double> dstary;
rt::Array2<double> dstarz;
rt::Array2<double> redox_capacity;
rt::Array2<double> redox_stochio;
rt::Array2<double> redox_rate;
rt::Array2<double> redox_limit;
rt::Array<double> redox_capacity_nodal;
rt::Array<double> redox_capacity_nodal_old;
rt::Array<double> varedox;
rt::Array<double> vbredox;
rt::Array<double> vcredox;
rt::Array<double> vfredox;
rt::Array<double> conc_nonlin;
rt::Array<int> nkdsc;
rt::Array<int> kd_scaling_species;
rt::Array2<double> kd_scaling_c;
rt::Array2<double> kd_scale;
rt::Array<double> fluxdch;
rt::Array<double> massipm;
rt::Array<double> massidual;
rt::Array<double> massif;
rt::Array<double> massio;
rt::Array<double> misorbed;
rt::Array<double> mitchan;
rt::Array<double> mitile;
rt::Array<double> mitwell;
rt::Array<double> midp;
rt::Array<double> massi_solidpm;
rt::Array<double> massi_soliddual;
rt::Array<double> mass_solidpm;
rt::Array<double> mass_soliddual;
rt::Array<double> misorbedf;
rt::Array<double> misorbedo;
rt::Array<double> sstore_sum;
rt::Array<double> totalmassin;
rt::Array<double> totalmassout;
rt::Array<double> totalmassstored;
rt::Array<double> massitot;
rt::Array2<double> masssorbedpm;
rt::Array2<double> fluid_slice_mat_a;
rt::Array2<double> fluid_slice_mat_d;
rt::Array2<double> fluid_slice_mat_a_neg;
rt::Array2<double> fluid_slice_mat_d_neg;
rt::Array2<double> fluid_slice_layer_pm_a;
rt::Array2<double> fluid_slice_layer_pm_d;
rt::Array2<double> fluid_slice_layer_pm_a_neg;
rt::Array2<double> fluid_slice_layer_pm_d_neg;
rt::Array2<int> imslice;
rt::Array2<double> cumulative_mass;
}  // namespace tnw::vr_data

// state.h
namespace tnw::vr_data {
rt::Array<double> hnew;
rt::Array<double> hold;
rt::Array<double> dr_prop;
rt::Array<double> nodal_ice_sat;
rt::Array<double> nodal_ice_sat_old;
rt::Array<double> nodal_ice_sat_dual;
rt::Array<double> nodal_ice_sat_dual_old;
rt::Array<double> storint_et;
rt::Array<double> old_storint_et;
rt::Array<int> canopystate;
rt::Array<int> canopystateold;
rt::Array<double> canopyintervalsz;
rt::Array<double> canopyintervalszold;
// One index here, while immiscible_component_masstot and the other work arrays of the
// transportbc.h block have two, source and component. The same subscripts therefore cannot be used
// for both.
rt::Array<double> immiscible_component_mass;
rt::Array<double> keep_icm;
}  // namespace tnw::vr_data

// surface.h
namespace tnw::vr_data {
rt::Array<int> link_olf2pm;
rt::Array<int> link_wall2olf;
rt::Array<int> iolf_id_elem;
rt::Array<int> ipm_olf_elem_map;
rt::Array<std::uint8_t> is_manning_t;
rt::Array<std::uint8_t> interp_manning_t;
rt::Array<int> ntime_manning;
rt::Array2<double> ton_manning_t;
rt::Array2<double> manning_t;
rt::Array2<double> xyfrictionsave;
rt::Array<double> xfrictn;
rt::Array<double> yfrictn;
rt::Array<double> obstsh;
rt::Array<double> olf_couple_length;
rt::Array<double> olf_couple_dispersivity;
rt::Array<double> heat_couple_length;
rt::Array<double> albedo_dry;
rt::Array<double> albedo_sat;
rt::Array<timevaluetablemod::TimeValueTable> timefrictionscale;
rt::Array<TimeVaryingFriction> tvfriction;
rt::Array<double> snowdensity;
rt::Array<double> snowmeltingconst;
rt::Array<double> sublimationconst;
rt::Array<double> thresholdtemp;
rt::Array<double> initialsnowdepth;
rt::Array<double> rillsh;
rt::Array<std::uint8_t> inactive_olfe;
timevaryingmaskmod::TimeVaryingMask impsurfmask;
rt::Array<double> bottom_leakage_flux;
rt::Array<double> bottom_leakage_area;
rt::Array<double> bottom_leakage_flux_dual;
rt::Array2<double> bot_disp_trans;
rt::Array2<double> bot_adv_trans;
rt::Array2<double> bot_disp_trans_dual;
rt::Array2<double> bot_adv_trans_dual;
rt::Array<double> volong;
rt::Array<double> volat;
rt::Array<double> maxwaterdeptholf;
rt::Array<int> chanpmlink;
rt::Array<double> chanvlong;
rt::Array<int> chanzonenum;
rt::Array<int> chantype;
rt::Array<double> chanfrictn;
rt::Array<double> chanrillstor;
rt::Array<double> chanobstructstor;
rt::Array<double> chanradius;
rt::Array<double> chanwidth;
rt::Array<double> chantrapbankangle;
rt::Array<double> chanbankheight;
rt::Array<double> chanstrmbedthick;
rt::Array<double> chanstrmbedk;
rt::Array<double> chanincisiondepth;
rt::Array<double> chanweirconstant;
rt::Array<timevaluetablemod::TimeValueTable> chanstrmbedktv;
rt::Array<int> nchantab;
rt::Array2<double> chantabd;
rt::Array2<double> chantabaf;
rt::Array2<double> chantabwp;
rt::Array2<double> chantabtw;
rt::Array<double> chanincisiondepthnodal;
rt::Array<double> maxwaterdepthchan;
}  // namespace tnw::vr_data

// switches.h
namespace tnw::vr_data {
rt::Array<std::string> spname;
}  // namespace tnw::vr_data

// time.h
namespace tnw::vr_data {
rt::Array<double> target_time;
rt::Array<double> output_time;
rt::Array<double> tvmaxtstepton;
rt::Array<double> tvmaxtstep;
rt::Array<double> dc_max;
rt::Array<int> i_dc_max;
rt::Array<double> dc_allowed;
rt::Array<double> tcontroldata;
// Fortran edit descriptors: a number 6 wide with 2 decimals, three numbers 17 wide with 5
// decimals, then text, which puts the text after 6 + 3 * 17 = 57 characters. The first field has 3
// places before the point, so 999.99 fits and 1000.00 does not; Fortran fills a field that is too
// narrow with asterisks.
std::string tfmt2 = "(f6.2,3(f17.5),a)";
// Text alternating with one real and two integers, so the list of values has to come in that
// order: text, real, text, integer, text, integer, text. The real has 17 - 5 - 1 = 11 places for
// sign and whole digits, and an i6 field holds at most 999999.
std::string tfmt3 = "(a,f17.5,a,i6,a,i6,a)";
}  // namespace tnw::vr_data

// topography.h
namespace tnw::vr_data {
rt::Array<int> tvtopotonindx;
rt::Array<int> pmtopondstr;
rt::Array<double> tvtopoton;
rt::Array2<double> tvtopoval;
}  // namespace tnw::vr_data

// transport.h
namespace tnw::vr_data {
// One flat array with the unknowns of a species next to each other. With nunk = 1000, species 3 at
// unknown 20 is entry 2 * 1000 + 20 = 2020, and 4 species need 4000 entries. Since nunk is part of
// the index, both arrays have to be laid out anew if the number of unknowns changes.
rt::Array<double> cnew;
rt::Array<double> cold;
// The same index formula as for cnew applies, so one computed position addresses the mobile and
// the immobile value of a species at an unknown. A change to the layout of one has to be made in
// the other.
rt::Array<double> cimnew;
rt::Array<double> cimold;
// Indexed by node and mobile species, not by the flat formula of cnew. The first index ends at nn,
// the last porous-medium unknown, so unknown numbers of the overland, fracture or line blocks do
// not fit here, and the second ends at nspeciesmob rather than nsptot.
rt::Array2<double> csolid;
rt::Array2<double> csolid_old;
rt::Array2<double> csolid_dual;
rt::Array2<double> csolid_dual_old;
// Holds one entry per mobile species, while is_temperature below has one per species. A loop up to
// nsptot may test is_temperature throughout but has to stop using this array after nspeciesmob.
rt::Array<std::uint8_t> is_colloid;
rt::Array<std::uint8_t> is_temperature;
}  // namespace tnw::vr_data

// transportbc.h
namespace tnw::vr_data {
// The zone flag is to be tested before the tables that follow. With exponential_q set, a zone can
// be flagged while its panels, times and strengths carry no input, so the flag alone does not show
// that the tables can be read.
rt::Array<std::uint8_t> zoned_zero_source;
rt::Array<int> npanels_bc0;
// The times have no species index: the panels of a zone are common to its species. A zone with 2
// panels and 3 species has 2 on times and 2 off times but 6 strengths in mass_bc0.
rt::Array2<double> ton_bc0;
rt::Array2<double> toff_bc0;
rt::Array3<double> mass_bc0;
rt::Array3<double> partition_coeff_bc0;
// Indexed by species alone, so one threshold holds for a species in whichever zone its zero-order
// source lies.
rt::Array<double> sat_thresh_bc0;
rt::Array<std::uint8_t> zoned_first_source;
// Bounds the panel loop of a zone. The tables below are rectangular, so they need room for
// max_npanel_bc_fost panels in each zone: with zones of 1 and 4 panels both rows have room for 4,
// and in the first row just panel 1 carries input.
rt::Array<int> npanels_bc_fost;
rt::Array2<double> ton_bc_fost;
rt::Array2<double> toff_bc_fost;
// Limiting concentration and rate are looked up with the same zone, panel and species, while the
// times above lack the species index. Both arrays need equal extents, since a first-order term
// combines the two at one position.
rt::Array3<double> cmax_bc_fost;
rt::Array3<double> kmt;
// Has a meaning only when krestarc is set; test that switch and not whether the name is empty.
std::string transport_restart_file_name;
// Work space of the flux limiter, of use only when flux_limiter is set. During the limiter rounds
// assemble_advection_only in transport.h sends boundary and exchange terms to the right-hand side
// with the current concentrations, so these arrays belong to the iteration and do not describe the
// model.
rt::Array<double> gb2;
rt::Array<double> delconc;
rt::Array<double> rdiag;
rt::Array<int> iups2;
// Counts nodes per zone, and these counts cut up the flat list node_bc1, which has no zone index.
// With counts 3 and 2, the first zone takes entries 1 to 3 and the second entries 4 and 5; the
// counts add up to nbc1tot. Changing a count without the list shifts the nodes of the zones that
// follow.
rt::Array<int> nbc1;
rt::Array<int> node_bc1;
rt::Array<int> nbc1_conc;
// Unlike the source terms above, first-type times carry a species index, so the species of a zone
// may switch at different times. A zone with 2 panels and 3 species has 6 on times, 6 off times
// and 6 concentrations, and a panel has to be searched for each species separately.
rt::Array3<double> ton_bc1;
rt::Array3<double> toff_bc1;
rt::Array3<double> conc_bc1;
// A working copy with the same three indices as conc_bc1. Transport can alter it while the values
// read from the model file stay as they were given.
rt::Array3<double> conc_bc1mem;
// Two indices against the three of the panel tables: the panel has already been chosen when a
// value is stored here, so an entry holds just for the current time and has to be renewed when the
// time moves on.
rt::Array2<double> current_bc1_conc;
rt::Array<std::uint8_t> zone_bc1_active;
rt::Array<std::uint8_t> nbc1_init;
rt::Array<std::uint8_t> nbc1_tnw;
// The four name lists count for zones whose nbc1_tnw flag is set; a zone with panel input has no
// use for them. The concentrations such a zone receives are kept in conctnw, in the order of its
// nodes in the list.
rt::Array<std::string> nbc1_mapping_file;
rt::Array<std::string> nbc1_cdata_file;
rt::Array<std::string> nbc1_outnode_set;
rt::Array<std::string> nbc1_cout_file;
// One number per first-type node, so it runs parallel to node_bc1 and has nbc1tot entries. With
// rand_conc_seed at 0 the numbers depend on the clock and two runs differ; a fixed non-zero seed
// makes a run repeatable.
rt::Array<double> my_random_number;
// Plays the part for the second type that nbc1 plays for the first: the counts divide the flat
// list node_bc2, and their sum is nbc2tot.
rt::Array<int> nbcmf;
rt::Array<int> node_bc2;
// Runs parallel to node_bc2, one weight per listed node and not per mesh node. It has to be read
// with the position in the list: if node 57 is entry 4 of the list, its weight is entry 4. A node
// listed in two zones has two weights.
rt::Array<double> mflux_norm;
rt::Array<int> nbc2_mflux;
// Time, flux and inflow temperature share the index order zone, panel, species, so one panel
// search gives the position in all four arrays.
rt::Array3<double> ton_bc2;
rt::Array3<double> toff_bc2;
rt::Array3<double> mflux_bc2;
rt::Array3<double> mflux_temp;
// The panel index is gone, as in current_bc1_conc. The value belongs to the current time, and
// zone_bc2_active tells which zones are in force.
rt::Array2<double> current_bc2_rate;
rt::Array<std::uint8_t> zone_bc2_active;
// From here to cflbc3m the entries are sums per species and not per zone, so contributions of
// different zones to one species meet in one entry and cannot be separated afterwards.
rt::Array<double> cflbcmf;
rt::Array<double> cflbcmf_flowbcformat;
rt::Array<double> mflux_temp_flowbcformat;
rt::Array<double> mflux_unifout_dissolved;
rt::Array<double> mflux_unifout_adsorbed;
rt::Array<double> cflbc3;
rt::Array<double> cflbc3m;
// Counts faces, not nodes. The flat lists iel_bc3 and iface_bc3 are cut up by it: with 2 and 3
// faces, the second zone has entries 3 to 5.
rt::Array<int> nbc3;
rt::Array<int> iel_bc3;
// A local face number, which identifies a face only together with the element at the same position
// in iel_bc3. Both lists have nbc3tot entries and have to be reordered together.
rt::Array<int> iface_bc3;
rt::Array<std::uint8_t> giveflux;
// Counts only for zones whose giveflux flag is set; for the others the inflow does not come from a
// given flux, so the flag has to be tested first.
rt::Array<double> fnormbc3;
rt::Array<std::uint8_t> flushing;
rt::Array<int> nbc3_conc;
rt::Array<int> nbc3_case;
rt::Array3<double> ton_bc3;
rt::Array3<double> toff_bc3;
// First index zone, second panel, third species, as in the first type; conc_bc3mem is the copy
// transport works on and current_bc3_conc keeps the current values without the panel index.
rt::Array3<double> conc_bc3;
rt::Array3<double> conc_bc3mem;
rt::Array2<double> current_bc3_conc;
rt::Array<std::uint8_t> zone_bc3_active;
// Inflow and visited flag go by unknown, not by zone or face, and are needed when
// bc3_needs_total_inflow is set. Neighbouring faces share nodes, so the same unknown can turn up
// several times in a pass over the faces.
rt::Array<double> bc3_total_inflow;
rt::Array<std::uint8_t> bc3_node_visited;
rt::Array2<int> bc3frac_id;
// The panel times have one index, with no edge, zone or species, so the bc3frac_npanel panels are
// common to the fracture edges. This differs from ton_bc3, where zone and species have times of
// their own.
rt::Array<double> bc3frac_ton;
rt::Array<double> bc3frac_toff;
rt::Array2<double> bc3frac_conc;
// Dispersivities go by zone and not by element, so an element has to be mapped to its fracture or
// overland zone before the lookup.
rt::Array<double> alfrac;
rt::Array<double> atfrac;
rt::Array<double> alolf;
rt::Array<double> atolf;
// Indexed by source, with the node number as its value, while the decay constants in the next
// array are indexed by component. With ndisnod = 4 and n_mixture_components = 2 there are 4 nodes,
// 2 decay constants and 8 entries in each table of source and component.
rt::Array<int> immiscible_nd;
rt::Array<double> immiscible_source_decay_lambda;
rt::Array2<double> immiscible_component_solubility;
rt::Array2<double> immiscible_component_molecular_weight;
rt::Array2<double> immiscible_other_moles;
// This and the three arrays after it are work space of the dissolution, with the same source and
// component indices as the input tables above. They change during the run and the input does not
// belong in them.
rt::Array2<double> immiscible_component_masstot;
rt::Array2<double> immiscible_source_decayed;
rt::Array2<double> immiscible_source_dissolved;
rt::Array2<double> dismsum;
}  // namespace tnw::vr_data

// traveltime.h
namespace tnw::vr_data {
// Links a production element to its data in two steps: for entry i, column 1 gives the mesh
// element and column 2 the source function f, which then selects the first index of time_source.
// With (5, 1) = 812 and (5, 2) = 2, production element 5 is element 812 and follows function 2.
// Several elements can share a function.
rt::Array2<int> elemts_func;
// An entry is 0 or its own index, so at unknown 40 it is either 0 or 40. A test against zero works
// as a flag and the value serves directly as a node number. Since it is rebuilt every step, it
// must not be carried over to the next.
rt::Array<int> inout_nodes;
// Holds a magnitude, so whether water enters or leaves cannot be told from the sign of an entry.
rt::Array<double> inout_flow;
// The middle index selects the quantity: (2, 1, 7) is the time of point 7 of function 2, and (2,
// 2, 7) the value at that time. The third extent has to allow for maxdatprod points, which may
// have been raised above the number in the model file, kept in maxdatprod_given.
rt::Array3<double> time_source;
// The step index starts at 0, not at 1 like most indices here, so ntime_conv steps need ntime_conv
// + 1 values per element: 100 steps take 101 values, 0 to 100. An extent of ntime_conv would lose
// the last one.
rt::Array2<double> pro_interp;
// The switch travel_time_cdf decides between the two forms: without it this array is used, with it
// pdf_interp3, which has a layer extent as well. Code that reads the distribution has to branch on
// the same switch as the code that fills it.
rt::Array2<double> pdf_interp;
rt::Array3<double> pdf_interp3;
// The 10000 doubles per production element take 80,000 bytes, so 500 elements need 40 MB. The form
// with layers, pdf_sto3, multiplies this by the number of layers: 20 layers make it 800 MB.
rt::Array2<double> pdf_sto;
rt::Array3<double> pdf_sto3;
}  // namespace tnw::vr_data

// unknowns.h
namespace tnw::vr_data {
// Unknown numbers run over the blocks whose limits are kept in unknowns.h. A block that is not
// simulated keeps the limits 0 and -1, so a loop from first to last runs no times and needs no
// extra test.
rt::Array<double> delu;
rt::Array<std::uint8_t> ic;
rt::Array<std::uint8_t> inactnode;
// Shared unknowns are flagged too: a porous-medium unknown that also serves a fracture lies
// outside the range frac_s to frac_e but is still marked. A range test therefore cannot replace
// the flag. The same holds for wellnode and the range of the well unknowns.
rt::Array<std::uint8_t> fracnode;
rt::Array<std::uint8_t> olfnode;
rt::Array<std::uint8_t> wellnode;
// Meant for runs with n_flow_check, so readers have to test that switch. This array goes by
// unknown, whereas n_vol below goes by node.
rt::Array<double> n_flow_pos;
// A sum over elements: the 3-D assembly adds the share of each element to its nodes, so the array
// has to be cleared before a new assembly or the volumes would be counted again.
rt::Array<double> n_vol;
}  // namespace tnw::vr_data

// walls.h
namespace tnw::vr_data {
rt::Array<double> wallssa;
rt::Array<double> wallk;
rt::Array<double> wallthickness;
rt::Array<double> wallleakagein;
rt::Array<double> wallleakageout;
rt::Array<int> wallpstabsize;
rt::Array<int> wallsktabsize;
rt::Array2<double> wallpstabp;
rt::Array2<double> wallpstabs;
rt::Array2<double> wallsktabs;
rt::Array2<double> wallsktabk;
// The same class as in csvfluxoutput of the results.h block, so a change to NamedIndexList affects
// both outputs.
rt::Array<namedindexlistmod::NamedIndexList> wallleakageoutput;
rt::Array<timevaluetablemod::TimeValueTable> tvwallk;
rt::Array<int> tvwallkelemptr;
rt::Array<int> tvwallkelem;
rt::Array<double> tvwallkbesttime;
}  // namespace tnw::vr_data

// zonedprops.h
namespace tnw::vr_data {
rt::Array<std::int32_t> kzonedmask;
rt::Array<std::int32_t> porzonedmask;
rt::Array<std::int32_t> storzonedmask;
rt::Array2<double> kzoned;
rt::Array<double> kscale;
rt::Array<double> porscale;
// Single precision to match por, while kzoned and storzoned are double. Scaling with the double
// porscale computes in double, and storing the result back here rounds it again.
rt::Array<float> porzoned;
rt::Array<double> storzoned;
}  // namespace tnw::vr_data

// zones.h
namespace tnw::vr_data {
rt::Array2<int> iface;
rt::Array2<int> intet;
rt::Array<std::uint8_t> relk_xy;
rt::Array<double> kxx;
rt::Array<double> kyy;
rt::Array<double> kzz;
rt::Array<double> kxy;
rt::Array<double> kyz;
rt::Array<double> kzx;
rt::Array<double> kxx0;
rt::Array<double> kyy0;
rt::Array<double> kzz0;
rt::Array<double> stor;
rt::Array<double> sske;
rt::Array<double> sskv;
rt::Array<double> ibedfrac;
// Porosity stays in float here, as do por_ref, porzoned and por_mobile_copy, so a copy among them
// loses nothing. Changing the type means changing the header and these companions together.
rt::Array<float> por;
rt::Array<double> c_s;
rt::Array<std::uint8_t> temperature_dependent_ks;
rt::Array<int> kb_relation;
rt::Array<double> k_dry;
rt::Array<double> k_sat;
rt::Array<double> k_c_fit;
rt::Array<double> k_sat_min_dry;
rt::Array<double> k_c_fit_min1;
rt::Array<double> k_s1;
rt::Array<double> t_s1;
rt::Array<double> k_s;
rt::Array<int> mprops_unsat_type;
rt::Array<double> trans_press;
rt::Array<int> npstab_size;
rt::Array<int> nsktab_size;
rt::Array<int> ntctab_size;
rt::Array2<double> pstab_pw;
rt::Array2<double> pstab_sw;
rt::Array2<double> sktab_sw;
rt::Array2<double> sktab_krw;
rt::Array2<double> tctab_te;
rt::Array2<double> tctab_hc;
rt::Array<int> unsat_functype;
rt::Array<double> swr;
rt::Array<double> alpha;
rt::Array<double> beta;
// Inside this namespace the name does not collide with the function gamma that some C libraries
// declare in math.h. A using directive for the whole namespace at file level can make a plain
// gamma ambiguous there, so qualify it or stay inside the namespace.
rt::Array<double> gamma;
rt::Array<double> expn;
rt::Array<double> aentry;
rt::Array<double> pore_connect;
rt::Array<double> krwmin;
rt::Array<double> bclambda;
rt::Array<double> swrmin;
rt::Array<double> load_eff;
rt::Array2<double> volume;
rt::Array<std::uint8_t> inactive;
rt::Array<int> elem_is;
rt::Array<int> link_d2pm;
rt::Array<double> flexch_flux;
rt::Array<double> solexch_flux;
rt::Array<double> solexch_adv;
rt::Array<double> solexch_disp;
rt::Array<double> vol_fracd;
rt::Array<double> flexch;
rt::Array<double> kkint;
// From here to bclambdaint the arrays repeat the set from mprops_unsat_type to swrmin with the
// same element types and ranks, apart from ntctab_size, tctab_te and tctab_hc, which have no
// counterpart. A routine that takes the arrays by reference can thus be handed either set, as long
// as a type change is made in both.
rt::Array<int> dprops_int_unsat_type;
rt::Array<int> npstab_sizeint;
rt::Array<int> nsktab_sizeint;
rt::Array<int> unsat_functypeint;
rt::Array<double> trans_pressint;
rt::Array2<double> pstab_pwint;
rt::Array2<double> pstab_swint;
rt::Array2<double> sktab_swint;
rt::Array2<double> sktab_krwint;
rt::Array<double> swrint;
rt::Array<double> alphaint;
rt::Array<double> betaint;
rt::Array<double> gammaint;
rt::Array<double> expnint;
rt::Array<double> aentryint;
rt::Array<double> pore_connectint;
rt::Array<double> krwminint;
rt::Array<double> swrminint;
rt::Array<double> bclambdaint;
}  // namespace tnw::vr_data
