/*
 * Checks the terms that couple surface water, a dual continuum and fractures to the subsurface, on
 * one four-node element whose expected fluxes can be worked out by hand. model() writes the whole
 * case into the global vr_data state, prepare() then adds what the dual or fracture routine needs,
 * and run() calls the routine under test. A pass with do_mass_balance off fills the matrix r, and
 * one with it on fills the exchange books instead, so the tests compare either with hand formulas
 * or with each other. Because the state is global, a test changes its switches after model(),
 * which sets most of them back for the next case.
 */
#include "velmora/transport/solute_exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/transportsystem.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::conc;
using tnw::testing::entry_value;

// One overland (or fracture) element on porous-medium nodes 1..4 at (0,0), (2,0), (2,1), (0,1) in the
// plane z = 0 (plan area 2) over 3-D element 1 of zone 1; overland unknowns 5..8, dual unknowns
// 9..12, fracture unknowns 13..16. Pressure heads 2, 1, 0.5, 0.5 below water depths 1, 1, 1, 1:
// node 1 exfiltrates, node 2 has equal heads, nodes 3 and 4 infiltrate. Species 1 solute, 2 heat.
void model(bool triangle = false) {
    tnw::testing::transport_system(16, 2);
    vd::nn = 4;
    vd::ne = 1;
    vd::x = {0.0, 2.0, 2.0, 0.0};
    vd::y = {0.0, 0.0, 1.0, 1.0};
    vd::z = {0.0, 0.0, 0.0, 0.0};
    // With the ground at elevation 0, a head in hnew equals the pressure head below ground and the
    // water depth above it, so head differences can be read directly from the values set further
    // down.
    vd::elev = vd::z;
    vd::yvert = false;
    vd::nolfe = 1;
    vd::inolf.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) vd::inolf(k, 1) = k;
    // A zero fourth node marks the element as a triangle; nodes 1 to 3 then span an area of 1
    // instead of 2.
    if (triangle) vd::inolf(4, 1) = 0;
    vd::iolf_3d_elem_map = {1};
    vd::iolf_id_elem = {1};
    vd::iprop = {1};
    vd::iprop_dual = {0};
    vd::link_pm2olf = {5, 6, 7, 8};
    vd::link_pm2d = {9, 10, 11, 12};
    vd::link_pm2frac = {13, 14, 15, 16};
    vd::olf_wall = false;
    // SwitchesAndGeometry activates this mask, so it has to be emptied here or later cases would
    // assemble no exchange.
    vd::impsurfmask = {};
    vd::olf_couple_length = {0.1};
    // The reciprocal of this length is the factor cf = 10 in the expected values.
    vd::olf_couple_dispersivity = {0.2};
    vd::heat_couple_length = {0.5};
    vd::rillsh = {0.0};
    vd::obstsh = {0.0};
    vd::rillstoragebyelement = false;
    vd::kzz = {1e-4};
    vd::kyy = {1e-4};
    vd::k_variable = vd::por_variable = vd::tort_variable = false;
    vd::por = {0.3f};
    vd::tort = {0.5};
    vd::bdens = {1600.0};
    vd::k_s = {2.0};
    vd::k_l = 0.6;
    vd::satpm = {0.8};
    vd::satpmd = {0.6};
    vd::vol_fracd = {0.25};
    vd::mprops_unsat_type = {1};
    vd::trans_press = {-2.0};
    vd::diffrac = {1e-3, 2e-3};
    vd::is_temperature = {0, 1};
    // For the heat species the advective flux is multiplied by rho c_l = 1000 * 4 = 4000, the
    // factor the heat and direction tests expect.
    vd::rho = 1000.0;
    vd::c_l = 4.0;
    vd::visc = 1e-3;
    vd::density = vd::const_visc = false;
    vd::impmat = vd::cvolume = vd::saturated = vd::dual_continuum = false;
    vd::processing_3d = 1;
    vd::useminolfdepthdownwardexch = false;
    vd::olf_adv_exchange_only = vd::frac_adv_exchange_only = false;
    vd::exchange_for_olf_zones = false;
    vd::backward = vd::tracecontsource = false;
    vd::sign_velo = 1;
    vd::age_isp = 0;
    vd::do_mass_balance = false;
    for (auto* a : {&vd::bot_adv_trans, &vd::bot_disp_trans, &vd::bot_adv_trans_dual,
                    &vd::bot_disp_trans_dual, &vd::frac_adv_trans, &vd::frac_disp_trans}) {
        a->allocate(2, 16);
        a->fill(0.0);
    }
    vd::exchange_mass_olfz.allocate(2, 1);
    vd::exchange_mass_olfz.fill(0.0);
    // Against surface heads of 1 the differences are +1, 0, -0.5 and -0.5, so one element covers
    // upward flow, no flow and downward flow.
    const double hp[4] = {2.0, 1.0, 0.5, 0.5};
    for (int k = 1; k <= 4; ++k) {
        vd::hnew(k) = hp[k - 1];
        vd::hnew(4 + k) = 1.0;
        vd::hnew(8 + k) = hp[k - 1];  // dual continuum as the porous medium
        vd::hnew(12 + k) = 1.0;       // fracture heads
    }
    // Each unknown of a species gets its own concentration, so a term that picks the wrong node or
    // side changes the result. Species 1 has 4.5 at unknown 1 and 6.5 at unknown 5.
    for (int s = 1; s <= 2; ++s)
        for (int u = 1; u <= 16; ++u) conc(s, u) = 3.0 + 0.5 * u + s;
}

