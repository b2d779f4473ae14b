// A kept factor with its matrix scaled again for a new right-hand side: on one thread and on the
// threads' factorisation, the system and its solution the same bits as a new factorisation gives,
// and no factorisation made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "velmora/solver/threaded_fixtures.h"

namespace tnw {
namespace {

namespace ws = w1solveparallelmod;

class KeptFactor : public testing::ThreadedSystem {};

TEST_F(KeptFactor, RescaledSystemSolvesToTheBitsOfANewFactorisation) {
    struct Case {
        int threads, symm;
    };
    for (const Case c : {Case{1, 0}, Case{1, 1}, Case{2, 0}, Case{4, 0}, Case{4, 1}}) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + ", symm " + std::to_string(c.symm));
        prepare(testing::Mesh::bricks, testing::Values::upwind, c.threads);
        ASSERT_FALSE(HasFatalFailure());
        using namespace vr_data;
        EXPECT_EQ(precondmod::factorises_on_threads(), c.threads > 1);
        symm = c.symm;
        testing::fill_values(testing::Values::upwind);
        const rt::Array<double> a0 = r;
        rt::Array<double> b1(nunk);
        for (int i = 1; i <= nunk; ++i) b1(i) = std::cos(0.21 * i) - 0.1;
        auto solve = [&] {
            rt::Array<double> x(nunk);
            int iterations = 500, status = 0;
            bool converged = false;
            ws::w1solv_parallel(iterations, 0.0, 1e-12, 0.0, 0.0, false, x, 0, converged, status);
            EXPECT_TRUE(converged);
            return std::vector<double>(x.begin(), x.end());
        };
        // The factor of a0, made with one right-hand side ...
        bool small = true;
        precondmod::iluc(small);
        ASSERT_FALSE(small);
        solve();
        // ... serves another one: the matrix put back and scaled again.
        const long made = quenlo12::factorisations;
        r = a0;
        gb = b1;
        ASSERT_TRUE(precondmod::rescale_for_kept_factor());
        EXPECT_EQ(quenlo12::factorisations, made);
        const std::vector<double> r_kept(r.begin(), r.end()), b_kept(gb.begin(), gb.end());
        const std::vector<double> x_kept = solve();
        // A new factorisation of the same system.
        r = a0;
        gb = b1;
        precondmod::iluc(small);
        ASSERT_FALSE(small);
        EXPECT_EQ(std::memcmp(r_kept.data(), r.data(), r_kept.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(b_kept.data(), gb.data(), b_kept.size() * sizeof(double)), 0);
        const std::vector<double> x_new = solve();
        ASSERT_EQ(x_kept.size(), x_new.size());
        EXPECT_EQ(std::memcmp(x_kept.data(), x_new.data(), x_new.size() * sizeof(double)), 0);
        symm = 0;
    }
}

}  // namespace
}  // namespace tnw
