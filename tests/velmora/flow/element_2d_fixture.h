// One call of the 2-D element routine with all its outputs, and the residual of an element from
// its conductance form.
#pragma once

#include "velmora/flow/assembly_element_2d.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

struct Element2d {
    IVec8 nodes{}, unknowns{}, dual{};
    int n = 0;
    Mat8 A{};
    Vec8 b{}, rate{}, vol{}, ds{}, cx{}, qx{}, cf{}, qf{}, cd{}, qd{};
    Mat8x2 jx{}, jf{}, jd{};
    double vdt = 0.0;

    explicit Element2d(std::initializer_list<int> ns) {
        for (int k : ns) {
            ++n;
            nodes(n) = k;
            unknowns(n) = k;
        }
    }
    void run(int e = 1) {
        assembly_element_2d(e, nodes, unknowns, n, A, b, rate, vol, vdt, ds, jx, cx, qx, jf, cf, qf, dual, jd,
                            cd, qd);
    }
    // Net flow into local node i at heads h + z (minus row i of A (h + z)).
    double inflow(int i) const {
        double s = 0.0;
        for (int j = 1; j <= n; ++j) s -= A(i, j) * (vr_data::hnew(unknowns(j)) + vr_data::elev(nodes(j)));
        return s;
    }
    double row_sum(int i) const {
        double s = 0.0;
        for (int j = 1; j <= n; ++j) s += A(i, j);
        return s;
    }
    // Residual of the conductance form at the current heads (overland nodes at their bounded
    // depths): sum_j A(i, j) (H(j) + Z(j)) + ds(i) H(i) - b(i).
    Vec8 residual() {
        const bool keep = vr_data::do_mass_balance;
        const bool hyd = vr_data::hydrograph;
        vr_data::do_mass_balance = true;
        vr_data::hydrograph = true;
        run();
        vr_data::do_mass_balance = keep;
        vr_data::hydrograph = hyd;
        const bool overland = vr_data::processing_2d == 4;
        Vec8 F{};
        for (int i = 1; i <= n; ++i) {
            auto value = [&](int k) {
                const double h = vr_data::hnew(unknowns(k));
                return overland ? comp_min_depth(h) : h;
            };
            double f = ds(i) * value(i) - b(i);
            for (int j = 1; j <= n; ++j) f += A(i, j) * (value(j) + vr_data::elev(nodes(j)));
            F(i) = f;
        }
        return F;
    }
};

}  // namespace tnw::testing