// The failure traces print these as integers: 0 for olf, 1 for dual, 2 for frac.
enum class Kind { olf, dual, frac };
void run(Kind k, int s) {
    switch (k) {
        case Kind::olf:
            tnw::assembly_solute_exchange(s);
            break;
        case Kind::dual:
            tnw::assembly_solute_exchange_dual(s);
            break;
        case Kind::frac:
            tnw::assembly_solute_exchange_frac(s);
            break;
    }
}
// Must come after model(), which switches the dual continuum off and sets iprop_dual back to 0.
// For Kind::olf there is nothing to add.
void prepare(Kind k) {
    if (k == Kind::dual) {
        vd::dual_continuum = true;
        vd::iprop_dual = {1};
    }
    if (k == Kind::frac) {
        vd::nfe = 1;
        // The fracture element lies on the same four nodes as the overland one, and its coupling
        // length, dispersivity and conductivity repeat the overland values, so the geometry and
        // flux sizes carry over.
        vd::inf = vd::inolf;
        vd::ifrac_3d_elem_map.allocate(1, 2);
        vd::ifrac_3d_elem_map(1, 1) = 1;
        vd::ifrac_id_elem = {1};
        vd::frac_couple_length = {0.1};
        vd::frac_couple_dispersivity = {0.2};
        vd::frac_couple_k = {1e-4};
        vd::uwharmonic = false;
    }
}
// Overland and dual exchange both end at the overland unknowns 5..8; the fracture unknowns are
// 13..16.
int surface_unknown(Kind k, int node) {
    return node + (k == Kind::olf ? 4 : (k == Kind::dual ? 4 : 12));
}
// The dual routine exchanges with unknowns 9..12, the other two with the porous-medium nodes
// themselves.
int subsurface_unknown(Kind k, int node) {
    return k == Kind::dual ? node + 8 : node;
}
// Total exchange booked at surface unknown u, advective plus dispersive. It is positive when mass
// moves up into the surface domain, so the subsurface partner receives the negative of it.
double book(Kind k, int s, int u) {
    if (k == Kind::olf) return vd::bot_adv_trans(s, u) + vd::bot_disp_trans(s, u);
    if (k == Kind::dual) return vd::bot_adv_trans_dual(s, u) + vd::bot_disp_trans_dual(s, u);
    return vd::frac_adv_trans(s, u) + vd::frac_disp_trans(s, u);
}

// Flux into unknown i of the entries assembled so far: -(row i) c.
double flux_into(int i, int s) {
    double f = 0.0;
    // Row i occupies entries ia(i) to ia(i+1)-1, and ja(x) is the column of entry x. A flux into
    // the unknown stands in the matrix with a negative sign, hence the subtraction.
    for (int x = vd::ia(i); x < vd::ia(i + 1); ++x) f -= vd::r(x) * conc(s, vd::ja(x));
    return f;
}

