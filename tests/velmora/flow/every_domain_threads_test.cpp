// The flow system of one iteration on a model with every flow domain (porous medium, dual
// continuum, wall leakage, fracture, overland, channel, well, tile), set up from its files as a run
// does and taken out of rest: the matrix and right-hand side that set_matrix_flow builds are the
// same on 1, 2, 4 and 8 threads to the rounding of atomic sums (1e-12 of each row's largest entry),
// variably saturated and saturated; so are the sums and arrays of the same passes in balance mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/domainsbox.h"
#include "support/flowcase.h"
#include "support/freshprocess.h"
#include "support/tempdir.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/initialize_program.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/update/preprocess_all.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kWaterTable = 2.5;

void write_vector(const std::string& file, const double* v, std::size_t n) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v), static_cast<std::streamsize>(n * sizeof(double)));
}

std::vector<double> read_vector(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<double> v(bytes / sizeof(double));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(bytes));
    return v;
}

// The box at heads that drive a flow in and between every domain: buried heads scattered about the
// water table, surface and channel water of a few centimetres that differ from node to node.
t::CaseModel moving_box(bool saturated) {
    t::every_domain_box(kWaterTable);
    vd::saturated = saturated;
    vd::steady_state = false;
    vd::nts = 1;
    vd::target_time.allocate(1);
    vd::target_time(1) = 10.0;
    const int n = static_cast<int>(vd::hold.size());
    for (int k = 1; k <= n; ++k) vd::hold(k) = kWaterTable + 0.4 * std::sin(1.7 * k);
    for (int pm = 1; pm <= vd::nn; ++pm)
        if (vd::pmchanlink(pm) != 0) vd::hold(vd::pmchanlink(pm)) = vd::z(pm) + 0.05 + 0.01 * pm;
    for (int i = 1; i <= vd::nnolf; ++i) {
        const int pm = vd::link_olf2pm(i);
        vd::hold(vd::link_pm2olf(pm)) = vd::z(pm) + 0.02 + 0.015 * std::cos(2.3 * i);
    }
    return {};
}

