// The fluid balance of solved transient columns, run by the program on models of the test writer.
//
// A closed confined column fed through its top face by a flux Q stores all of it: the balance's
// sources (NET1) and its accumulation (NET2, the porous medium's) both equal Q at every step and
// the balance error stays at the solver's tolerance. With a head held at the bottom the column
// also drains there: NET1 is Q plus the held head's flux and still equals NET2 to that tolerance.
//
// Source: conservation of the fluid volume; the element storage terms sum exactly to the change of
// the stored volume, so the only error is the solver's (the writer asks for a relative residual
// of 1e-8): 1e-6 of Q on every rate.
//
// Rain and evapotranspiration over a canopy, run by the program: a variably saturated column of
// four 1 m cells with overland flow on its top, at rest under a shallow pond held by a head at its
// bottom; rain on the land surface for the first three of six steps, given by two conditions, and a
// potential evapotranspiration condition over the same face with canopy interception on the top
// element.
//
// By hand (store capacity Cint LAI = 2e-4 m, rain P = 1e-2 m/d, PET = 4e-3 m/d, steps of 0.1 d):
// the canopy evaporates the whole potential while it holds water: it fills to capacity in the
// first step, stays full while it rains, and in the first dry step gives up its store (2e-3 m/d),
// leaving the rest of the demand to the surface water and the soil, which take all of it after.
//
// The run's balance closes with the canopy store among the accumulations: NET1 (rain less the
// actual evapotranspiration, plus the held head's flux) equals NET2 to the solver's tolerance; the
// detailed evapotranspiration file holds one row per step whose components add up to the actual
// evapotranspiration of the balance. Two tracked areas splitting the column add up to the balance
// of the ground: the rain that passes the canopy (each condition counting its share once), the
// storage of the porous medium and the surface water, and errors at the solver's tolerance.
//
// Run alone: ctest -R FluidBalance (from the build folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rt/text.h"
#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/etzone.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/balance/mass_balance_flow.h"
#include "velmora/bc/bc_data.h"
#include "velmora/control/begin_end_timestep.h"
#include "velmora/control/initialize_program.h"
#include "velmora/control/transport_drivers.h"
#include "velmora/flow/flow_solution.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/newton_loop_flow.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"
#include "velmora/update/preprocess_all.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kCells = 5, kSteps = 4;
constexpr double kQ = 2.0e-3, kTol = 1.0e-6 * kQ;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs the program on the case written in the working folder and returns its listing.
std::string run_case(const TempDir& dir) {
    ChildResult r = run_program(TNW_BINARY);
    const std::string lst = dir.read("ao.lst");
    EXPECT_TRUE(r.exited && r.status == 0)
        << r.out << r.err << lst.substr(lst.size() > 6000 ? lst.size() - 6000 : 0);
    return lst;
}

// A transient column of kCells unit cells at head 10 fed through its top face by kQ, and a head of
// 10 held at its bottom when `drained`.
CaseModel fed_column(bool drained) {
    column_model({{5.0, kCells, 1.0e-4, 1.0e-3}}, 10.0);
    even_steps(kSteps, 10.0);
    writefaceset("a", "top", {{vd::ne, 2}});
    BcCondition feed = held_condition("feed", 10, "top", kQ);
    CaseModel m;
    m.conditions = {feed};
    if (drained) {
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions.push_back(held_condition("drain", 1, "bottom", 10.0));
    }
    return m;
}

void write_fed_column(bool drained) {
    write_case([drained] { return fed_column(drained); });
}