TEST(SoluteExchange, OverlandFluxesByHand) {
    model();
    vd::do_mass_balance = true;
    tnw::assembly_solute_exchange(1);
    // The porosity is written 0.3f because the model stores that single-precision value; a double
    // 0.3 would differ by about 1e-8, which the 1e-15 tolerances would not accept.
    const double cf = 10.0, a = 2.0 / 4, k = 1e-4, th = 0.3f, tau = 0.5, dstar = 1e-3;
    // Node 1: the porous medium is upstream, kr = 1 at a positive pressure head.
    const double q1 = cf * k * a * (2.0 - 1.0);
    // Node 3: overland upstream, kr of a depth above the obstruction height = 1; the porous
    // medium's saturation at head 0.5 is 1 (pseudo-soil).
    const double q3 = cf * k * a * (0.5 - 1.0);
    // Exchange coefficient for mechanical dispersion plus diffusion; q already contains cf and the
    // nodal area. At node 2, q = 0 leaves 10 * 0.5 * 0.3 * 0.5 * 1e-3 = 7.5e-4, and at node 1, q =
    // 5e-4 adds 10 * 5e-4 * 0.2 = 1e-3, giving 1.75e-3.
    auto disp = [&](double q) { return cf * (std::abs(q) * 0.2 + 1.0 * a * th * tau * dstar); };
    EXPECT_NEAR(vd::bot_adv_trans(1, 5), conc(1, 1) * q1, 1e-15);
    EXPECT_NEAR(vd::bot_adv_trans(1, 6), 0.0, 1e-18);  // equal heads: diffusion only
    EXPECT_NEAR(vd::bot_adv_trans(1, 7), conc(1, 7) * q3, 1e-15);
    EXPECT_NEAR(vd::bot_disp_trans(1, 5), (conc(1, 1) - conc(1, 5)) * disp(q1), 1e-15);
    EXPECT_NEAR(vd::bot_disp_trans(1, 6), (conc(1, 2) - conc(1, 6)) * disp(0.0), 1e-15);
    EXPECT_NEAR(vd::bot_disp_trans(1, 7), (conc(1, 3) - conc(1, 7)) * disp(q3), 1e-15);
}

TEST(SoluteExchange, BooksEqualTheAssembledFluxes) {
    for (Kind k : {Kind::olf, Kind::dual, Kind::frac}) {
        for (int s : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "routine " << static_cast<int>(k) << " species " << s);
            model();
            prepare(k);
            // The control-volume form is needed here: both rows of a pair then carry the same flux
            // with opposite signs. In the finite-element form the upstream row lacks the advective
            // part and the comparison for p would fail.
            vd::cvolume = true;
            // Sets node 3 in the porous medium and in the dual continuum together, so whichever of
            // them the routine uses is unsaturated.
            vd::hnew(3) = vd::hnew(11) = -1.0;  // an unsaturated node
            run(k, s);
            std::vector<double> into(17);
            for (int i = 1; i <= 16; ++i) into[i] = flux_into(i, s);
            vd::do_mass_balance = true;
            // Cleared so that the loop at the end can show that a balance pass adds nothing to the
            // matrix.
            vd::r.fill(0.0);
            run(k, s);
            for (int n = 1; n <= 4; ++n) {
                const int u = surface_unknown(k, n), p = subsurface_unknown(k, n);
                EXPECT_NEAR(book(k, s, u), into[u], 1e-9 * (1 + std::abs(into[u]))) << n;
                EXPECT_NEAR(-book(k, s, u), into[p], 1e-9 * (1 + std::abs(into[p]))) << n;
            }
            for (int x = 1; x <= static_cast<int>(vd::r.size()); ++x) EXPECT_EQ(vd::r(x), 0.0);
        }
    }
}

// In a flux-limiter solve the right-hand side is the residual at the current concentrations: every
// entry comes off it times the concentration of its column, and the matrix takes the entries in
// the pass that is factorised only, not again in the rounds after it.
TEST(SoluteExchange, LimiterFormIsTheResidualAtTheCurrentConcentrations) {
    for (Kind k : {Kind::olf, Kind::dual, Kind::frac}) {
        for (bool cv : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "routine " << static_cast<int>(k) << (cv ? ", control volumes" : ""));
            model();
            prepare(k);
            vd::cvolume = cv;
            run(k, 2);
            // The reference matrix and fluxes come from a run without the limiter and must be
            // taken before r is cleared for the limiter passes.
            const tnw::rt::Array<double> plain = vd::r;
            std::vector<double> into(17);
            for (int i = 1; i <= 16; ++i) into[i] = flux_into(i, 2);
            vd::flux_limiter = true;
            for (bool round : {false, true}) {
                // False stands for the pass that is factorised, true for a later round. The
                // right-hand side must match in both, while the matrix must stay zero in the
                // second.
                vd::assemble_advection_only = round;
                vd::r.fill(0.0);
                vd::gb.fill(0.0);
                run(k, 2);
                for (int i = 1; i <= 16; ++i)
                    EXPECT_NEAR(vd::gb(i), into[i], 1e-12 * (1 + std::abs(into[i]))) << i;
                for (int x = 1; x <= static_cast<int>(vd::r.size()); ++x)
                    EXPECT_EQ(vd::r(x), round ? 0.0 : plain(x)) << "entry " << x;
            }
            // The body of model() assigns cvolume but neither of the two limiter switches, so they
            // are cleared here before the next case.
            vd::flux_limiter = vd::assemble_advection_only = vd::cvolume = false;
        }
    }
}

