// The fluid balance of a converged step against one Newton assembly of the same state, and the
// zoned balance by the number of zones, on a variably saturated block box with surface elements
// over its top layer.
//
// Run:  bench_mass_balance [n] [layers] [rounds]   (default 100 x 100 x 10 = 10^5 cells; rounds 3;
//                                                  100 100 gives 10^6 cells)
//
// Reports the minimum and median over the rounds of
//   mass_balance_flow                     on 1 and 8 threads,
//   one Newton assembly (global_assembly_3d) on 1 and 8 threads,
//   the zoned balance passes with 1 and with 16 zones (4 x 4 tiles of the surface), 1 thread,
// and the ratios mass_balance_flow / assembly (target <= 1.5 on each thread count) and zoned with
// 16 zones / zoned with 1 zone (target <= 2: each element is assembled once and its terms sorted
// to its zones). The rounds alternate the runs, so that a change of the machine's load touches each
// alike; the load average is printed before and after.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/flow/element_fixture.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/mass_balance_flow.h"
#include "velmora/output/zoned_balance.h"

#include "block_box.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

void build(int n, int layers) {
    bench_box::variably_saturated_box(n, layers);
    vd::steady_state = false;
    vd::numthread = 1;
    for (auto* a : {&vd::qbc_head, &vd::volwatercontentpm, &vd::nodal_3d_volume}) ts::sized(*a, vd::nn, 0.0);
    ts::sized(vd::vwaterpmelem, vd::ne, 0.0);
    // Surface elements over the top layer, for the zoned balance.
    vd::ne2d = n * n;
    vd::nolfe = vd::ne2d;
    vd::inolf.allocate(4, vd::nolfe);
    vd::iolf_3d_elem_map.allocate(vd::nolfe);
    vd::iolf_id_elem.allocate(vd::nolfe);
    vd::inactive_olfe.allocate(vd::nolfe);
    vd::inactive_olfe.fill(0);
    vd::ipm_olf_elem_map.allocate(vd::ne);
    vd::ipm_olf_elem_map.fill(0);
    for (int k = 1; k <= vd::nolfe; ++k) {
        const int e = k + (layers - 1) * vd::ne2d;
        vd::iolf_3d_elem_map(k) = e;
        vd::ipm_olf_elem_map(e) = k;
        for (int j = 1; j <= 4; ++j) vd::inolf(j, k) = vd::in(j + 4, e);
    }
    // The balance report and its row go to the null device, every step.
    vd::ilst = tnw::newfileunitmod::getunit();
    tnw::rt::open(vd::ilst, "/dev/null");
    vd::waterbalbuf.openfilebuf(vd::ilst);
    vd::kpmasb = 1;
    vd::fmt3 = "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)";
    vd::fmt1 = "(a,t80,1pe20.10e3,a20)";
}

// Zone z of each surface element: one zone, or 4 x 4 tiles of the surface.
void set_zones(int n, int zones) {
    const int side = zones == 16 ? 4 : 1;
    for (int k = 1; k <= vd::nolfe; ++k) {
        const int i = (k - 1) % n, j = (k - 1) / n;
        vd::iolf_id_elem(k) = 1 + (i * side / n) + side * (j * side / n);
    }
    vd::nzones_oprop = zones;
    for (auto* a : {&vd::zoned_mbal_et, &vd::zoned_mbal_storage, &vd::zoned_mbal_hflux_pos, &vd::zoned_mbal_hflux_neg,
                    &vd::zoned_mbal_vflux_pos, &vd::zoned_mbal_vflux_neg}) {
        a->allocate(zones, vd::nz);
        a->fill(0.0);
    }
}

double seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Stat {
    double min, median;
};
Stat stat(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const int layers = argc > 2 ? std::atoi(argv[2]) : 10;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    build(n, layers);
    std::printf("mass_balance_flow: %d x %d x %d blocks = %d elements, %d unknowns\n", n, n, layers, vd::ne, vd::nunk);
    std::printf("load average before: %.2f\n", bench_box::load_average());

    auto assembly = [] {
        vd::do_mass_balance = false;
        vd::r.fill(0.0);
        vd::gb.fill(0.0);
        vd::processing_3d = 1;
        tnw::global_assembly_3d();
    };
    auto balance = [] {
        tnw::mass_balance_flow();
        vd::do_mass_balance = false;
    };
    auto zoned = [] {
        vd::do_mass_balance = true;
        vd::processing_3d = 1;
        tnw::global_assembly_3d_zoned_mbal(0);
        vd::do_mass_balance = false;
    };
    set_zones(n, 1);
    assembly();  // builds the table of matrix positions
    const int threads[] = {1, 8};
    std::vector<double> t_asm[2], t_bal[2], t_zone1, t_zone16;
    for (int round = 0; round < rounds; ++round) {
        for (int t = 0; t < 2; ++t) {
            vd::numthread = threads[t];
            t_asm[t].push_back(seconds(assembly));
            t_bal[t].push_back(seconds(balance));
        }
        vd::numthread = 1;
        set_zones(n, 1);
        t_zone1.push_back(seconds(zoned));
        set_zones(n, 16);
        t_zone16.push_back(seconds(zoned));
    }
    std::printf("load average after:  %.2f\n\n", bench_box::load_average());
    std::printf("%-34s %10s %10s %12s\n", "run", "min (s)", "median (s)", "cells/s");
    auto row = [&](const std::string& name, const std::vector<double>& v) {
        const Stat s = stat(v);
        std::printf("%-34s %10.4f %10.4f %12.3e\n", name.c_str(), s.min, s.median, vd::ne / s.min);
        return s;
    };
    for (int t = 0; t < 2; ++t) {
        const Stat a = row("Newton assembly, " + std::to_string(threads[t]) + " threads", t_asm[t]);
        const Stat b = row("mass_balance_flow, " + std::to_string(threads[t]) + " threads", t_bal[t]);
        std::printf("  ratio balance / assembly: min %.2f, median %.2f (target <= 1.5)\n", b.min / a.min,
                    b.median / a.median);
    }
    const Stat z1 = row("zoned balance, 1 zone", t_zone1);
    const Stat z16 = row("zoned balance, 16 zones", t_zone16);
    std::printf("  ratio 16 zones / 1 zone: min %.2f, median %.2f (target <= 2)\n", z16.min / z1.min,
                z16.median / z1.median);
    return 0;
}