TEST(SetMatrixFlow, EveryDomainGivesTheSameSystemOnEveryThreadCount) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    const int threads[] = {1, 2, 4, 8};
    for (bool saturated : {false, true}) {
        SCOPED_TRACE(saturated ? "saturated" : "variably saturated");
        t::TempDir dir;
        t::write_case([=] { return moving_box(saturated); });
        const t::ChildResult run = t::run_in_child([&] {
            const int fd = ::open("/dev/null", O_RDONLY);
            if (fd >= 0) ::dup2(fd, 0);
            initialize_program();
            // The start of the first step, as the time loop makes it (time step, updated
            // properties such as the overland friction).
            begin_timestep();
            preprocess_all();
            vd::first_nliter = true;
            const std::vector<double> h(vd::hnew.data(), vd::hnew.data() + vd::nunk);
            for (int th : threads) {
                std::copy(h.begin(), h.end(), vd::hnew.data());
                vd::numthread = th;
                set_matrix_flow();
                write_vector("r" + std::to_string(th), vd::r.data(),
                             static_cast<std::size_t>(vd::ia(vd::nunk + 1) - 1));
                write_vector("gb" + std::to_string(th), vd::gb.data(), static_cast<std::size_t>(vd::nunk));
                // The same passes in balance mode, every domain, with every node counted as held.
                vd::do_mass_balance = true;
                vd::ic.fill(1);
                vd::qbc_head.fill(0.0);
                vd::totmacc_pm = vd::totmacc_dual = vd::totmacc_frac = vd::totmacc_olf = vd::stor_olf = 0.0;
                for (int d : {1, 3}) vd::processing_3d = d, global_assembly_3d();
                for (int d : {2, 4}) vd::processing_2d = d, global_assembly_2d();
                for (int d : {5, 6, 7}) vd::processing_1d = d, global_assembly_1d();
                vd::do_mass_balance = false;
                vd::processing_3d = 1, vd::processing_2d = 2;
                std::vector<double> sums(vd::qbc_head.data(), vd::qbc_head.data() + vd::nunk);
                for (double v :
                     {vd::totmacc_pm, vd::totmacc_dual, vd::totmacc_frac, vd::totmacc_olf, vd::stor_olf})
                    sums.push_back(v);
                for (const auto* a : {&vd::wellnodeleakage, &vd::tilenodeleakage, &vd::channodeleakage,
                                      &vd::pm2chanexchflux, &vd::olf2chanexchflux})
                    sums.insert(sums.end(), a->data(), a->data() + a->size());
                write_vector("bal" + std::to_string(th), sums.data(), sums.size());
            }
            std::vector<double> ia(static_cast<std::size_t>(vd::nunk + 1));
            for (int i = 1; i <= vd::nunk + 1; ++i) ia[static_cast<std::size_t>(i - 1)] = vd::ia(i);
            write_vector("ia", ia.data(), ia.size());
            std::vector<double> ja(static_cast<std::size_t>(vd::ia(vd::nunk + 1) - 1));
            for (std::size_t p = 0; p < ja.size(); ++p) ja[p] = vd::ja(static_cast<int>(p + 1));
            write_vector("ja", ja.data(), ja.size());
        });
        ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;

        const std::vector<double> ja = read_vector("ja"), ia = read_vector("ia"), r1 = read_vector("r1"),
                                  gb1 = read_vector("gb1");
        ASSERT_FALSE(ia.empty());
        const std::size_t nunk = ia.size() - 1;
        ASSERT_EQ(gb1.size(), nunk);
        // The state is away from rest: the right-hand side carries flows.
        double gbig = 0.0;
        for (double v : gb1) gbig = std::max(gbig, std::abs(v));
        for (std::size_t i = 0; i < gb1.size(); ++i)
            EXPECT_TRUE(std::isfinite(gb1[i])) << "right-hand side " << i + 1;
        for (std::size_t i = 0; i < nunk; ++i)
            for (auto p = static_cast<std::size_t>(ia[i]) - 1; p < static_cast<std::size_t>(ia[i + 1]) - 1;
                 ++p)
                EXPECT_TRUE(std::isfinite(r1[p])) << "row " << i + 1 << " column " << ja[p] << ": " << r1[p];
        EXPECT_GT(gbig, 0.0);
        for (int th : {2, 4, 8}) {
            SCOPED_TRACE(th);
            const std::vector<double> r = read_vector("r" + std::to_string(th)),
                                      gb = read_vector("gb" + std::to_string(th));
            ASSERT_EQ(r.size(), r1.size());
            ASSERT_EQ(gb.size(), nunk);
            // Balance-mode sums and arrays: atomic sums in any order, so to the rounding of the largest.
            const std::vector<double> bal1 = read_vector("bal1"),
                                      bal = read_vector("bal" + std::to_string(th));
            ASSERT_EQ(bal.size(), bal1.size());
            double bbig = 0.0;
            for (double v : bal1) bbig = std::max(bbig, std::abs(v));
            EXPECT_GT(bbig, 0.0);
            for (std::size_t i = 0; i < bal.size(); ++i)
                EXPECT_NEAR(bal[i], bal1[i], 1e-12 * bbig) << "balance item " << i;
            int bad = 0;
            for (std::size_t i = 0; i < nunk && bad < 10; ++i) {
                const auto p0 = static_cast<std::size_t>(ia[i]) - 1,
                           p1 = static_cast<std::size_t>(ia[i + 1]) - 1;
                double big = 0.0;
                for (std::size_t p = p0; p < p1; ++p) big = std::max(big, std::abs(r1[p]));
                for (std::size_t p = p0; p < p1; ++p)
                    if (std::abs(r[p] - r1[p]) > 1e-12 * big) {
                        ADD_FAILURE() << "row " << i + 1 << " position " << p + 1 << ": " << r[p]
                                      << " against " << r1[p];
                        ++bad;
                    }
                if (std::abs(gb[i] - gb1[i]) > 1e-12 * std::max(big, std::abs(gb1[i]))) {
                    ADD_FAILURE() << "right-hand side " << i + 1 << ": " << gb[i] << " against " << gb1[i];
                    ++bad;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tnw