TEST(FluidBalance, FedClosedColumnStoresTheFluxAndADrainedOneBalancesIt) {
    for (bool drained : {false, true}) {
        SCOPED_TRACE(drained ? "drained" : "closed");
        TempDir dir;
        write_fed_column(drained);
        const std::string lst = run_case(dir);
        ASSERT_FALSE(HasFailure());
        EXPECT_TRUE(contains(lst, "   NET2 ACCUMULATION RATE")) << lst;
        EXPECT_TRUE(contains(lst, "   Absolute: (NET1-NET2)"));

        const Series wb = read_series("ao.water_balance.dat");
        ASSERT_EQ(wb.rows.size(), static_cast<std::size_t>(kSteps)) << "one row per accepted step";
        const auto net1 = wb.column("NET1 Sources/Sinks"), net2 = wb.column("NET2 Accumulation"),
                   pm = wb.column("PM"), err = wb.column("ERROR (NET1-NET2)"), feed = wb.column("feed");
        for (int s = 0; s < kSteps; ++s) {
            SCOPED_TRACE(s + 1);
            EXPECT_NEAR(feed[s], kQ, 1e-12 * kQ);
            EXPECT_NEAR(net2[s], pm[s], 1e-15);
            EXPECT_NEAR(err[s], net1[s] - net2[s], 1e-12 * kQ);
            EXPECT_LT(std::fabs(err[s]), kTol);
            if (!drained) {
                EXPECT_NEAR(net1[s], kQ, kTol);
                EXPECT_NEAR(net2[s], kQ, kTol);
            } else {
                const double out = wb.column("drain")[s];
                EXPECT_LT(out, 0.0);
                EXPECT_NEAR(net1[s], kQ + out, kTol);
                // The drain takes a growing share of the feed as the column fills.
                if (s > 0) {
                    EXPECT_LT(out, wb.column("drain")[s - 1]);
                }
            }
        }
    }
}

constexpr int kEtSteps = 6;
constexpr double kDt = 0.1, kRain = 1.0e-2, kPet = 4.0e-3, kCint = 1.0e-4, kLai = 2.0, kPond = 4.05;

// The ponded canopy column, its balance reported every kpmasb steps (0: never).
CaseModel canopy_column(int kpmasb) {
    ponded_box(2, 2, 5);
    vd::por(1) = 0.4f;
    even_steps(kEtSteps, kDt);
    vd::delnewt = 1.0e-9, vd::resnewt = 1.0e-12, vd::maxnewt = 60;
    vd::kpmasb = kpmasb;
    // At rest under a pond 5 cm deep.
    vd::hold.fill(kPond);
    // Roots over the top two cells, soil evaporation from the top cell (elements 4 down to 1).
    one_et_zone(kCint, kLai, {{4, 0.5}, {3, 0.5}}, {{4, 1.0}});
    // Two tracked areas splitting the column's node lines, every sheet.
    two_tracked_areas("south", 0b0011, "north", 0b1100, vd::nz);

    writefaceset("a", "land", {{4, 2}});
    // The rain falls as two conditions on the same face, 70 % and 30 % of it.
    auto rain = [](const char* name, double share) {
        BcCondition c = held_condition(name, 12, "land", share * kRain);
        c.domain = 4;
        c.times = {0.0, 3.0 * kDt, 1.0e30};
        c.values = {share * kRain, 0.0, 0.0};
        return c;
    };
    // The held head writes its plot and CSV files at the output time.
    BcCondition table = held_condition("table", 1, "bottom", kPond);
    table.plot = table.csv = true;
    CaseModel m;
    m.nodesets = {{"bottom", sheet_nodes(1)}};
    m.conditions = {rain("rain", 0.7), rain("drizzle", 0.3), held_condition("pet", 22, "land", kPet), table};
    return m;
}