TEST(SoluteExchange, FiniteElementFormKeepsTheReceivingRow) {
    model();
    tnw::assembly_solute_exchange(1);
    // By numbers, f1 = 5e-4 and f3 = -2.5e-4; with d0 = 7.5e-4 the dispersive coefficients become
    // d1 = 1.75e-3 and d3 = 1.25e-3.
    const double f1 = 10.0 * 1e-4 * 0.5 * 1.0, f3 = 10.0 * 1e-4 * 0.5 * -0.5;
    const double d0 = 10.0 * 0.5 * 0.3f * 0.5 * 1e-3;
    const double d1 = d0 + 10.0 * 0.2 * f1, d3 = d0 + 10.0 * 0.2 * -f3;
    // Node 1, porous medium upstream: only the overland row carries the flux.
    EXPECT_NEAR(entry_value(5, 5), f1 + d1, 1e-15);
    // The row's two entries, 2.25e-3 and -2.25e-3, cancel, so equal concentrations on both sides
    // give no exchange. The advective part therefore acts on the difference c1 - c5, not on c1
    // alone.
    EXPECT_NEAR(entry_value(5, 1), -f1 - d1, 1e-15);
    EXPECT_NEAR(entry_value(1, 1), d1, 1e-15);
    EXPECT_NEAR(entry_value(1, 5), -d1, 1e-15);
    // Node 3, overland upstream: only the porous-medium row.
    EXPECT_NEAR(entry_value(3, 3), -f3 + d3, 1e-15);
    // f3 is negative here, so the entry is -2.5e-4 - 1.25e-3 = -1.5e-3, again the opposite of the
    // diagonal.
    EXPECT_NEAR(entry_value(3, 7), f3 - d3, 1e-15);
    EXPECT_NEAR(entry_value(7, 7), d3, 1e-15);
}

TEST(SoluteExchange, HeatConductances) {
    const double cf = 10.0, th = 0.3f, tau = 0.5;
    for (Kind k : {Kind::olf, Kind::dual}) {
        SCOPED_TRACE(static_cast<int>(k));
        model();
        prepare(k);
        vd::do_mass_balance = true;
        run(k, 2);
        // Node 2 (equal heads) has no flux: its book is the conduction and diffusion alone.
        const double se = k == Kind::olf ? 0.8 : 0.6;
        // The dual continuum fills a quarter of the volume, which reduces the exchange area of a
        // node from 2/4 = 0.5 to 0.125.
        const double f = k == Kind::olf ? 1.0 : 0.25;
        const double a = f * 2.0 / 4;
        const double lambda = 0.6 * se * th + (1 - th) * (1600.0 / (1 - th)) * 2.0;
        const double d = k == Kind::olf ? cf * (lambda + 1.0 * 1000.0 * th * tau * 2e-3 * 4.0) * a
                                        : cf * (lambda + 1.0 * th * tau * 2e-3) * a;
        const double* bd = k == Kind::olf ? &vd::bot_disp_trans(2, 6) : &vd::bot_disp_trans_dual(2, 6);
        const int p = k == Kind::olf ? 2 : 10;
        EXPECT_NEAR(*bd, (conc(2, p) - conc(2, 6)) * d, 1e-9 * std::abs(*bd));
        // The advective book carries the fluid's heat capacity.
        const double* ba = k == Kind::olf ? &vd::bot_adv_trans(2, 5) : &vd::bot_adv_trans_dual(2, 5);
        EXPECT_NEAR(*ba, conc(2, k == Kind::olf ? 1 : 9) * cf * 1e-4 * a * 1.0 * 1000.0 * 4.0, 1e-12);
    }
}

