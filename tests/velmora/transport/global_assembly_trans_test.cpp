// The threaded transport assembly: thread counts, the three scatter forms, the balance pass and
// its statistics.
#include "velmora/transport/global_assembly_trans.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <vector>

#include "velmora/transport/species_fixture.h"

namespace tnw {
namespace {

using testing::TestElement;

// Runs global_assembly_trans on a model of 40 elements and two species, mostly for species 2, and
// compares what the pass leaves in vr_data. The stub TestElement supplies the element terms, so
// expected values can be worked out by hand. run() copies the shared state into a Result, which
// lets a test compare one pass with the next.
class TransportAssembly : public testing::SpeciesModel {
  protected:
    void SetUp() override {
        SpeciesModel::SetUp();
        build(40, 2);
        using namespace vr_data;
        // Concentrations differ from unknown to unknown and between new and old, so a scatter to
        // the wrong row or species changes the result.
        for (std::int64_t i = 1; i <= cnew.size(); ++i) {
            cnew(i) = std::sin(0.37 * static_cast<double>(i));
            cold(i) = std::cos(0.11 * static_cast<double>(i));
        }
        pectol = 1.0;
        courtol = 1.0;
        TestElement::pec = [](int j, int d) { return d == 1 ? 0.1 * (j % 7) + 0.8 : 2.0; };
        // Courant x grows with the element number: 1.0 at j = 20, 2.0 at j = 40.
        TestElement::cour = [](int j, int d) { return d == 3 ? std::nan("") : 0.05 * j; };
    }
    // A copy of one pass's output; the arrays of three hold direction d at index d - 1.
    struct Result {
        std::vector<double> r, gb, sorbed;
        double sums[8];
        int peccnt[3], pecelem[3], courcnt[3], courelem[3];
        double pecmax[3], courmax[3];
    };
    // Resets the matrix, right-hand side and mass totals, assembles species 2 and copies the
    // outcome. The limiter switches are not touched, so the caller's settings apply.
    Result run(int threads, bool balance) {
        using namespace vr_data;
        numthread = threads;
        r.fill(0.0);
        gb.fill(0.0);
        // Every fifth unknown is first-type; the balance test picks its rows by the same rule.
        for (int i = 1; i <= nunk; ++i) nodtyp_t(i) = i % 5 == 0 ? 1 : 0;
        mstorepm = mdecay = msorbed = mdecays = mparen = mexchange = massdp = mzero_source = 0.0;
        do_mass_balance = balance;
        processing_3d = 1;
        global_assembly_trans(2);
        // Positional initializers: their order must follow the members of Result. The sorbed
        // masses start empty and are filled per node below.
        Result o{values(r), values(gb),
                 {},        {mstorepm, mdecay, msorbed, mdecays, mparen, mexchange, massdp, mzero_source},
                 {},        {},
                 {},        {},
                 {},        {}};
        for (int k = 1; k <= nn; ++k) o.sorbed.push_back(masssorbedpm(k, 2));
        for (int d = 1; d <= 3; ++d) {
            o.peccnt[d - 1] = peccnt(d, 2);
            o.pecelem[d - 1] = pecelem(d, 2);
            o.pecmax[d - 1] = pecmax(d, 2);
            o.courcnt[d - 1] = courcnt(d, 2);
            o.courelem[d - 1] = courelem(d, 2);
            o.courmax[d - 1] = courmax(d, 2);
        }
        return o;
    }
    // The tolerance is absolute for values up to 1 and relative above, since the order in which
    // threads add contributions changes the rounding. A size mismatch returns before any element
    // is read.
    static void expect_close(const std::vector<double>& a, const std::vector<double>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], 1e-12 * std::max(1.0, std::abs(a[i]))) << i;
    }
};

// Sums may differ by round-off, but counts, element numbers and maxima must match exactly, because
// taking a maximum does not round.
TEST_F(TransportAssembly, EightThreadsGiveWhatOneGives) {
    for (bool balance : {false, true}) {
        const Result one = run(1, balance);
        const Result eight = run(8, balance);
        expect_close(one.r, eight.r);
        expect_close(one.gb, eight.gb);
        expect_close(one.sorbed, eight.sorbed);
        // A total that is zero with one thread must be exactly zero with eight.
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(one.sums[k], eight.sums[k], 1e-12 * std::abs(one.sums[k]));
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(one.peccnt[d], eight.peccnt[d]);
            EXPECT_EQ(one.pecelem[d], eight.pecelem[d]);
            EXPECT_EQ(one.pecmax[d], eight.pecmax[d]);
            EXPECT_EQ(one.courcnt[d], eight.courcnt[d]);
            EXPECT_EQ(one.courelem[d], eight.courelem[d]);
            EXPECT_EQ(one.courmax[d], eight.courmax[d]);
        }
    }
}