TEST(FluidBalance, CanopyColumnBalancesRainAgainstEvapotranspirationAndStorage) {
    TempDir dir;
    write_case([] { return canopy_column(1); });
    const std::string lst = run_case(dir);
    ASSERT_FALSE(HasFailure());
    for (const char* part :
         {"   ET Interception Storage", "ET COMPONENTS [L**3/T]", "  Total PET", "pet_AET", "pet_PET"})
        EXPECT_TRUE(contains(lst, part)) << part;

    const Series wb = read_series("ao.water_balance.dat");
    ASSERT_EQ(wb.rows.size(), static_cast<std::size_t>(kEtSteps)) << dir.read("ao.water_balance.dat");
    const Series et = read_series("ao.ET_Detailed_MB_pet.dat");
    ASSERT_EQ(et.rows.size(), static_cast<std::size_t>(kEtSteps)) << dir.read("ao.ET_Detailed_MB_pet.dat");
    const auto rain = wb.column("rain"), drizzle = wb.column("drizzle"), aet = wb.column("pet_AET"),
               pet = wb.column("pet_PET"), table = wb.column("table"), net1 = wb.column("NET1 Sources/Sinks"),
               net2 = wb.column("NET2 Accumulation"), err = wb.column("ERROR (NET1-NET2)");
    // By hand: canopy evaporation and the demand left to the ground in each step.
    const double canopy[kEtSteps] = {kPet, kPet, kPet, 2.0e-3, 0.0, 0.0};
    for (int s = 0; s < kEtSteps; ++s) {
        SCOPED_TRACE(s + 1);
        const double p = s < 3 ? kRain : 0.0;
        EXPECT_NEAR(rain[s] + drizzle[s], p, 1e-12);
        EXPECT_NEAR(pet[s], kPet, 1e-12);
        EXPECT_NEAR(net1[s], rain[s] + drizzle[s] + aet[s] + table[s], 1e-12);
        EXPECT_LT(std::fabs(err[s]), 1.0e-6 * (kRain + kPet)) << "NET1 " << net1[s] << " NET2 " << net2[s];
        // The detailed row: time, PET, AET, canopy, surface, soil evaporation, transpiration.
        const std::vector<double>& d = et.rows[s];
        ASSERT_EQ(d.size(), 7u);
        EXPECT_NEAR(d[0], kDt * (s + 1), 1e-12);
        EXPECT_NEAR(d[1], pet[s], 1e-12);
        EXPECT_NEAR(d[2], -aet[s], 1e-12);
        EXPECT_NEAR(d[3], canopy[s], 1e-12);
        EXPECT_NEAR(d[3] + d[4] + d[5] + d[6], d[2], 1e-12);
        EXPECT_LE(d[2], d[1] + 1e-15);
        if (s >= 3) {
            EXPECT_GT(d[4] + d[5] + d[6], 0.0) << "the ground takes the demand the canopy leaves";
        }
    }

    // The tracked areas add up to the ground's balance: the rain that passes the canopy, the
    // storage of the porous medium and of the surface water, and errors at the solver tolerance.
    // The held head's files at the output time, the end of the run: its four nodes' fluxes add up
    // to its balance column.
    const std::string csv = dir.read("ao.Bc.table.0001.csv");
    ASSERT_EQ(csv.rfind("X,Y,Z,Flux,Total_Head\r\n", 0), 0u) << csv;
    std::istringstream lines(csv.substr(csv.find('\n') + 1));
    double csv_sum = 0.0;
    int nodes = 0;
    for (std::string l; std::getline(lines, l);) {
        ASSERT_EQ(l.back(), '\r');
        std::vector<double> v;
        std::istringstream f(l);
        for (std::string item; std::getline(f, item, ',');) v.push_back(std::stod(item));
        ASSERT_EQ(v.size(), 5u) << l;
        EXPECT_EQ(v[2], 0.0);
        EXPECT_NEAR(v[4], kPond, 1e-9);
        csv_sum += v[3];
        ++nodes;
    }
    EXPECT_EQ(nodes, 4);
    EXPECT_NEAR(csv_sum, table.back(), 1e-9 * std::fabs(table.back()));
    const std::string plot = dir.read("ao.Bc.table.dat");
    for (const char* block : {"# X", "# Y", "# Z", "# Head", "# Flux"})
        EXPECT_NE(plot.find(std::string("\n") + block), std::string::npos) << block << "\n" << plot;

    // Per step, summed over the two areas: precipitation, storage, the sources (precipitation,
    // evapotranspiration and boundary fluxes of every row), and per row (sheets 1-5, the surface
    // water 6) the lateral flow, which one area gives and the other takes, and the error.
    const double reaching[kEtSteps] = {4.0e-3, 6.0e-3, 6.0e-3, 0.0, 0.0, 0.0};
    std::vector<double> precip(kEtSteps), storage(kEtSteps), sources(kEtSteps), surface_evap(kEtSteps);
    std::vector<std::vector<double>> lateral(6, std::vector<double>(kEtSteps)), error = lateral;
    for (const char* area : {"south", "north"}) {
        const Series t = read_series(std::string("ao.nodal_fluid_mass_balance.") + area + ".dat");
        ASSERT_EQ(t.rows.size(), static_cast<std::size_t>(kEtSteps)) << area;
        const auto p = t.column("Precipitation"), aet = t.column("Total_AET"), evap = t.column("Olf_Evap");
        for (int s = 0; s < kEtSteps; ++s) {
            precip[s] += p[s];
            surface_evap[s] += evap[s];
            sources[s] += p[s] + aet[s];
        }
        for (int row = 1; row <= 6; ++row) {
            const std::string r = row == 6 ? "" : std::to_string(row);
            const std::string pre = row == 6 ? "Olf_" : "";
            const auto st = t.column(pre + "S" + r), er = t.column(pre + "Error" + r),
                       in = t.column(pre + "BC+" + r), out = t.column(pre + "BC-" + r),
                       qin = t.column(pre + "QH+" + r), qout = t.column(pre + "QH-" + r);
            for (int s = 0; s < kEtSteps; ++s) {
                storage[s] += st[s];
                sources[s] += in[s] + out[s];
                lateral[row - 1][s] += qin[s] + qout[s];
                error[row - 1][s] += er[s];
            }
        }
    }
    const auto pm = wb.column("PM"), olf = wb.column("Overland"), infiltration = wb.column("Olf2PM"),
               exfiltration = wb.column("PM2Olf");
    const double tol = 1e-6 * (kRain + kPet);
    for (int s = 0; s < kEtSteps; ++s) {
        SCOPED_TRACE(s + 1);
        EXPECT_NEAR(precip[s], reaching[s], 1e-12);
        EXPECT_NEAR(storage[s], pm[s] + olf[s], tol);
        EXPECT_NEAR(sources[s], pm[s] + olf[s], tol);
        // The surface water keeps what reaches it less its evaporation and its net infiltration,
        // the exchange totals of the balance (in >= 0 >= out).
        EXPECT_GE(infiltration[s], 0.0);
        EXPECT_LE(exfiltration[s], 0.0);
        EXPECT_NEAR(olf[s], reaching[s] + surface_evap[s] - infiltration[s] - exfiltration[s], tol);
        // A pair of nodes in the two areas on different sheets books its flow to the sheet of each
        // area's node: the sheets' lateral flows cancel over the column, the surface's in its row.
        double column = 0.0;
        for (int row = 0; row < 5; ++row) column += lateral[row][s];
        EXPECT_NEAR(column, 0.0, 1e-12);
        EXPECT_NEAR(lateral[5][s], 0.0, 1e-12);
        for (int row = 0; row < 6; ++row) EXPECT_LT(std::fabs(error[row][s]), tol) << "row " << row + 1;
    }
}

