// The species solves of a run that share one factor: steady steps and the species of one matrix
// use the factor again and give the same bits as factorising every solve; a changed matrix or a
// factorisation of another system in between makes a new one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/precondmod.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/species_fixture.h"

namespace tnw {
namespace {

using testing::TestElement;

class SpeciesFactorReuse : public testing::SpeciesModel {
  protected:
    void TearDown() override {
        reuse_species_factor = true;
        TestElement::storage = TestElement::conduct = 1.0;
        SpeciesModel::TearDown();
    }
    struct Run {
        std::vector<std::vector<double>> c;  // both species after every step
        long factorisations = 0;
    };
    // Five steps of both species on three bricks fed at node 1; before step `at` (1-based),
    // between happens.
    Run steps(bool reuse, int at, const std::function<void()>& between) {
        using namespace vr_data;
        build(3, 2);
        TestElement::source[1] = 2.0;
        cold.fill(0.0);
        cnew.fill(0.0);
        reuse_species_factor = reuse;
        Run run;
        const long f0 = quenlo12::factorisations;
        for (int step = 1; step <= 5; ++step) {
            if (step == at && between) between();
            for (int s = 1; s <= 2; ++s) assemble_solve_trans(s);
            run.c.push_back(values(cnew));
            for (std::int64_t i = 1; i <= cnew.size(); ++i) cold(i) = cnew(i);
        }
        run.factorisations = quenlo12::factorisations - f0;
        return run;
    }
};

// Another system factorised in the place the species factor lives, as the flow solve does.
void factorise_another_system() {
    using namespace vr_data;
    for (int i = 1; i <= nunk; ++i)
        for (int q = ia(i); q < ia(i + 1); ++q) r(q) = ja(q) == i ? 4.0 + i : -0.5;
    gb.fill(1.0);
    bool small = false;
    precondmod::iluc(small);
    ASSERT_FALSE(small);
}

TEST_F(SpeciesFactorReuse, OneFactorWhileTheMatrixStandsAndTheSameBitsAsFactorisingEverySolve) {
    struct Case {
        const char* what;
        int at;
        std::function<void()> between;
        long fresh, with_reuse;  // factorisations over the five steps of both species
    };
    const Case cases[] = {
        {"steady steps, two species of one matrix", 0, nullptr, 10, 1},
        {"a changed storage coefficient from step 3", 3, [] { TestElement::storage = 1.5; }, 10, 2},
        // The other system's own factorisation counts too.
        {"another factorisation before step 3", 3, factorise_another_system, 11, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestElement::storage = TestElement::conduct = 1.0;
        const Run fresh = steps(false, c.at, c.between);
        TestElement::storage = 1.0;
        const Run kept = steps(true, c.at, c.between);
        EXPECT_EQ(fresh.factorisations, c.fresh);
        EXPECT_EQ(kept.factorisations, c.with_reuse);
        ASSERT_EQ(kept.c.size(), fresh.c.size());
        for (std::size_t k = 0; k < kept.c.size(); ++k) EXPECT_EQ(kept.c[k], fresh.c[k]) << "step " << k + 1;
        EXPECT_NE(kept.c.back(), kept.c.front());
    }
}

}  // namespace
}  // namespace tnw