TEST(SoluteExchange, SwitchesAndGeometry) {
    const double cf = 10.0, k = 1e-4;
    {
        SCOPED_TRACE("no downward exchange at or below the minimum depth");
        model();
        vd::useminolfdepthdownwardexch = true;
        // Equal to the water depth at every overland node, so this tests the limit itself: a depth
        // of exactly min_depth already stops downward advection, while dispersion goes on.
        vd::min_depth = 1.0;
        vd::do_mass_balance = true;
        tnw::assembly_solute_exchange(1);
        EXPECT_EQ(vd::bot_adv_trans(1, 7), 0.0);
        EXPECT_NE(vd::bot_disp_trans(1, 7), 0.0);
        EXPECT_NE(vd::bot_adv_trans(1, 5), 0.0);  // upward exchange stays
    }
    {
        SCOPED_TRACE("impermeable surface mask");
        model();
        vd::impsurfmask.active = {1};
        tnw::assembly_solute_exchange(1);
        for (int x = 1; x <= static_cast<int>(vd::r.size()); ++x) EXPECT_EQ(vd::r(x), 0.0);
    }
    {
        SCOPED_TRACE("triangle: the area shared among three nodes");
        model(true);
        vd::do_mass_balance = true;
        tnw::assembly_solute_exchange(1);
        // The triangle's area of 1 is split in three, so node 1 gets 1/3 instead of 0.5; node 4 is
        // outside the element and its book stays zero.
        EXPECT_NEAR(vd::bot_adv_trans(1, 5), conc(1, 1) * cf * k * (1.0 / 3) * 1.0, 1e-15);
        EXPECT_EQ(vd::bot_adv_trans(1, 8), 0.0);
    }
    {
        SCOPED_TRACE("dual continuum: its volume fraction");
        model();
        prepare(Kind::dual);
        vd::do_mass_balance = true;
        tnw::assembly_solute_exchange_dual(1);
        EXPECT_NEAR(vd::bot_adv_trans_dual(1, 5), conc(1, 9) * cf * k * (0.25 * 0.5) * 1.0, 1e-15);
    }
    {
        SCOPED_TRACE("porous medium beside a dual continuum: its own volume fraction");
        model();
        prepare(Kind::dual);
        vd::do_mass_balance = true;
        tnw::assembly_solute_exchange(1);
        // With a dual continuum present the porous medium keeps 1 - 0.25 = 0.75 of the volume, so
        // its exchange area is 0.375.
        EXPECT_NEAR(vd::bot_adv_trans(1, 5), conc(1, 1) * cf * k * (0.75 * 0.5) * 1.0, 1e-15);
    }
    {
        SCOPED_TRACE("viscosity: the reference over the mean of the pair");
        model();
        vd::density = true;
        vd::viscf.allocate(16);
        // The same value at all unknowns makes each pair's mean 2e-3, so the conductivity is
        // scaled by 1e-3 / 2e-3 = 0.5 and the flux halves.
        vd::viscf.fill(2e-3);
        vd::do_mass_balance = true;
        tnw::assembly_solute_exchange(1);
        EXPECT_NEAR(vd::bot_adv_trans(1, 5), conc(1, 1) * cf * k * 0.5 * 0.5, 1e-15);
    }
    {
        SCOPED_TRACE("advective exchange only");
        model();
        vd::olf_adv_exchange_only = true;
        vd::do_mass_balance = true;
        tnw::assembly_solute_exchange(1);
        EXPECT_EQ(vd::bot_disp_trans(1, 5), 0.0);
        EXPECT_EQ(vd::bot_disp_trans(1, 6), 0.0);
    }
}

