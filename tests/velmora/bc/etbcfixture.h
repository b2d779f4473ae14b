// A three-layer block column with one evapotranspiration zone on its top element, for the tests of
// the potential evapotranspiration condition and the canopy interception: pseudo-soil saturation
// 1 + h / 2 between h = -2 and 0, porosity 0.5, and optionally an overland element with unknowns
// 17..20 on the top sheet (nodes 13..16).
#pragma once

#include "flowbcfixture.h"

namespace tnw::testing {

class EtBcTest : public FlowBcTest {
  protected:
    void column(const std::vector<BcCondition>& cs, bool surface) {
        using namespace vr_data;
        makecolumn(ColumnKind::block, 3);
        if (surface) {
            overlandontop(0.1);
        } else {
            ipm_olf_elem_map.allocate(ne);
            ipm_olf_elem_map.fill(0);
        }
        etzone();
        // Arrays sized by an earlier column of the same test are sized afresh.
        for (auto* a : {&qbc_potentialet, &qbc_npet, &canopy_evap, &surf_evap, &pm_evap, &pm_trans, &tot_et,
                        &stor_int_olfnodes})
            a->deallocate();
        BcFile f;
        f.conditions = cs;
        writebcfileforprefix("run", f);
        read_bc();
        fillsystem(false);
        epsilon = 1.0e-6;
        for (int n = 13; n <= 16; ++n) hnew(n) = -0.5;  // saturation 0.75, water content 0.375
        for (int n = 9; n <= 12; ++n) hnew(n) = -1.5;   // saturation 0.25, water content 0.125
        for (int n = 1; n <= 8; ++n) hnew(n) = -1.0;
        for (int u = nn + 1; u <= nunk; ++u) hnew(u) = 0.05;  // half the obstruction height
    }

    // Canopy interception by the plain scheme on the top element: capacity factor cint, leaf-area
    // index lai and the store the step starts from.
    static void canopy(double cint, double lai, double store) {
        using namespace vr_data;
        canopy_stor = true;
        canopyevapinterval = 0.0;
        cint_et(1) = cint;
        zalai(1) = lai;
        storint_et(3) = store;
    }

    // Zone 1: leaf-area factor 0.5 LAI + 0.2 at LAI 1 (0.7), straight moisture limits at water
    // contents 0.1, 0.25, 0.4, 0.475, evaporation from 0.25 down to 0.05; root shares 0.6, 0.4, 0
    // and evaporation shares 1, 0, 0 from the top; no growth.
    static void etzone() {
        using namespace vr_data;
        evapotranspiration = true;
        et = 5;
        elem_is.allocate(ne);
        elem_is.fill(0);
        elem_is(ne) = 1 << 5;
        for (auto* a : {&ipm_et_id_elem}) {
            a->allocate(ne);
            a->fill(1);
        }
        for (auto* a :
             {&rdf_et_el, &edf_et_el, &ecan_et, &peff_et, &del_storint_et, &storint_et, &old_storint_et})
            a->allocate(ne);
        rdf_et_el(3) = 0.6;
        rdf_et_el(2) = 0.4;
        edf_et_el(3) = 1.0;
        for (auto* a : {&pm_trans_3d, &pm_evap_3d}) a->allocate(nn);
        nzones_etprop = 1;
        for (auto* a : {&c1_et,         &c2_et,         &c3_et,     &thwp_et,
                        &thfc_et,       &tho_et,        &than_et,   &phwp_et,
                        &phfc_et,       &pho_et,        &phan_et,   &the1_et,
                        &the2_et,       &phe1_et,       &phe2_et,   &surf_evap_percent_pet,
                        &rootdepth,     &root_depth_et, &lrt_begin, &lrt_harvest,
                        &lrt_period,    &lrinit,        &lrmax,     &lrrate,
                        &evap_depth_et, &zalai,         &cint_et})
            a->allocate(1);
        for (auto* a : {&transpiration_sat, &evaporation_sat, &pet_from_cc, &rootgrowth}) a->allocate(1);
        for (auto* a : {&nlai_et, &nmcc_et, &nbcc_et, &nrdtable, &rootgrowth_case, &rdf_type}) a->allocate(1);
        for (auto* a :
             {&lai_et_time, &lai_et, &mcc_et_time, &mcc_et, &bcc_et_time, &bcc_et, &rdtablex, &rdtabley})
            a->allocate(2, 1);
        rdf_func.allocate(1);
        rdf_tab.allocate(1);
        edf_func.allocate(1);
        rdf_func(1).init(0);
        edf_func(1).init(0);
        c1_et(1) = 0.5;
        c2_et(1) = 0.2;
        c3_et(1) = 1.0;
        transpiration_sat(1) = 1;
        thwp_et(1) = 0.2;
        thfc_et(1) = 0.5;
        tho_et(1) = 0.8;
        than_et(1) = 0.95;
        evaporation_sat(1) = 1;
        the1_et(1) = 0.5;
        the2_et(1) = 0.1;
        surf_evap_percent_pet(1) = 1.0;
        zalai(1) = 1.0;
        timevaryinglairaster = false;
        pe_use_trans = false;
        do_mass_balance = false;
        tv_et_update = false;
        por.allocate(1);
        por(1) = 0.5f;
        mprops_unsat_type.allocate(1);
        mprops_unsat_type(1) = 1;
        trans_press.allocate(1);
        trans_press(1) = -2.0;
    }
};

}  // namespace tnw::testing
