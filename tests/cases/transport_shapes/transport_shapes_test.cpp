// Control-volume advection of a tracer front along a column of bricks of several aspect ratios, of
// prisms and of tetrahedra, and along a fracture plane of elongated rectangles: the result of the
// two-point upstream (or flux-limited) scheme whatever the shape, with positive couplings removed
// or not; and a prism slab turned in plan, whose plume moves as the unturned one's.
//
// The column of transport_column: 10 long (z up from the inlet at the bottom), conductivity 1
// between held hydraulic heads 3 and 0, porosity 0.3: v = 1, the heads linear from the start. Here
// its cross-section is W x W with W = 5, 0.5 and 0.05 on 20 cells of 0.5: bricks of aspect ratio
// (length along the flow over width) 1/10, 1 and 10. The tracer enters at c0 = 1 held on the
// bottom sheet into water free of it, without dispersion or diffusion, fully implicit steps of
// 0.25 (Courant number 0.5).
//
// Reference: the two-point upstream scheme of the column's node sheets, computed here. Every
// sheet s is one control volume of water volume phi A dz (half of it at the outlet sheet) fed by
// the sheet below, Q = q A:
//   (V_s / dt) (c_s - c_s_old) = Q (c_{s-1} - c_s),
// solved sheet by sheet from the inlet up in each step. Heads equal across a sheet carry nothing
// between its nodes, so each node of a sheet follows the same equation when its share of the water
// volume and of the flow are in the same proportion (bricks: equal shares; prisms: the diagonal's
// nodes have twice the others' shares of both).
//
// Run alone: ctest -R TransportShapes (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLength = 10.0, kDh = 3.0, kPorosity = 0.3, kDt = 0.25, kEnd = 4.0;
constexpr int kCells = 20;

struct Scheme {
    const char* name;
    ColumnCells cells = ColumnCells::blocks;
    double width = 0.5;
    bool control_volumes = true, limiter = false, rem_neg_c = false;
    bool obtuse = false;        // prisms: one plan triangle of each sheet of cells with an obtuse angle
    double al = 0.0, at = 0.0;  // dispersivities (the vertical transverse one is at)
};

// The sheet concentrations of the two-point upstream scheme at t = 2 and 4.
std::vector<std::vector<double>> upstream_reference() {
    const double dz = kLength / kCells, v = kDh / kLength / kPorosity;
    std::vector<double> c(kCells + 1, 0.0);
    c[0] = 1.0;
    std::vector<std::vector<double>> out;
    const int steps = static_cast<int>(std::lround(kEnd / kDt));
    for (int n = 1; n <= steps; ++n) {
        for (int s = 1; s <= kCells; ++s) {
            // V_s / (Q dt): the sheet's water volume over what flows through it in a step.
            const double r = (s == kCells ? 0.5 : 1.0) * dz / (v * kDt);
            c[static_cast<std::size_t>(s)] =
                (r * c[static_cast<std::size_t>(s)] + c[static_cast<std::size_t>(s - 1)]) / (r + 1.0);
        }
        if (n == steps / 2 || n == steps) out.push_back(c);
    }
    return out;
}

// The sheet concentrations of the two-point upstream scheme with longitudinal dispersivity al at
// t = 2 and 4: each sheet also exchanges D phi A / dz (c_t - c_s) with each neighbouring sheet t,
// D = al v (none beyond the outlet sheet), solved in each fully implicit step along the column.
// Over Q this is al / dz per neighbour.
std::vector<std::vector<double>> dispersive_reference(double al) {
    const double dz = kLength / kCells, v = kDh / kLength / kPorosity, g = al / dz;
    const std::size_t n = kCells;
    std::vector<double> c(n + 1, 0.0), lower(n + 1), diag(n + 1), upper(n + 1), rhs(n + 1);
    c[0] = 1.0;
    std::vector<std::vector<double>> out;
    const int steps = static_cast<int>(std::lround(kEnd / kDt));
    for (int step = 1; step <= steps; ++step) {
        for (std::size_t s = 1; s <= n; ++s) {
            const double r = (s == n ? 0.5 : 1.0) * dz / (v * kDt);
            lower[s] = -(1.0 + g);
            upper[s] = s == n ? 0.0 : -g;
            diag[s] = r + 1.0 + g + (s == n ? 0.0 : g);
            rhs[s] = r * c[s];
        }
        rhs[1] -= lower[1] * c[0];
        // Elimination down the column, then back up.
        for (std::size_t s = 2; s <= n; ++s) {
            const double m = lower[s] / diag[s - 1];
            diag[s] -= m * upper[s - 1];
            rhs[s] -= m * rhs[s - 1];
        }
        c[n] = rhs[n] / diag[n];
        for (std::size_t s = n - 1; s >= 1; --s) c[s] = (rhs[s] - upper[s] * c[s + 1]) / diag[s];
        if (step == steps / 2 || step == steps) out.push_back(c);
    }
    return out;
}