TEST(SoluteExchange, BalancePassFirstTypeNodesAndZones) {
    model();
    vd::do_mass_balance = true;
    vd::exchange_for_olf_zones = true;
    vd::nodtyp_t(5) = 1;            // overland node 1
    vd::nodtyp_t(3) = 1;            // porous-medium node 3
    // A leftover value that would survive, or be added to, if the routine did not reset its books
    // at the start of a balance pass.
    vd::bot_adv_trans(1, 8) = 7.0;  // cleared first
    tnw::assembly_solute_exchange(1);
    const double e1 = vd::bot_adv_trans(1, 5) + vd::bot_disp_trans(1, 5);
    const double e3 = vd::bot_adv_trans(1, 7) + vd::bot_disp_trans(1, 7);
    EXPECT_NE(e1, 0.0);
    // At a first-type node gb receives the negative of the exchange flux into that node. Overland
    // node 1 receives e1 = 2.25e-3 - 3.5e-3 = -1.25e-3, so gb(5) is +1.25e-3; porous-medium node 3
    // receives -e3, so gb(3) is e3 itself. Node 1 is not first-type and books nothing.
    EXPECT_DOUBLE_EQ(vd::gb(5), -e1);
    EXPECT_DOUBLE_EQ(vd::gb(3), e3);
    EXPECT_EQ(vd::gb(1), 0.0);
    EXPECT_NE(vd::bot_adv_trans(1, 8), 7.0);
    double total = 0.0;
    for (int u = 5; u <= 8; ++u) total += vd::bot_adv_trans(1, u) + vd::bot_disp_trans(1, u);
    EXPECT_NEAR(vd::exchange_mass_olfz(1, 1), total, 1e-15);

    // Fractures book nothing into gb.
    model();
    prepare(Kind::frac);
    vd::do_mass_balance = true;
    // Both ends of the pair are first-type, so a booking on either side would show up.
    vd::nodtyp_t(13) = vd::nodtyp_t(1) = 1;
    tnw::assembly_solute_exchange_frac(1);
    EXPECT_NE(vd::frac_adv_trans(1, 13), 0.0);
    EXPECT_EQ(vd::gb(13), 0.0);
    EXPECT_EQ(vd::gb(1), 0.0);
}

// The routine itself sets the global sign_velo from the run type and the species. The first three
// cases start from the opposite sign, so a routine that left it alone would fail them; the last
// starts from -1 to show that a forward run does not reset it to 1.
TEST(SoluteExchange, DirectionSignOfBackwardRuns) {
    const struct {
        bool backward, trace;
        int species, before, after;
    } cases[] = {
        {true, false, 1, 1, -1},    // age species of a backward run
        {true, false, 2, -1, 1},    // any other species of a backward run
        {false, true, 2, 1, -1},    // contaminant-source tracing
        {false, false, 2, -1, -1},  // forward run: left as it is
    };
    for (const auto& c : cases) {
        model();
        vd::backward = c.backward;
        vd::tracecontsource = c.trace;
        vd::age_isp = 1;
        vd::sign_velo = c.before;
        vd::do_mass_balance = true;
        tnw::assembly_solute_exchange(c.species);
        EXPECT_EQ(vd::sign_velo, c.after);
        // The exchange flux follows the sign; the upstream side stays the one of the heads.
        const double q1 = c.after * 10.0 * 1e-4 * 0.5 * 1.0;
        EXPECT_NEAR(vd::bot_adv_trans(c.species, 5),
                    conc(c.species, 1) * q1 * (c.species == 2 ? 4000.0 : 1.0), 1e-12);
    }
}

// EXPECT_EXIT runs each block in a child process, so model() is called inside it and the bad input
// does not reach later tests.
TEST(SoluteExchangeDeathTest, CouplingInputsAreChecked) {
    EXPECT_EXIT(
        {
            model();
            vd::olf_couple_length = {0.0};
            tnw::assembly_solute_exchange(1);
        },
        ::testing::ExitedWithCode(1), "Overland zone 1: coupling length 0.000000 must be greater than 0");
    // A NaN compares false with everything, so a check written only as "less than zero" would let
    // it through. The expected text stops before the number, whose printed form for NaN can vary.
    // The dual routine reads the overland coupling inputs, hence the overland wording.
    EXPECT_EXIT(
        {
            model();
            prepare(Kind::dual);
            vd::olf_couple_dispersivity = {std::nan("")};
            tnw::assembly_solute_exchange_dual(1);
        },
        ::testing::ExitedWithCode(1), "Overland zone 1: coupling dispersivity");
    EXPECT_EXIT(
        {
            model();
            prepare(Kind::frac);
            vd::frac_couple_dispersivity = {-0.1};
            tnw::assembly_solute_exchange_frac(1);
        },
        ::testing::ExitedWithCode(1),
        "Fracture zone 1: coupling dispersivity -0.100000 must not be negative");
}

}  // namespace