TEST_F(TransportAssembly, BalanceStatisticsCountAboveToleranceAndTieToTheLowestElement) {
    const Result o = run(8, true);
    // x: 0.1 (j mod 7) + 0.8 exceeds 1 for j mod 7 >= 3; the largest, 1.4, first at j = 6.
    int above = 0;
    // Uses the stub's own expression, so rounding at j mod 7 = 2, where the value is 1.0, is the
    // same on both sides. Residues 3 to 6 give 23 of the 40 elements.
    for (int j = 1; j <= 40; ++j) above += 0.1 * (j % 7) + 0.8 > 1.0;
    EXPECT_EQ(o.peccnt[0], above);
    EXPECT_EQ(o.pecelem[0], 6);
    EXPECT_DOUBLE_EQ(o.pecmax[0], 0.1 * 6 + 0.8);
    // y: 2 everywhere, so every thread holds a tie; z: the lowest element wins as well.
    EXPECT_EQ(o.peccnt[1], 40);
    EXPECT_EQ(o.pecelem[1], 1);
    // Courant x equal to the tolerance at j = 20 is not counted; z is not a number: nothing.
    EXPECT_EQ(o.courcnt[0], 20);
    EXPECT_EQ(o.courelem[0], 40);
    // Comparisons with a NaN are false, so neither the count nor the maximum moves from zero.
    EXPECT_EQ(o.courcnt[2], 0);
    EXPECT_EQ(o.courelem[2], 0);
    EXPECT_EQ(o.courmax[2], 0.0);
}

// The work must be divided by the team OpenMP actually grants, not by numthread; otherwise
// elements would be skipped.
TEST_F(TransportAssembly, FewerThreadsThanRequestedAssembleEveryElementOnce) {
    const Result full = run(1, false);
    // The reference run has counted its own calls already.
    TestElement::calls = 0;
    Result nested;
    // With one active level, a parallel region opened inside the one below gets a single thread,
    // although run() asks for eight.
    omp_set_max_active_levels(1);
#pragma omp parallel num_threads(2)
    {
#pragma omp single
        nested = run(8, false);
    }
    EXPECT_EQ(TestElement::calls, 40);
    expect_close(full.r, nested.r);
    expect_close(full.gb, nested.gb);
}

TEST_F(TransportAssembly, ScatterFormsOfTheFluxLimiter) {
    using namespace vr_data;
    // The correction is 0.25 (i - 4.5) at local node i: -0.875 at node 1, +0.875 at node 8, zero
    // in sum over the element.
    TestElement::qcorr = 0.25;
    const Result plain = run(3, false);
    flux_limiter = true;
    const Result full = run(3, false);
    assemble_advection_only = true;
    // A marker value: the advection-only pass must not write to the matrix. The assembly is called
    // directly because run() would clear r.
    r.fill(7.0);
    gb.fill(0.0);
    global_assembly_trans(2);
    const std::vector<double> r_after = values(r);
    const std::vector<double> gb_adv = values(gb);
    // The full limiter pass builds the same matrix; its right-hand side is b - q - A c.
    expect_close(plain.r, full.r);
    std::vector<double> expected(static_cast<std::size_t>(nunk), 0.0);
    // Species 2 follows the nunk values of species 1.
    const std::int64_t offset = nunk;
    for (int e = 1; e <= ne; ++e) {
        // The stub's storage term, 1.001 for element 1. Each matrix row sums to S, as 7/8 on the
        // diagonal cancels seven entries of -1/8.
        const double S = 1.0 + 0.001 * e;
        for (int i = 1; i <= 8; ++i) {
            const int u = in(i, e);
            double acol = 0.0;
            for (int k = 1; k <= 8; ++k)
                acol += (i == k ? S + 7.0 / 8.0 : -1.0 / 8.0) * cnew(offset + in(k, e));
            expected[static_cast<std::size_t>(u - 1)] += S * cold(offset + u) - 0.25 * (i - 4.5) - acol;
        }
    }
    expect_close(full.gb, expected);
    expect_close(gb_adv, expected);
    for (double v : r_after) EXPECT_EQ(v, 7.0);
    // The limiter's switches stay behind in the state for the tests that follow.
    flux_limiter = assemble_advection_only = false;
}