// A step whose balance runs twice (the step redone after its first attempt) leaves one row of the
// detailed evapotranspiration, the last attempt's, once accepted.
TEST(FluidBalance, ARedoneStepLeavesOneDetailedEvapotranspirationRow) {
    TempDir dir;
    write_case([] { return canopy_column(1); });
    const ChildResult r = run_in_child([] {
        const int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) ::dup2(fd, 0);
        initialize_program();
        begin_timestep();
        preprocess_all();
        porositytototalporosity();
        vd::reduce_delta = 0;
        newton_loop_flow_solve();
        if (vd::reduce_delta != 0) std::_Exit(3);
        mass_balance_flow();
        mass_balance_flow();
        totalporositytoporosity();
        flushmbalflowfilebuffers();
        std::_Exit(0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const Series et = read_series("ao.ET_Detailed_MB_pet.dat");
    ASSERT_EQ(et.rows.size(), 1u) << dir.read("ao.ET_Detailed_MB_pet.dat");
    EXPECT_EQ(et.rows[0].size(), et.names.size()) << dir.read("ao.ET_Detailed_MB_pet.dat");
}

// The tracked areas take their boundary columns from the boundary flux pass, which runs also when
// the balance report is off: the areas' rows are those of the reported run.
TEST(FluidBalance, TrackedAreasKeepTheirBoundaryFluxesWithTheReportOff) {
    std::vector<std::vector<double>> rows[2];
    for (int kpmasb : {1, 0}) {
        TempDir dir;
        write_case([kpmasb] { return canopy_column(kpmasb); });
        run_case(dir);
        ASSERT_FALSE(HasFailure());
        const Series t = read_series("ao.nodal_fluid_mass_balance.south.dat");
        rows[kpmasb == 0] = t.rows;
        if (kpmasb == 1) {
            // The held head at the bottom drains the rain: an outflow of sheet 1 in every step.
            for (double out : t.column("BC-1")) EXPECT_LT(out, 0.0);
        }
    }
    ASSERT_EQ(rows[1].size(), static_cast<std::size_t>(kEtSteps));
    EXPECT_EQ(rows[1], rows[0]);
}

// Balances of solved systems, checked in the process. The program's own set-up, flow solution and
// balance solve the first step of a case written in the working folder, as one pass of the time
// loop does; the state they leave is then compared with sums made from the solved heads by the
// project's assembly:
// - the free rows' residual: a fresh assembly of the flow system at the converged heads leaves
//   gb - A h on every row that no condition holds (no penalty on its diagonal), in the head form
//   what the linear solver left undone. The element matrices are conservative (what one node of an
//   element gives its others take), so these residuals sum to the balance error the report prints
//   (NET1 in steady state, NET1 - NET2 in a transient step) to round-off, whatever the solver
//   tolerance; round-off is a few units of the last place of the terms summed;
// - the flux through the rows of a node-list condition: the balance-mode assembly with only those
//   rows held puts each row's element residual (what the elements take from the node, storage
//   included) in qbc_head.
// Listing values carry 11 digits: 5e-11 of the value.

// Named values of the solved state, handed over by the child as "name value" lines.
using Values = std::map<std::string, double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = std::numeric_limits<double>::epsilon();

// Writes the case (with the balance report in the e format), solves its first step and balances
// it; returns (empty when the run stops or the solution does not converge)
//   "free", "free.terms": the sum of the free rows' residuals and of the magnitudes of the terms
//   summed (head form only);
//   "rows.<name>": the flux through the rows of each head, seepage-face and simple-river condition;
//   "infiltration", "exfiltration": the in/out totals of bottom_leakage_flux over the overland
//   unknowns as the balance left it (models with overland flow).
// The listing and the water balance row are the program's ("ao.lst", "ao.water_balance.dat").
Values solve_first_step(const std::function<CaseModel()>& build) {
    write_case([&build] {
        CaseModel m = build();
        vd::mass_balance_format = 2;
        return m;
    });
    const ChildResult r = run_in_child([] {
        if (!solve_and_balance_first_step()) return;
        std::ofstream out("solved.txt");
        out.precision(17);
        if (vd::overland_flow) {
            double in = 0.0, ex = 0.0;
            inout_totals(vd::bottom_leakage_flux, vd::olf_s, vd::olf_e, in, ex);
            out << "infiltration " << in << "\nexfiltration " << ex << "\n";
        }
        if (vd::saturated) {
            set_matrix_flow();
            double free = 0.0, terms = 0.0;
            for (int u = 1; u <= vd::nunk; ++u) {
                if (vd::r(vd::iadpiv(u)) >= 1.0e20) continue;
                double ah = 0.0;
                for (int p = vd::ia(u); p < vd::ia(u + 1); ++p) {
                    ah += vd::r(p) * vd::hnew(vd::ja(p));
                    terms += std::fabs(vd::r(p) * vd::hnew(vd::ja(p)));
                }
                free += vd::gb(u) - ah;
                terms += std::fabs(vd::gb(u));
            }
            out << "free " << free << "\nfree.terms " << terms << "\n";
        }
        if (vd::existbc_head) {
            auto listed_condition = [](int b) {
                const int type = bc_data::bc_type(b);
                return type == 1 || type == 4 || type == 14;
            };
            vd::ic.fill(0);
            for (int b = 1; b <= bc_data::nbc; ++b)
                if (listed_condition(b))
                    for (int k = 1; k <= bc_data::bc_nodelist(b).size; ++k)
                        vd::ic(bc_data::bc_nodelist(b).node(k)) = 1;
            vd::qbc_head.fill(0.0);
            vd::do_mass_balance = true;
            vd::processing_3d = 1;
            global_assembly_3d();
            for (int b = 1; b <= bc_data::nbc; ++b) {
                if (!listed_condition(b)) continue;
                double q = 0.0;
                for (int k = 1; k <= bc_data::bc_nodelist(b).size; ++k)
                    q += vd::qbc_head(bc_data::bc_nodelist(b).node(k));
                out << "rows." << rt::rtrim(bc_data::bc_name(b)) << " " << q << "\n";
            }
        }
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    Values v;
    std::ifstream in("solved.txt");
    EXPECT_TRUE(in.good()) << "no converged solution\n" << r.out;
    std::string name;
    for (double x; in >> name >> x;) v[name] = x;
    if (!r.exited || r.status != 0) v.clear();
    return v;
}

// The three value fields (columns 30, 55 and 80, 20 wide) of the last listing line that begins
// with label and a blank; a field left empty is NaN.
std::array<double, 3> listed(const std::string& lst, const std::string& label) {
    std::array<double, 3> v{kNaN, kNaN, kNaN};
    bool found = false;
    std::istringstream in(lst);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind(label, 0) != 0 || l.size() <= label.size() || l[label.size()] != ' ') continue;
        found = true;
        for (std::size_t f = 0; f < 3; ++f) {
            const std::size_t c = 29 + 25 * f;
            const std::string field = l.size() > c ? l.substr(c, 20) : "";
            v[f] = field.find_first_not_of(' ') == std::string::npos ? kNaN
                                                                     : std::strtod(field.c_str(), nullptr);
        }
    }
    EXPECT_TRUE(found) << "no listing line \"" << label << "\"";
    return v;
}

const char* const kTotal = "TOTAL:[NET1(+),NET1(-),NET1]";

// A steady saturated column of ten 1 m cells (conductivity kK, unit section) with a head kBase at
// its bottom and a flux kFeed into its top face; with `face` a seepage face on sheet 6 (z = 5), with
// `river` a simple river on sheet 9 (z = 8) of stage kStage and conductance kCr at each of its four
// nodes. The solver is asked for a relative residual of 1e-14 with no absolute floor, which bounds
// the flows' error by about 1e-12 on this column (as in the steady flow case): 1e-10 of the flow
// through the column is allowed on the values by hand and on NET1.
constexpr double kK = 1.0e-4, kBase = 8.0, kFeed = 5.0e-5, kStage = 12.0, kCr = 2.5e-5;

CaseModel held_column(bool face, bool river) {
    column_model({{10.0, 10, kK}}, kBase);
    vd::restol = 0.0, vd::resreltol = 1.0e-14;
    // The solution's one assembly keeps the face nodes that discharge at the start: heads falling
    // towards the face.
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = kBase + 0.5 * std::fabs(vd::z(n) - 5.0);
    writefaceset("a", "top", {{vd::ne, 2}});
    CaseModel m;
    m.nodesets = {{"table", sheet_nodes(1)}};
    m.conditions = {held_condition("table", 1, "table", kBase), held_condition("feed", 10, "top", kFeed)};
    if (face) {
        m.nodesets.push_back({"face", sheet_nodes(6)});
        m.conditions.push_back(held_condition("face", 4, "face", 0.0));
    }
    if (river) {
        m.nodesets.push_back({"river", sheet_nodes(9)});
        BcCondition c = held_condition("river", 14, "river", kStage);
        c.values2 = {kCr, kCr};
        m.conditions.push_back(c);
    }
    return m;
}

// Each condition's balance by hand (steady, Darcy's law between the held sheets; into the model
// positive): without the face the feed leaves at the bottom; with it the face (head 5 at z = 5)
// drains the feed and the inflow from the bottom, K (8 - 5) / 5; the river sheet between the face
// and the top takes the head hr at which the feed and the river's exchange 4 Cr (Hr - hr) reach the
// face, K (hr - 5) / 3.
std::map<std::string, double> held_column_by_hand(bool face, bool river) {
    std::map<std::string, double> q{{"feed", kFeed}};
    if (!face) {
        q["table"] = -kFeed;
        return q;
    }
    q["table"] = kK * (kBase - 5.0) / 5.0;
    double exchange = 0.0;
    if (river) {
        const double c = 4.0 * kCr;
        const double hr = (kFeed + c * kStage + 5.0 * kK / 3.0) / (c + kK / 3.0);
        exchange = c * (kStage - hr);
        q["river"] = exchange;
    }
    q["face"] = -(q["table"] + kFeed + exchange);
    return q;
}

// The boundary balance of a solved column, a seepage face and a river added in turn: every
// condition's row of the listing holds its flux by hand; the held conditions' rows hold the flux
// through their rows (the face's, back-calculated by the face itself, included); the river's row,
// from its stage and the solved head, equals its rows' flux to the solver tolerance (its rows are
// free in the solution); NET1's inflow and outflow cancel.
TEST(FluidBalance, HeldConditionsOfASolvedColumnReportTheFluxOfTheirRows) {
    struct Row {
        const char* name;
        bool face, river;
    };
    for (const Row& c : {Row{"head and flux", false, false}, Row{"seepage face added", true, false},
                         Row{"river added", true, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Values v = solve_first_step([c] { return held_column(c.face, c.river); });
        if (v.empty()) continue;
        const std::string lst = dir.read("ao.lst");
        const std::array<double, 3> total = listed(lst, kTotal);
        const double flow = total[0];
        for (const auto& [name, q] : held_column_by_hand(c.face, c.river)) {
            SCOPED_TRACE(name);
            const std::array<double, 3> row = listed(lst, name);
            EXPECT_NEAR(row[2], q, 1.0e-10 * flow);
            const auto rows = v.find("rows." + name);
            if (rows == v.end()) continue;
            // Held rows: the same element sums, to the printed digits; the river's rows: to what
            // the solver left on them.
            EXPECT_NEAR(row[2], rows->second, 1.0e-10 * (name == "river" ? flow : std::fabs(q)));
        }
        EXPECT_LT(std::fabs(total[2]), 1.0e-10 * flow) << "NET1(+) " << total[0] << " NET1(-) " << total[1];
    }
}

// A variably saturated box of 2 x 1 cells and three layers under a pond 5 cm deep on a dual-node
// overland domain, rained on for one step of 0.1: heads held at the bottom of the first node row
// 1 m below the ground (the pond infiltrates there) and of the last 3 m above it (the ground
// water comes out there), the box starting from these heads.
CaseModel rained_pond() {
    ponded_box(3, 2, 4);
    vd::steady_state = false;
    vd::nts = 1;
    vd::target_time.allocate(1);
    vd::target_time(1) = 0.1;
    vd::output_time(1) = 0.1;
    vd::delnewt = 1.0e-9, vd::resnewt = 1.0e-12, vd::maxnewt = 60;
    vd::hold.fill(3.05);
    for (int n = 1; n <= vd::nn; ++n) {
        if (vd::x(n) == 0.0) vd::hold(n) = 2.0;
        if (vd::x(n) == 2.0) vd::hold(n) = 6.0;
    }
    writefaceset("a", "land", {{5, 2}, {6, 2}});
    BcCondition rain = held_condition("rain", 12, "land", 1.0e-2);
    rain.domain = 4;
    CaseModel m;
    m.nodesets = {{"sink", {1, 4}}, {"spring", {3, 6}}};
    m.conditions = {rain, held_condition("sink", 1, "sink", 2.0), held_condition("spring", 1, "spring", 6.0)};
    return m;
}

// A steady saturated block column of 4 x 4 cells and ten layers (conductivity 1e-4) between heads
// of 5 at its bottom and 15 at its top: the flow K A dh / L = 1e-4 x 16 x 10 / 10. The solver stops
// on an absolute residual of 1e-9 of the diagonally scaled rows (a head), which leaves heads within
// about 1e-7 (the column's hundred-fold conditioning) and the flows within 1e-6 of their value;
// the wide sheets make the incomplete factorisation inexact, so the solver leaves a residual
// well above round-off (also in the transient row: one step of 1 from rest at head 10, specific
// storage 1e-3).
constexpr double kBoxFlow = 1.6e-3;

CaseModel two_heads() {
    vd::prefix = "a";
    block_model(5, 5, 11);
    finish_model();
    run_settings();
    vd::inactive.fill(0);
    vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = 1.0e-4;
    vd::hold.fill(10.0);
    vd::restol = 1.0e-9, vd::resreltol = 0.0;
    vd::level = 0;
    std::vector<int> bottom, top;
    for (int n = 1; n <= 25; ++n) bottom.push_back(n), top.push_back(250 + n);
    CaseModel m;
    m.nodesets = {{"bottom", bottom}, {"top", top}};
    m.conditions = {held_condition("low", 1, "bottom", 5.0), held_condition("high", 1, "top", 15.0)};
    return m;
}

// The report's closure by hand on solved columns: NET1(+) and NET1(-) against their values by
// hand where the case has them; the printed balance error against the free rows' residual sum;
// the relative and percent errors against their formulas from the printed totals; the exchange
// with the surface against the totals of the array the balance pass filled.
TEST(FluidBalance, ReportedErrorIsTheResidualTheSolverLeaves) {
    struct Row {
        const char* name;
        std::function<CaseModel()> build;
        double in, out;  // NET1(+), NET1(-) by hand (NaN: none)
    };
    const Row rows[] = {
        {"steady between two heads", two_heads, kBoxFlow, -kBoxFlow},
        {"a step of the same column from rest",
         [] {
             CaseModel m = two_heads();
             vd::steady_state = false;
             vd::stor(1) = 1.0e-3;
             vd::nts = 1;
             vd::target_time.allocate(1);
             vd::target_time(1) = 1.0;
             vd::output_time(1) = 1.0;
             return m;
         },
         kNaN, kNaN},
        {"fed column drained at its bottom", [] { return fed_column(true); }, kQ, kNaN},
        {"rain on a pond over dual nodes", rained_pond, kNaN, kNaN},
    };
    for (const Row& c : rows) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Values v = solve_first_step(c.build);
        if (v.empty()) continue;
        const std::string lst = dir.read("ao.lst");
        const std::array<double, 3> total = listed(lst, kTotal);
        const double in = total[0], out = total[1], net1 = total[2];
        const double flow = std::max(in, std::fabs(out));
        if (!std::isnan(c.in)) {
            EXPECT_NEAR(in, c.in, 1.0e-6 * std::fabs(c.in));
        }
        if (!std::isnan(c.out)) {
            EXPECT_NEAR(out, c.out, 1.0e-6 * std::fabs(c.out));
        }
        const bool steady =
            lst.find("Steady-state simulation(No accumulation in domain)") != std::string::npos;
        const double error = steady ? net1 : listed(lst, "   Absolute: (NET1-NET2)")[2];
        if (v.count("free")) {
            // Round-off: a few units of the last place of the terms summed.
            EXPECT_NEAR(error, v.at("free"), 1.0e-10 * std::fabs(error) + 4.0 * kEps * v.at("free.terms"));
        }
        if (!steady) {
            const double net2 = listed(lst, "   NET2 ACCUMULATION RATE")[2];
            const double s = 0.5 * (std::fabs(net1) + std::fabs(net2));
            const double relative = s > 0.0 ? std::fabs(error) / s : 0.0;
            const double percent = flow > 0.0 ? std::fabs(error) / flow * 100.0 : 0.0;
            EXPECT_NEAR(listed(lst, "   Relative: (NET1-NET2)/(abs(NET1)+abs(NET2))/2.0")[2], relative,
                        1.0e-9 * relative);
            EXPECT_NEAR(listed(lst, "   Percent:   abs(NET1-NET2)/[max{NET1(+),abs(NET1(-)}]*100.0")[2],
                        percent, 1.0e-9 * percent);
        }
        if (v.count("infiltration")) {
            const double infiltration = listed(lst, "  Infiltration")[0],
                         exfiltration = listed(lst, "  Exfiltration")[0];
            EXPECT_GT(infiltration, 0.0);
            EXPECT_LT(exfiltration, 0.0);
            EXPECT_NEAR(infiltration, v.at("infiltration"), 1.0e-10 * infiltration);
            EXPECT_NEAR(exfiltration, v.at("exfiltration"), -1.0e-10 * exfiltration);
        }
    }
}

}  // namespace
}  // namespace tnw