// The sheet concentrations of the flux-limited scheme at half the end time and at its end, on
// `cells` cells of dz at speed v, fully implicit steps of dt (the column's by default). The flux
// from sheet s - 1 to sheet s is
//   Q (c_{s-1} + phi(r) (c_s - c_{s-1})),  phi(r) = r / (1 + r) for r > 0, else 0,
//   r = (c_{s-1} - c_{s-2}) / (c_s - c_{s-1}),
// the second upstream point being the node below in the same node column (the inlet sheet has
// none: r = 0 there). Solved in each fully implicit step by rounds of the limited terms at the last
// round's values until they change by less than 1e-15.
std::vector<std::vector<double>> limiter_reference(int cells = kCells, double dz = kLength / kCells,
                                                   double v = kDh / kLength / kPorosity, double dt = kDt,
                                                   double end = kEnd) {
    const int steps = static_cast<int>(std::lround(end / dt));
    std::vector<double> c(static_cast<std::size_t>(cells) + 1, 0.0);
    c[0] = 1.0;
    auto limited = [dz](const std::vector<double>& x, int s) {
        const std::size_t d = static_cast<std::size_t>(s), u = d - 1;
        const double up = s >= 2 ? x[u] - x[u - 1] : 0.0, down = x[d] - x[u];
        const double r = dz * up / (dz * down + 1e-20);
        return (r > 0.0 ? r / (1.0 + r) : 0.0) * down;
    };
    std::vector<std::vector<double>> out;
    for (int n = 1; n <= steps; ++n) {
        const std::vector<double> old = c;
        for (int round = 0; round < 100000; ++round) {
            const std::vector<double> prev = c;
            double change = 0.0;
            for (int s = 1; s <= cells; ++s) {
                const std::size_t k = static_cast<std::size_t>(s);
                const double r = (s == cells ? 0.5 : 1.0) * dz / (v * dt);
                const double in = limited(prev, s), out_ = s < cells ? limited(prev, s + 1) : 0.0;
                const double next = (r * old[k] + c[k - 1] + in - out_) / (r + 1.0);
                change = std::max(change, std::fabs(next - c[k]));
                c[k] = next;
            }
            if (change < 1e-15) break;
        }
        if (n == steps / 2 || n == steps) out.push_back(c);
    }
    return out;
}

