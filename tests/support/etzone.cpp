/*
 * Fills the global evapotranspiration state for a single zone, number 1: settings first, then zone
 * arrays and tables of length one, then arrays over the elements. The element count vd::ne must be
 * set before the call, since it sizes the element arrays. Entries of the two lists end up as
 * element weights, and those of the evaporation list also as flags in elem_is.
 */
#include "support/etzone.h"

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = vr_data;

void one_et_zone(double cint, double lai, const std::vector<std::pair<int, double>>& roots,
                 const std::vector<std::pair<int, double>>& evaporation) {
    vd::evapotranspiration = true;
    vd::etdetailinfo = true;
    vd::pe_use_trans = false;
    vd::nzones_etprop = 1;
    vd::max_table_et = vd::max_table_mcc = vd::max_table_bcc = 1;
    vd::max_table_rd = 0;
    vd::canopyevapinterval = 0.0;
    auto one = [](rt::Array<double>& a, double v) {
        a.allocate(1);
        a.fill(v);
    };
    one(vd::cint_et, cint);
    one(vd::c1_et, 0.2), one(vd::c2_et, 0.1), one(vd::c3_et, 1.0);  // half the demand transpires
    one(vd::thwp_et, 0.2), one(vd::thfc_et, 0.5), one(vd::tho_et, 0.8), one(vd::than_et, 0.95);
    one(vd::the1_et, 0.5), one(vd::the2_et, 0.1);
    for (auto* a : {&vd::phwp_et, &vd::phfc_et, &vd::pho_et, &vd::phan_et, &vd::phe1_et, &vd::phe2_et,
                    &vd::init_sint_et, &vd::lrt_begin, &vd::lrt_harvest, &vd::lrt_period, &vd::lrinit,
                    &vd::lrmax, &vd::lrrate, &vd::rootdepth})
        one(*a, 0.0);
    one(vd::surf_evap_percent_pet, 1.0);
    one(vd::root_depth_et, 2.0);
    one(vd::evap_depth_et, 1.0);
    one(vd::zalai, lai);
    for (auto* a : {&vd::transpiration_sat, &vd::evaporation_sat}) {
        a->allocate(1);
        a->fill(1);
    }
    for (auto* a : {&vd::pet_from_cc, &vd::rootgrowth}) {
        a->allocate(1);
        a->fill(0);
    }
    for (auto* a : {&vd::nlai_et, &vd::nmcc_et, &vd::nbcc_et, &vd::nrdtable, &vd::rootgrowth_case}) {
        a->allocate(1);
        a->fill(0);
    }
    // Has to follow the loop above, which zeroes every count: leaf area gets a table of one row
    // (time 0, value lai), while the other counts stay 0.
    vd::nlai_et(1) = 1;
    vd::rdf_type.allocate(1);
    vd::rdf_type(1) = 1;
    for (auto* a :
         {&vd::lai_et_time, &vd::lai_et, &vd::mcc_et_time, &vd::mcc_et, &vd::bcc_et_time, &vd::bcc_et}) {
        a->allocate(1, 1);
        a->fill(0.0);
    }
    vd::lai_et(1, 1) = lai;
    // Zero rows, in step with max_table_rd = 0 and nrdtable = 0.
    vd::rdtablex.allocate(0, 1);
    vd::rdtabley.allocate(0, 1);
    for (auto* a : {&vd::xx_et, &vd::yy_et}) one(*a, 0.0);
    vd::rdf_func.allocate(1);
    vd::rdf_tab.allocate(1);
    vd::edf_func.allocate(1);
    vd::rdf_func(1).init(0);
    vd::edf_func(1).init(0);
    vd::ipm_et_id_elem.allocate(vd::ne);
    vd::ipm_et_id_elem.fill(1);
    for (auto* a : {&vd::rdf_et_el, &vd::edf_et_el}) {
        a->allocate(vd::ne);
        a->fill(0.0);
    }
    // Elements not listed keep the weight 0; for an element listed twice the last weight holds.
    for (const auto& [e, w] : roots) vd::rdf_et_el(e) = w;
    for (const auto& [e, w] : evaporation) vd::edf_et_el(e) = w;
    vd::raster_retry_timeout = 0;
    vd::tv_et_npanel = 0;
    vd::timevaryinglairaster = false;
    // An existing elem_is is kept, so flags set earlier for other purposes survive.
    if (!vd::elem_is.allocated()) {
        vd::elem_is.allocate(vd::ne);
        vd::elem_is.fill(0);
    }
    // The constants are bit positions, hence the shifts; an element listed only in roots gets
    // neither bit here.
    for (const auto& [e, w] : evaporation) vd::elem_is(e) |= (1 << vd::et) | (1 << vd::et_gw);
}

}  // namespace tnw::testing