// For first-type rows the balance pass adds the residual A c - b, the opposite sign to the
// limiter's right-hand side; the other rows must stay zero.
TEST_F(TransportAssembly, BalancePassLeavesTheMatrixAndFeedsFirstTypeRowsOnly) {
    using namespace vr_data;
    const Result o = run(4, true);
    std::vector<double> expected(static_cast<std::size_t>(nunk), 0.0);
    for (int e = 1; e <= ne; ++e) {
        const double S = 1.0 + 0.001 * e;
        for (int i = 1; i <= 8; ++i) {
            const int u = in(i, e);
            if (u % 5 != 0) continue;
            double acol = 0.0;
            for (int k = 1; k <= 8; ++k)
                acol += (i == k ? S + 7.0 / 8.0 : -1.0 / 8.0) * cnew(nunk + in(k, e));
            expected[static_cast<std::size_t>(u - 1)] += acol - S * cold(nunk + u);
        }
    }
    expect_close(o.gb, expected);
    for (double v : o.r) EXPECT_EQ(v, 0.0);  // run() clears r; the balance pass adds nothing
}

TEST_F(TransportAssembly, DualPassKeepsThePorousMediumStatistics) {
    using namespace vr_data;
    const Result o = run(2, true);
    // A nonzero count is needed, or statistics wiped by the second pass would go unnoticed.
    ASSERT_GT(o.peccnt[0], 0);
    // A dual pass, here without dual elements; with the atmosphere switched on it must not call
    // the surface energy terms either (they belong to the porous-medium pass).
    overland_flow = atmospheric_bc = true;
    is_temperature(2) = 1;
    processing_3d = 3;
    global_assembly_trans(2);
    EXPECT_EQ(peccnt(1, 2), o.peccnt[0]);
    EXPECT_EQ(pecelem(1, 2), o.pecelem[0]);
    EXPECT_EQ(courmax(1, 2), o.courmax[0]);
}

TEST_F(TransportAssembly, FracturePassScattersEveryTriangleAndQuadrilateral) {
    using namespace vr_data;
    // Two fracture elements on the bottom face of the row: a quadrilateral and a triangle.
    fractures = true;
    nfe = 2;
    frac_scheme = 0;
    inf.allocate(4, 2);
    const int quad[4] = {1, 2, in(3, 1), in(4, 1)};
    for (int k = 0; k < 4; ++k) inf(k + 1, 1) = quad[k];
    inf(1, 2) = 2;
    inf(2, 2) = 3;
    inf(3, 2) = in(3, 2);
    // A zero fourth node marks a triangle.
    inf(4, 2) = 0;
    r.fill(0.0);
    gb.fill(0.0);
    do_mass_balance = false;
    first_timestep = true;
    processing_2d = 2;
    global_assembly_2d_trans(1);
    // The edge from 1 to 2 belongs to the quadrilateral alone, so one contribution is expected.
    EXPECT_DOUBLE_EQ(r(precondmod::getmatrixindex(1, 2)), -0.5 / 4);
    // Node 2 is shared: 0.875 from the quadrilateral plus 0.8333 from the triangle.
    EXPECT_DOUBLE_EQ(r(iadpiv(2)), (0.5 + 0.5 * 3 / 4) + (0.5 + 0.5 * 2 / 3));
    EXPECT_DOUBLE_EQ(gb(3), 0.5 * cold(3) + 0.02);
    // Both elements add to the species total: 3.41 + 3.42 = 6.83.
    EXPECT_DOUBLE_EQ(massif(1), (0.2 * 17 + 0.01) + (0.2 * 17 + 0.02));
    EXPECT_DOUBLE_EQ(misorbedf(1), (0.2 * 18 + 0.01) + (0.2 * 18 + 0.02));
}

}  // namespace
}  // namespace tnw