// The node concentrations of the column run at t = 2 and 4 (four per node sheet); err, when given,
// receives the run's standard error.
std::vector<std::vector<double>> run_scheme(const Scheme& s, std::string* err = nullptr) {
    TempDir dir;
    write_case([=] {
        column_model({{kLength, kCells, 1.0, 1.0e-6, static_cast<float>(kPorosity)}}, 0.0, 0, s.cells);
        for (int n = 1; n <= vd::nn; ++n) {
            vd::x(n) *= s.width;
            vd::y(n) *= s.width;
            vd::hold(n) = kDh * (1.0 - vd::z(n) / kLength);
            // The third node of each sheet from (0, w) to (0, w / 5): the plan triangle of the
            // sheet's nodes 1, 4 and 3 gets an angle of 129 degrees there.
            if (s.obtuse && (n - 1) % 4 == 2) vd::y(n) *= 0.2;
        }
        steps_up_to(kEnd, kDt, {kEnd / 2.0, kEnd});
        Solute tracer;
        tracer.al = s.al, tracer.at = s.at;
        add_transport({tracer}, 0.0, {{sheet_nodes(1), 1, 1.0}}, 1.0);
        vd::cvolume = s.control_volumes;
        vd::upstrvel = s.control_volumes && !s.limiter;
        if (vd::upstrvel) vd::almax = vd::betmax = vd::gammax = 1.0;
        vd::flux_limiter = s.limiter;
        if (s.limiter) vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-10, vd::delmax_flim = 1.0e-8;
        vd::rem_neg_c = s.rem_neg_c;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(kCells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", kDh), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    if (err) *err = r.err;
    expect_transport_balance("tracer", static_cast<int>(std::lround(kEnd / kDt)), kDt);
    std::vector<std::vector<double>> out;
    for (int k = 1; k <= 2; ++k) {
        out.push_back(read_concentrations("tracer", k));
        EXPECT_EQ(out.back().size(), 4u * (kCells + 1));
        out.back().resize(4u * (kCells + 1), 1e30);
    }
    return out;
}

// The largest difference of the node concentrations from the reference sheets up to sheet last.
double worst_difference(const std::vector<std::vector<double>>& c,
                        const std::vector<std::vector<double>>& ref, int last) {
    double worst = 0.0;
    for (std::size_t k = 0; k < ref.size(); ++k)
        for (int s = 0; s <= last; ++s)
            for (int j = 0; j < 4; ++j)
                worst = std::max(worst, std::fabs(c[k][static_cast<std::size_t>(4 * s + j)] -
                                                  ref[k][static_cast<std::size_t>(s)]));
    return worst;
}

// Tolerance: the reference is the scheme's own solution, so what is left is the linear solver's
// tolerance: 1e-4 c0. Each shape also runs with positive couplings removed (rem_neg_c), which the
// two-point pairs do not have; the flow element of a brick or prism with positive couplings then
// takes the same two-point form, so that its outflow at the held heads, which the outlet sheet's
// transport condition carries out, is the water the pairs bring (its consistent form without the
// positive pairs would conduct some 45 times more along a brick ten times longer than across).
//
// Compared up to the outlet sheet, except on tetrahedra, for a reason of the mesh rather than of
// the advection: the six tetrahedra of a brick's split do not share its corners alike, and at the
// outlet sheet, which has the cells below it only, a node's share of the water volume (a quarter
// of each tetrahedron at the node) is not in proportion to its share of the outflow (a third of
// each face triangle at the node): the outlet's nodes differ from each other by some 1e-3 (inside
// the column each node has the cells above and below, and the shares are in proportion).
TEST(TransportShapes, UpstreamControlVolumesAreTheTwoPointSchemeOnEveryShape) {
    const std::vector<std::vector<double>> ref = upstream_reference();
    struct Row {
        Scheme scheme;
        int last;  // the last sheet compared
    };
    const Row rows[] = {{{"bricks of aspect ratio 1/10", ColumnCells::blocks, 5.0}, kCells},
                        {{"bricks of aspect ratio 1", ColumnCells::blocks, 0.5}, kCells},
                        {{"bricks of aspect ratio 10", ColumnCells::blocks, 0.05}, kCells},
                        {{"prisms of aspect ratio 1/10", ColumnCells::prisms, 5.0}, kCells},
                        {{"prisms of aspect ratio 10", ColumnCells::prisms, 0.05}, kCells},
                        {{"tetrahedra of aspect ratio 1", ColumnCells::tetrahedra, 0.5}, kCells - 1},
                        {{"tetrahedra of aspect ratio 10", ColumnCells::tetrahedra, 0.05}, kCells - 1}};
    for (const Row& row : rows)
        for (const bool cut : {false, true}) {
            Scheme s = row.scheme;
            s.rem_neg_c = cut;
            const std::string name = std::string(s.name) + (cut ? ", positive couplings removed" : "");
            SCOPED_TRACE(name);
            const double worst = worst_difference(run_scheme(s), ref, row.last);
            EXPECT_LT(worst, 1e-4);
            verify_row("column of shapes", name + ": difference from the two-point scheme (c0)", worst, 1e-4);
        }
}

// Dispersion with positive couplings removed. With transverse dispersion as large as the
// longitudinal (at = al = 0.25, a grid Peclet number of 2), the dispersion matrix of a brick ten
// times longer along the flow than across couples the two sheets of its long edges positively:
// dropping those pairs alone leaves the transverse terms coupling the sheets (some 100 times the
// longitudinal ones), and the front ran far ahead. The two-point form of the dispersion, which such
// elements take with the couplings removed, carries between the sheets what the consistent form
// carries on this column, whose sheets each hold one value: the 1-D dispersion D phi A / dz. Both
// runs are therefore the two-point upstream scheme with dispersion of the sheets, computed here, to
// the linear solver's tolerance, 1e-4 c0; the root mean square of their difference at every node
// within 1e-3 c0. The same on prisms ten times taller than wide.
TEST(TransportShapes, DispersionWithPositiveCouplingsRemovedIsTheTwoPointScheme) {
    const std::vector<std::vector<double>> ref = dispersive_reference(0.25);
    const Scheme rows[] = {{"bricks of aspect ratio 10", ColumnCells::blocks, 0.05},
                           {"prisms of aspect ratio 10", ColumnCells::prisms, 0.05}};
    for (const Scheme& row : rows) {
        std::vector<std::vector<double>> runs[2];
        for (const bool cut : {false, true}) {
            Scheme s = row;
            s.al = s.at = 0.25;
            s.rem_neg_c = cut;
            const std::string name =
                std::string(s.name) + ", at = al" + (cut ? ", positive couplings removed" : "");
            SCOPED_TRACE(name);
            runs[cut] = run_scheme(s);
            const double worst = worst_difference(runs[cut], ref, kCells);
            EXPECT_LT(worst, 1e-4);
            verify_row("column of shapes",
                       name + ": difference from the two-point scheme with dispersion (c0)", worst, 1e-4);
        }
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t k = 0; k < runs[0].size(); ++k)
            for (std::size_t i = 0; i < runs[0][k].size(); ++i, ++count)
                sum += (runs[1][k][i] - runs[0][k][i]) * (runs[1][k][i] - runs[0][k][i]);
        const double rms = std::sqrt(sum / static_cast<double>(std::max<std::size_t>(count, 1)));
        EXPECT_LT(rms, 1e-3) << row.name;
        verify_row("column of shapes",
                   std::string(row.name) + ", at = al: rms change by removing positive couplings (c0)", rms,
                   1e-3);
    }
}

// The flux limiter on every shape against the limited scheme of the sheets computed here: to the
// limiter loop's tolerances (a change of 1e-8 in its last round), 1e-4 c0, with positive couplings
// removed as well. The tetrahedra are compared below the outlet sheet, as with upstream weighting.
TEST(TransportShapes, FluxLimitedControlVolumesAreTheLimitedSchemeOnEveryShape) {
    const std::vector<std::vector<double>> ref = limiter_reference();
    struct Row {
        Scheme scheme;
        int last;
    };
    const Row rows[] = {
        {{"bricks of aspect ratio 1/10", ColumnCells::blocks, 5.0, true, true}, kCells},
        {{"bricks of aspect ratio 1", ColumnCells::blocks, 0.5, true, true}, kCells},
        {{"bricks of aspect ratio 10", ColumnCells::blocks, 0.05, true, true}, kCells},
        {{"prisms of aspect ratio 10", ColumnCells::prisms, 0.05, true, true}, kCells},
        {{"tetrahedra of aspect ratio 10", ColumnCells::tetrahedra, 0.05, true, true}, kCells - 1}};
    for (const Row& row : rows)
        for (const bool cut : {false, true}) {
            Scheme s = row.scheme;
            s.rem_neg_c = cut;
            const std::string name =
                std::string(s.name) + ", flux limiter" + (cut ? ", positive couplings removed" : "");
            SCOPED_TRACE(name);
            const double worst = worst_difference(run_scheme(s), ref, row.last);
            EXPECT_LT(worst, 1e-4);
            verify_row("column of shapes", name + ": difference from the limited scheme (c0)", worst, 1e-4);
        }
}

// The limiter's ratio of gradients projects both steps on the flow: the column laid along x, a box
// of 21 x 2 x 2 nodes with the same cells (0.5 along the flow, 0.5 x 0.5 across), properties,
// heads, inlet and steps, is the same system as the upright one, and each node of its node sheet
// at distance z from the inlet holds the upright column's value at z to round-off: 1e-12 c0.
TEST(TransportShapes, FluxLimitedColumnAlongXIsTheUprightOne) {
    const std::vector<std::vector<double>> upright =
        run_scheme({"bricks", ColumnCells::blocks, 0.5, true, true});
    constexpr int nx = kCells + 1;
    TempDir dir;
    write_case([] {
        vd::prefix = "a";
        block_model(nx, 2, 2);
        elementwise_properties(false);
        finish_model();
        run_settings();
        std::vector<int> inlet, outlet;
        for (int n = 1; n <= vd::nn; ++n) {
            if (vd::x(n) == 0.0) inlet.push_back(n);
            if (vd::x(n) == nx - 1.0) outlet.push_back(n);
            vd::x(n) *= kLength / kCells, vd::y(n) *= 0.5, vd::z(n) *= 0.5;
            vd::hold(n) = kDh * (1.0 - vd::x(n) / kLength);
        }
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 1.0;
            vd::stor(e) = 1.0e-6;
            vd::por(e) = static_cast<float>(kPorosity);
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        steps_up_to(kEnd, kDt, {kEnd / 2.0, kEnd});
        Solute tracer;
        add_transport({tracer}, 0.0, {{inlet, 1, 1.0}}, 1.0);
        vd::cvolume = vd::flux_limiter = true;
        vd::upstrvel = false;
        vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-10, vd::delmax_flim = 1.0e-8;
        CaseModel m;
        m.nodesets = {{"inlet", inlet}, {"outlet", outlet}};
        m.conditions = {held_condition("inlet", 1, "inlet", kDh), held_condition("outlet", 1, "outlet", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    double worst = 0.0;
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> c = read_concentrations("tracer", k + 1);
        ASSERT_EQ(c.size(), static_cast<std::size_t>(4 * nx));
        // Node numbers run along x first; the upright column's along its sheets.
        for (std::size_t n = 0; n < c.size(); ++n) {
            const std::size_t sheet = n % nx;
            for (int j = 0; j < 4; ++j)
                worst =
                    std::max(worst, std::fabs(c[n] - upright[static_cast<std::size_t>(k)][4 * sheet + j]));
        }
    }
    EXPECT_LT(worst, 1e-12);
    verify_row("column of shapes", "flux limiter, column along x: difference from the upright column (c0)",
               worst, 1e-12);
}

// The flux limiter on a fracture plane of rectangles ten times longer along the flow than across
// (dx x dx / 10), and ten times shorter (dx x 10 dx): the limited scheme of the node columns
// across the flow, computed as for the column, to the same tolerance, 1e-4 c0, and the limiter's
// rounds settle (no warning of their limit). A horizontal fracture of aperture 1e-3 and porosity 1
// on the middle sheet of a block of 21 x 3 x 3 nodes (20 cells of dx along x, two across, the
// matrix sheets 0.1 above and below), heads held at 1 and 0 on the faces x = 0 and 20 dx and linear
// from the start, fracture conductivity 20 dx: v = 1 in the fracture. The matrix (conductivity
// 1e-12, porosity 1e-7) carries 1e-5 of the fracture's water volume and nothing of its flow. The
// tracer enters at c0 = 1 held on the fracture's inlet nodes, without dispersion or diffusion;
// fully implicit steps of dx / 2 (Courant number 0.5), compared at 15 dx and 30 dx (the front has
// passed the outlet). The second upstream point of every node is its neighbour upstream along x
// (the steepest rise of the heads), on the pair's line: the plain distances of the ratio of
// gradients are those along the flow. Each plane also runs with positive couplings removed (both
// rectangles have them): the flow element then takes the two-point form of the transport's pairs,
// and its outflow at the held heads stays the water they bring (without its positive pairs the
// plane of 1 x 0.1 conducts some 34 times more along x, and its outlet would drain that much more
// than reaches it, holding the outlet's concentration near 0.03 c0).
TEST(TransportShapes, FluxLimitedFracturePlaneOfElongatedRectanglesIsTheLimitedScheme) {
    constexpr int nx = kCells + 1, ny = 3, nz = 3;
    auto node = [](int i, int j, int k) { return (k - 1) * nx * ny + (j - 1) * nx + i; };
    struct Row {
        const char* what;
        double dx, dy;
        bool cut;
    };
    const Row rows[] = {{"rectangles 1 x 0.1", 1.0, 0.1, false},
                        {"rectangles 1 x 0.1, positive couplings removed", 1.0, 0.1, true},
                        {"rectangles 0.1 x 1", 0.1, 1.0, false},
                        {"rectangles 0.1 x 1, positive couplings removed", 0.1, 1.0, true}};
    for (const Row& row : rows) {
        const double dx = row.dx, dy = row.dy, length = kCells * dx, dt = 0.5 * dx, end = 30.0 * dx;
        SCOPED_TRACE(row.what);
        const std::vector<std::vector<double>> ref = limiter_reference(kCells, dx, 1.0, dt, end);
        TempDir dir;
        write_case([&] {
            vd::prefix = "a";
            block_model(nx, ny, nz);
            add_fracture(2, 2);
            finish_model();
            run_settings();
            vd::inactive.fill(0);
            vd::kxx.fill(1.0e-12), vd::kyy.fill(1.0e-12), vd::kzz.fill(1.0e-12);
            vd::por.fill(1.0e-7f);
            vd::frack(1) = length;
            vd::fracyes(1) = 0;
            vd::frack_depth_table = false;
            vd::fzpor(1) = 1.0;
            vd::ap.fill(1.0e-3);
            vd::nja = 40 * vd::nn;  // room for the fill of the incomplete factors
            for (int k = 1; k <= nz; ++k)
                for (int j = 1; j <= ny; ++j)
                    for (int i = 1; i <= nx; ++i) {
                        const int n = node(i, j, k);
                        vd::x(n) = (i - 1) * dx, vd::y(n) = (j - 1) * dy, vd::z(n) = (k - 2) * 0.1;
                        vd::hold(n) = 1.0 - vd::x(n) / length;
                    }
            const int steps = static_cast<int>(std::lround(end / dt));
            vd::nts = steps;
            vd::target_time.allocate(steps);
            for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
            vd::nts_out = 2;
            vd::output_time.allocate(2);
            vd::output_time(1) = end / 2.0;
            vd::output_time(2) = end;
            std::vector<int> inflow, outflow, inlet;
            for (int k = 1; k <= nz; ++k)
                for (int j = 1; j <= ny; ++j)
                    inflow.push_back(node(1, j, k)), outflow.push_back(node(nx, j, k));
            for (int j = 1; j <= ny; ++j) inlet.push_back(node(1, j, 2));
            Solute tracer;
            add_transport({tracer}, 0.0, {{inlet, 1, 1.0}}, 1.0);
            vd::alfrac(1) = 0.0, vd::atfrac(1) = 0.0;
            vd::kd2rf_frac(1) = 0;
            vd::rfrac(1, 1) = 1.0, vd::clambda_f(1, 1) = 0.0, vd::kdfrac(1, 1) = 0.0;
            vd::cvolume = vd::flux_limiter = true;
            vd::upstrvel = false;
            vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-10, vd::delmax_flim = 1.0e-8;
            vd::rem_neg_c = row.cut;
            CaseModel m;
            m.nodesets = {{"inflow", inflow}, {"outflow", outflow}};
            m.conditions = {held_condition("inflow", 1, "inflow", 1.0),
                            held_condition("outflow", 1, "outflow", 0.0)};
            return m;
        });
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("Flux limiter iteration"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Flux limiter iteration"), std::string::npos);
        double worst = 0.0;
        for (int k = 0; k < 2; ++k) {
            const std::vector<double> c = read_concentrations("tracer", k + 1);
            ASSERT_EQ(c.size(), static_cast<std::size_t>(nx * ny * nz));
            for (int i = 1; i <= nx; ++i)
                for (int j = 1; j <= ny; ++j)
                    worst = std::max(
                        worst, std::fabs(c[static_cast<std::size_t>(node(i, j, 2) - 1)] -
                                         ref[static_cast<std::size_t>(k)][static_cast<std::size_t>(i - 1)]));
        }
        EXPECT_LT(worst, 1e-4);
        verify_row("fracture plane",
                   std::string(row.what) + ", flux limiter: difference from the limited scheme (c0)", worst,
                   1e-4);
    }
}

// Prisms over obtuse plan triangles have no two-point form: the run names them once at set-up,
// with their number (one per sheet of cells) and their largest aspect ratio; the right triangles
// of the other runs are not named.
TEST(TransportShapes, ObtusePrismsAreNamedOnceAtSetUp) {
    for (const bool obtuse : {true, false}) {
        Scheme s{"prisms", ColumnCells::prisms, 0.5};
        s.obtuse = obtuse;
        std::string err;
        run_scheme(s, &err);
        std::size_t count = 0;
        for (std::size_t at = err.find("control-volume"); at != std::string::npos;
             at = err.find("control-volume", at + 1))
            ++count;
        EXPECT_EQ(count, obtuse ? 1u : 0u) << err;
        if (obtuse) {
            EXPECT_NE(err.find(std::to_string(kCells) + " elements couple"), std::string::npos) << err;
        }
    }
}

// A continuous point source in uniform flow on bricks four times longer along the flow than
// across (1 x 0.25 x 0.25): a quarter of the plume, between the no-flow planes y = 0 and z = 0,
// from a node held at c0 = 1 four cells from the inflow face, v = 1 along x (conductivity 1,
// heads held on the faces x = 0 and 24, porosity 0.3), dispersivities 0.5 and 0.1, upstream
// weighting, fully implicit steps of 2 to t = 60. Source: the steady closed form of a continuous
// point source of rate M in uniform flow, c = M / (4 pi phi sqrt(Dy Dz) r') exp(v (x - r') / (2 D_L))
// with r' = sqrt(x^2 + (D_L / D_T)(y^2 + z^2)), on the centreline M / (4 pi phi D_T x) whatever D_L:
// the scheme's numerical dispersion (v dx / 2 = 0.5 along the flow, none across a flow along the
// grid) does not move it, so c d is the same at every distance d from the source. Band, fixed
// before the run: the transverse spacing against the plume's width, (dy / sigma_T)^2 = 0.08 at
// d = 4 (sigma_T = sqrt(2 D_T d / v)), and the front of t = 60 more than three of its widths
// beyond d = 12 allow c d / (4 c(4)) within 0.85 .. 1.15 for d = 4 .. 12; a centreline flat over
// that stretch (c(12) / c(4) above 1/2 against the closed form's 1/3) is outside it.
TEST(TransportShapes, PointSourceOnElongatedBricksFallsAsTheClosedForm) {
    constexpr int nx = 25, ny = 17, source = 5;
    TempDir dir;
    write_point_source_case({nx, ny, ny, source, 1.0, 0.25, 0.25, 0.3, 30, 2.0, 0.5, 0.1});
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const std::vector<double> c = read_concentrations("tracer", 1);
    ASSERT_EQ(c.size(), static_cast<std::size_t>(nx * ny * ny));
    // Centreline node at distance d from the source (node numbers along x first).
    auto at = [&](int d) { return c[static_cast<std::size_t>(source - 1 + d)]; };
    const double reference = 4.0 * at(4);
    std::vector<double> d, computed, expected;
    for (int k = 4; k <= 12; ++k) {
        const double ratio = k * at(k) / reference;
        EXPECT_GT(ratio, 0.85) << "distance " << k;
        EXPECT_LT(ratio, 1.15) << "distance " << k;
        d.push_back(k), computed.push_back(at(k)), expected.push_back(reference / k);
    }
    EXPECT_LT(at(12) / at(4), 0.5);
    verify_curve("point source", "centreline on bricks 1 x 0.25 x 0.25", "distance from the source (m)",
                 "c / c0 (-)", d, computed, expected);
}

// A point source in uniform flow on thin bricks (3 x 0.5 x 0.05, long along the flow) with upstream
// control volumes: the dispersion matrix of such a brick couples the two ends of its long edges
// positively, and the node one sheet upstream of the source goes negative (-0.08 c0). Removing
// positive couplings gives the bricks the two-point form of their dispersion, whose pairs, like
// the upstream advection's, never couple positively: the system is then an M-matrix and no value
// falls below 0 beyond the solver's round-off, -1e-9 of the peak. Nor does the plume spread
// upstream beyond what the scheme carries there: against the flow, the two-point scheme's steady
// profile falls by D / (D + v dx) = 1/6 a cell along one line of nodes (the transverse spreading
// and the plume not yet steady only lower it), so the inflow face, three cells upstream, stays
// below 1/216 of the peak (dropping the positive pairs alone gave 0.06). Without the switch, the set-up
// warning counts every brick of the box as having no monotone form and names the switch; with it,
// the warning is not given. A quarter of the plume, between the no-flow planes y = 0 and z = 0:
// 9 x 4 x 4 nodes, the source node held at c0 = 1 three cells from the inflow face, v = 0.1 along
// x (conductivity 1, porosity 0.3, heads held on the faces x = 0 and 24), dispersion 0.06, 0.003
// and 0.0006 along x, y and z (dispersivities 0.6, 0.03 and 0.006), fully implicit steps of 10 to
// t = 100.
TEST(TransportShapes, PointSourceOnThinBricksStaysPositiveWithPositiveCouplingsRemoved) {
    constexpr int nx = 9, ny = 4, nz = 4, source = 4;
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "positive couplings removed" : "own dispersion form");
        TempDir dir;
        write_point_source_case({nx, ny, nz, source, 3.0, 0.5, 0.05, 0.03, 10, 10.0, 0.6, 0.03, [cut] {
                                     vd::atv.fill(0.006);
                                     vd::rem_neg_c = cut;
                                 }});
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        const std::vector<double> c = read_concentrations("tracer", 1);
        ASSERT_EQ(c.size(), static_cast<std::size_t>(nx * ny * nz));
        const double peak = *std::max_element(c.begin(), c.end()),
                     least = *std::min_element(c.begin(), c.end());
        double face = 0.0;  // the largest value on the inflow face
        for (std::size_t n = 0; n < c.size(); n += nx) face = std::max(face, c[n]);
        if (cut) {
            EXPECT_GE(least, -1e-9 * peak) << "peak " << peak;
            verify_row("point source",
                       "thin bricks, positive couplings removed: least value over the peak (-)",
                       std::max(0.0, -least / peak), 1e-9);
            EXPECT_LT(face, peak / 216.0);
            verify_row("point source",
                       "thin bricks, positive couplings removed: inflow face over the peak (-)", face / peak,
                       1.0 / 216.0);
            EXPECT_EQ(r.err.find("monotone"), std::string::npos) << r.err;
        } else {
            const std::string count =
                std::to_string((nx - 1) * (ny - 1) * (nz - 1)) + " elements have no monotone form";
            EXPECT_NE(r.err.find(count), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("(rem_neg_c)"), std::string::npos) << r.err;
        }
    }
}

// Galerkin advection on bricks of a column carrying the same value over each sheet is that of
// linear elements along the column, whatever the cross-section: the three aspect ratios agree to
// the solver's tolerance.
TEST(TransportShapes, GalerkinBricksDoNotDependOnTheAspectRatio) {
    std::vector<std::vector<double>> base;
    for (const double w : {0.5, 5.0, 0.05}) {
        Scheme s{"Galerkin", ColumnCells::blocks, w, false};
        const std::vector<std::vector<double>> c = run_scheme(s);
        if (base.empty()) {
            base = c;
            continue;
        }
        double worst = 0.0;
        for (std::size_t k = 0; k < c.size(); ++k)
            for (std::size_t i = 0; i < c[k].size(); ++i)
                worst = std::max(worst, std::fabs(c[k][i] - base[k][i]));
        EXPECT_LT(worst, 1e-6) << "width " << w;
    }
}

// A slab of prisms turned in plan: the same plume on the same mesh, turned by an angle with its
// flow, must give the same concentrations at the same nodes. One layer of 13 x 13 nodes (unit
// spacing, 1 thick, every plan square split into two triangles), conductivity 1, porosity 0.3,
// heads held at 2.2 and 1 on the mesh's sides x = 0 and 12 (before turning) and linear from the
// start: v = 1/3 along the unturned x. A Gaussian plume (centre (5, 6), standard deviation 0.6),
// dispersivities 0.5 and 0.1, Crank-Nicolson steps of 0.5 to t = 4 (grid Peclet number 2); the
// plume stays more than four standard deviations from the held sides. Turned, the flow is oblique
// to the mesh's axes and the dispersion tensor has its cross term Dxy; the element matrices are
// those of the Galerkin integral in any frame, so the turned runs agree with the unturned one to
// the linear solver's tolerance (1e-14 relative here): 1e-9 c0.
constexpr int kSlab = 13;

std::vector<double> run_turned_slab(double angle) {
    TempDir dir;
    write_case([=] {
        vd::prefix = "a";
        prism_model(kSlab, kSlab, 2);
        elementwise_properties(false);
        finish_model();
        run_settings();
        std::vector<int> inlet, outlet;
        for (int n = 1; n <= vd::nn; ++n) {
            const double x0 = vd::x(n), y0 = vd::y(n);
            if (x0 == 0.0) inlet.push_back(n);
            if (x0 == kSlab - 1.0) outlet.push_back(n);
            vd::hold(n) = 2.2 - 0.1 * x0;
            vd::x(n) = x0 * std::cos(angle) - y0 * std::sin(angle);
            vd::y(n) = x0 * std::sin(angle) + y0 * std::cos(angle);
        }
        for (int e = 1; e <= vd::ne; ++e) {
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 1.0;
            vd::stor(e) = 1.0e-6;
            vd::por(e) = 0.3f;
        }
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        const int steps = 8;
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = 0.5 * i;
        vd::nts_out = 1;
        vd::output_time.allocate(1);
        vd::output_time(1) = 4.0;
        Solute plume;
        plume.al = 0.5, plume.at = 0.1;
        add_transport({plume}, 0.0, {}, 0.5);
        vd::restolc = 1.0e-15, vd::resreltolc = 1.0e-14;
        for (int n = 1; n <= vd::nn; ++n) {
            // The unturned coordinates of node n.
            const double x0 = vd::x(n) * std::cos(angle) + vd::y(n) * std::sin(angle);
            const double y0 = -vd::x(n) * std::sin(angle) + vd::y(n) * std::cos(angle);
            vd::cold(n) = vd::cnew(n) =
                std::exp(-((x0 - 5.0) * (x0 - 5.0) + (y0 - 6.0) * (y0 - 6.0)) / (2.0 * 0.6 * 0.6));
        }
        CaseModel m;
        m.nodesets = {{"inlet", inlet}, {"outlet", outlet}};
        m.conditions = {held_condition("inlet", 1, "inlet", 2.2), held_condition("outlet", 1, "outlet", 1.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    expect_transport_balance("tracer", 8, 0.5);
    return read_concentrations("tracer", 1);
}

TEST(TransportShapes, TurnedPrismSlabCarriesThePlumeAsTheUnturnedOne) {
    const std::vector<double> unturned = run_turned_slab(0.0);
    ASSERT_EQ(unturned.size(), static_cast<std::size_t>(2 * kSlab * kSlab));
    double moved = 0.0;
    for (double c : unturned) moved = std::max(moved, c);
    EXPECT_LT(moved, 0.9);  // the plume has spread from its peak of 1
    for (const double degrees : {30.0, 73.0}) {
        const std::vector<double> turned = run_turned_slab(degrees * std::acos(-1.0) / 180.0);
        ASSERT_EQ(turned.size(), unturned.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < turned.size(); ++i)
            worst = std::max(worst, std::fabs(turned[i] - unturned[i]));
        EXPECT_LT(worst, 1e-9) << "turned by " << degrees << " degrees";
        verify_row("turned prism slab",
                   "difference from the unturned slab (c0), " + std::to_string(degrees) + " degrees", worst,
                   1e-9);
    }
}

}  // namespace
}  // namespace tnw
