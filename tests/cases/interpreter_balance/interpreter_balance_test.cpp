// The interpreted flow of solved columns against the fluid balance of the same step.
//
// A transient column fed through its top face by a flux Q and drained by a head held at its
// bottom, solved for one step by the program's own set-up, solution and balance (in a child), then
// interpreted: each condition's positive and negative boundary fluxes sum to its inflow and outflow
// of the balance, the porous medium's storage change to its accumulation, every free node balances
// to the solver's tolerance, and the full model's sum error is NET1 - NET2. Blocks and their
// tetrahedral split give the same totals. Under uniform saturated flow between two held heads the
// neighbour fluxes crossing between each two sheets of nodes are the flux field's and the held
// rows' flow. In a box of all seven domains under rain, evapotranspiration, a held head, a seepage
// face and a channel outlet every node balances and each condition, storage and exchange is the
// fluid balance's row. The program itself, run with the interpreter on, writes the interpreter's
// lines at every step.
//
// Source: conservation of the fluid volume; the interpreted fluxes are the element and condition
// terms of the converged solution, so they close every node up to the solver's residual (the
// writer asks for a relative residual of 1e-8: 1e-6 of Q on every rate).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/domainsbox.h"
#include "support/etzone.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/surfacecase.h"
#include "support/tempdir.h"
#include "velmora/balance/compute_flux.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/faceflux.h"
#include "velmora/bc/seepage.h"
#include "velmora/bc/setbc.h"
#include "velmora/bc/surfaceoutflow.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/assembly_positions.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kCells = 5, kSteps = 3;
constexpr double kQ = 2.0e-3, kTol = 1.0e-6 * kQ;
// The water balance file holds about twelve significant digits.
constexpr double kFile = 1.0e-12;

CaseModel fed_column(ColumnCells cells, bool interpreted = true) {
    column_model({{5.0, kCells, 1.0e-4, 1.0e-3}}, 10.0, 0, cells);
    even_steps(kSteps, 10.0);
    writefaceset("a", "top", {{vd::ne, 2}});
    CaseModel m;
    m.conditions = {held_condition("feed", 10, "top", kQ)};
    m.nodesets = {{"bottom", sheet_nodes(1)}};
    m.conditions.push_back(held_condition("drain", 1, "bottom", 10.0));
    flow_solution_interpreter_mod::use_flow_solution_interpreter = interpreted;
    return m;
}

using Values = std::map<std::string, double>;

// The name-value pairs a child wrote to "interpreted.txt" in the working folder.
Values read_interpreted() {
    Values v;
    std::ifstream in("interpreted.txt");
    std::string name;
    for (double x; in >> name >> x;) v[name] = x;
    return v;
}

// Solves the first step of the case written in the working folder, balances and interprets it,
// then calls report() in the child.
ChildResult solve_and_interpret(const std::function<void()>& report) {
    return run_in_child([&report] {
        if (!solve_and_balance_first_step()) return;
        flow_solution_interpreter_mod::flow_solution_interpreter_main();
        report();
    });
}

// Solves and interprets the first step; the interface's totals as name-value pairs.
Values interpret_first_step(ColumnCells cells) {
    write_case([cells] { return fed_column(cells); });
    const ChildResult r = solve_and_interpret([] {
        const auto& model = interface_flow_model_mod::model;
        const auto& pm = model.domains(model.domainmap(interface_flow_model_mod::kind_pm));
        std::ofstream out("interpreted.txt");
        out.precision(17);
        double storage = 0.0, total = 0.0, freemax = 0.0, heldmax = 0.0;
        for (int c = 1; c <= bc_data::nbc; ++c) {
            double in = 0.0, outq = 0.0;
            for (int i = 1; i <= pm.getnumnodes(); ++i) {
                const double q = pm.getbcflux(pm.getunknown(i), c);
                (q > 0.0 ? in : outq) += q;
            }
            out << "in." << c << " " << in << "\nout." << c << " " << outq << "\n";
        }
        for (int i = 1; i <= pm.getnumnodes(); ++i) {
            const int u = pm.getunknown(i);
            storage += pm.storagechange(i);
            total += pm.getbalance(u);
            double bc = 0.0;
            for (int c = 1; c <= bc_data::nbc; ++c) bc += pm.getbcflux(u, c);
            const bool held = vd::ic(u) != 0;
            (held ? heldmax : freemax) = std::max(held ? heldmax : freemax, std::fabs(pm.getbalance(u)));
        }
        out << "storage " << storage << "\ntotal " << total << "\nfree " << freemax << "\nheld " << heldmax
            << "\n";
        out << "packed " << (pm.neighbors.packed() ? 1 : 0) << "\n";
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    return read_interpreted();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every " Sum error: " of the full model in the listing, in order.
std::vector<double> fullmodelsums(const std::string& lst) {
    std::vector<double> sums;
    const std::string key = " Full Model\n Sum error: ";
    for (std::size_t p = 0; (p = lst.find(key, p)) != std::string::npos; p += key.size())
        sums.push_back(std::strtod(lst.c_str() + p + key.size(), nullptr));
    return sums;
}

// The last of them (NaN when there is none).
double fullmodelsum(const std::string& lst) {
    const std::vector<double> sums = fullmodelsums(lst);
    return sums.empty() ? std::nan("") : sums.back();
}

TEST(InterpreterBalance, InterfaceOfAFedColumnAgreesWithTheFluidBalance) {
    std::map<ColumnCells, Values> byCells;
    for (ColumnCells cells : {ColumnCells::blocks, ColumnCells::tetrahedra}) {
        SCOPED_TRACE(cells == ColumnCells::blocks ? "blocks" : "tetrahedra");
        TempDir dir;
        const Values v = interpret_first_step(cells);
        ASSERT_FALSE(v.empty());
        const Series wb = read_series("ao.water_balance.dat");
        ASSERT_GE(wb.rows.size(), 1u);
        const double feed = wb.column("feed")[0], drain = wb.column("drain")[0];
        const double net1 = wb.column("NET1 Sources/Sinks")[0], net2 = wb.column("NET2 Accumulation")[0];
        EXPECT_NEAR(v.at("in.1"), feed, kFile);
        EXPECT_EQ(v.at("out.1"), 0.0);
        EXPECT_NEAR(v.at("in.2") + v.at("out.2"), drain, kFile);
        EXPECT_NEAR(v.at("storage"), net2, kFile);
        EXPECT_LT(v.at("free"), kTol);
        // A held node's flux is what its row needs: its balance is round-off.
        EXPECT_LT(v.at("held"), 1e-15 * kQ);
        EXPECT_NEAR(v.at("total"), net1 - net2, kFile);
        EXPECT_EQ(v.at("packed"), 1.0);
        const std::string lst = dir.read("ao.lst");
        EXPECT_NEAR(fullmodelsum(lst), v.at("total"), 1e-15 + 1e-12 * std::fabs(v.at("total")));
        byCells[cells] = v;
    }
    EXPECT_NEAR(byCells[ColumnCells::blocks].at("in.1"), byCells[ColumnCells::tetrahedra].at("in.1"),
                1e-12 * kQ);
}

// Uniform saturated flow along a column of blocks and along its tetrahedral split, heads held at
// its two ends (kHigh at the top, kLow at the bottom) and nothing else: the flow q A = K (kHigh -
// kLow) / L through the unit cross-section. The neighbour fluxes that cross between each two
// sheets of nodes (those of the nodes below into them from the nodes above) sum to the flux
// field's -vz A of the cells between them and to the held rows' fluxes, within the solver's
// tolerance of q A; pairs within a sheet carry nothing (their heads are equal).
constexpr double kLow = 10.0, kHigh = 12.0, kLength = 5.0, kK = 1.0e-4;
constexpr double kQA = kK * (kHigh - kLow) / kLength;

TEST(InterpreterBalance, UniformFlowCrossesEverySheetOfNodesAsTheFluxFieldAndTheHeldRows) {
    for (ColumnCells cells : {ColumnCells::blocks, ColumnCells::tetrahedra}) {
        SCOPED_TRACE(cells == ColumnCells::blocks ? "blocks" : "tetrahedra");
        TempDir dir;
        write_case([cells] {
            column_model({{kLength, kCells, kK}}, kLow, 0, cells);
            vd::restol = 0.0, vd::resreltol = 1.0e-14;
            CaseModel m;
            m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(sheet_count())}};
            m.conditions = {held_condition("low", 1, "bottom", kLow),
                            held_condition("high", 1, "top", kHigh)};
            flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
            return m;
        });
        const ChildResult r = solve_and_interpret([] {
            const auto& model = interface_flow_model_mod::model;
            const auto& pm = model.domains(model.domainmap(interface_flow_model_mod::kind_pm));
            vd::processing_3d = 1;
            compute_flux();
            // The sheets of nodes by elevation, from the bottom.
            std::vector<double> levels;
            for (int n = 1; n <= vd::nn; ++n) levels.push_back(vd::z(n));
            std::sort(levels.begin(), levels.end());
            levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
            const int sheets = static_cast<int>(levels.size());
            const auto sheet = [&levels](int u) {
                return static_cast<int>(std::lower_bound(levels.begin(), levels.end(), vd::z(u)) -
                                        levels.begin()) +
                       1;
            };
            std::ofstream out("interpreted.txt");
            out.precision(17);
            std::vector<double> crossing(static_cast<std::size_t>(sheets), 0.0);
            double within = 0.0;
            for (int i = 1; i <= pm.getnumnodes(); ++i) {
                const int u = pm.getunknown(i);
                for (int j = 1; j <= pm.getnumneighbors(u); ++j) {
                    const int v = pm.getneighbor(u, j), su = sheet(u), sv = sheet(v);
                    const double q = pm.getneighborflux(u, j);
                    if (su == sv) within = std::max(within, std::fabs(q));
                    // Into the nodes below each cut from those above it.
                    for (int c = su; c < sv; ++c) crossing[static_cast<std::size_t>(c)] += q;
                }
            }
            for (int c = 1; c < sheets; ++c)
                out << "cross." << c << " " << crossing[static_cast<std::size_t>(c)] << "\n";
            // The cells of a sheet follow one another (ne2d of them); with the split each block
            // holds the mean of its tetrahedra.
            for (int c = 1; c < sheets; ++c) {
                double f = 0.0;
                for (int e = (c - 1) * vd::ne2d + 1; e <= c * vd::ne2d; ++e) f -= vd::vz(e) / vd::ne2d;
                out << "field." << c << " " << f << "\n";
            }
            for (int c = 1; c <= bc_data::nbc; ++c) {
                double q = 0.0;
                for (int i = 1; i <= pm.getnumnodes(); ++i) q += pm.getbcflux(pm.getunknown(i), c);
                out << "held." << c << " " << q << "\n";
            }
            out << "within " << within << "\nsheets " << sheets << "\n";
        });
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        Values v = read_interpreted();
        ASSERT_EQ(v["sheets"], kCells + 1.0);
        for (int c = 1; c <= kCells; ++c) {
            SCOPED_TRACE("between sheets " + std::to_string(c) + " and " + std::to_string(c + 1));
            EXPECT_NEAR(v["cross." + std::to_string(c)], kQA, 1e-6 * kQA);
            EXPECT_NEAR(v["cross." + std::to_string(c)], v["field." + std::to_string(c)], 1e-6 * kQA);
        }
        // Condition 1 (the bottom) takes the flow out, condition 2 (the top) brings it in.
        EXPECT_NEAR(v["held.1"], -kQA, 1e-6 * kQA);
        EXPECT_NEAR(v["held.2"], kQA, 1e-6 * kQA);
        EXPECT_NEAR(v["cross.1"], v["held.2"], 1e-6 * kQA);
        EXPECT_LT(v["within"], 1e-12 * kQA);
    }
}

// The box with every domain, drained by a head held at its bottom below its water table: every
// free node of every domain balances, the exchanges cancel pair by pair, the domains' storage
// changes add up to the accumulation and the full model's sum error is NET1 - NET2.
constexpr double kBoxDt = 10.0;

// One step of kBoxDt, its results written at its end.
void one_box_step() {
    vd::nts = 1;
    vd::target_time.allocate(1);
    vd::target_time(1) = kBoxDt;
    vd::nts_out = 1;
    vd::output_time.allocate(1);
    vd::output_time(1) = kBoxDt;
}

// After a fresh assembly at the converged state: by how much the interpreted balance of a free row
// of dom differs at most from the residual the assembly leaves on it, beyond the row's round-off
// floor: 8 units in the last place of its largest flux term, the diagonal times the largest head
// the row can see (its own head plus the highest ground).
double residual_excess(const tnwdomainmod::tnwdomaintype& dom) {
    double zmax = 0.0, excess = 0.0;
    for (int n = 1; n <= vd::nn; ++n) zmax = std::max(zmax, std::fabs(vd::z(n)));
    for (int i = 1; i <= dom.getnumnodes(); ++i) {
        const int u = dom.getunknown(i);
        if (vd::ic(u) != 0 || vd::r(vd::iadpiv(u)) >= 1.0e20) continue;
        const double floor = 8.0 * std::numeric_limits<double>::epsilon() * std::fabs(vd::r(vd::iadpiv(u))) *
                             (std::fabs(vd::hnew(u)) + zmax);
        excess = std::max(excess, std::fabs(dom.getbalance(u) - vd::gb(u)) - floor);
    }
    return excess;
}

// The box of every domain for one step, a head held at its bottom, interpreted.
void write_every_domain_box() {
    write_case([] {
        every_domain_box(3.0);
        one_box_step();
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions = {held_condition("base", 1, "bottom", 2.5)};
        flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
        return m;
    });
}

TEST(InterpreterBalance, EveryDomainBoxClosesNodeByNode) {
    TempDir dir;
    write_every_domain_box();
    const ChildResult r = solve_and_interpret([] {
        const auto& model = interface_flow_model_mod::model;
        std::ofstream out("interpreted.txt");
        out.precision(17);
        double storage = 0.0, total = 0.0, exch = 0.0, exchmag = 0.0, base = 0.0;
        for (int d = 1; d <= model.numdomains; ++d) {
            const auto& dom = model.domains(d);
            double freemax = 0.0;
            for (int i = 1; i <= dom.getnumnodes(); ++i) {
                const int u = dom.getunknown(i);
                storage += dom.storagechange(i);
                total += dom.getbalance(u);
                if (vd::ic(u) == 0) freemax = std::max(freemax, std::fabs(dom.getbalance(u)));
                for (int j = 1; j <= dom.getnumexchconnections(u); ++j) {
                    exch += dom.getexchflux(u, j);
                    exchmag += std::fabs(dom.getexchflux(u, j));
                }
                base += dom.getbcflux(u, 1);
            }
            out << "free." << dom.getdomaintag() << " " << freemax << "\n";
        }
        // The residual a fresh assembly at the converged state leaves on each free row. A row whose
        // terms are large against the fluxes they leave (the tile's conductances times heads of a
        // few metres) cannot close below its round-off floor.
        set_matrix_flow();
        for (int d = 1; d <= model.numdomains; ++d) {
            const auto& dom = model.domains(d);
            out << "residual." << dom.getdomaintag() << " " << residual_excess(dom) << "\n";
        }
        out << "domains " << model.numdomains << "\ncounted " << tnw_routines::count_domains() << "\nstorage "
            << storage << "\ntotal " << total << "\nexch " << exch << "\nexchmag " << exchmag << "\nbase "
            << base << "\n";
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    Values v = read_interpreted();
    ASSERT_FALSE(v.empty()) << "no converged step\n"
                            << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    const Series wb = read_series("ao.water_balance.dat");
    ASSERT_GE(wb.rows.size(), 1u);
    const double q = std::fabs(wb.column("base")[0]);
    ASSERT_GT(q, 0.0);
    EXPECT_EQ(v.at("domains"), v.at("counted"));
    EXPECT_GE(v.at("domains"), 6.0);
    // Every free node's balance is the residual its solved row leaves (round-off), the filled
    // well's too: both take porosity times the change of its filling's saturation.
    const double scale = std::max(q, v.at("exchmag"));
    for (const char* tag : {"pm", "dual", "olf", "frac", "tile", "well"})
        EXPECT_LT(v.at(std::string("residual.") + tag), 1e-12 * scale) << tag;
    EXPECT_LT(v.at("free.well"), 1e-2 * q);
    EXPECT_GT(v.at("exchmag"), 0.0);
    EXPECT_LT(std::fabs(v.at("exch")), 1e-12 * std::max(v.at("exchmag"), q));
    EXPECT_NEAR(v.at("base"), wb.column("base")[0], kFile);
    EXPECT_NEAR(v.at("storage"), wb.column("NET2 Accumulation")[0], kFile);
    EXPECT_NEAR(v.at("total"), wb.column("NET1 Sources/Sinks")[0] - wb.column("NET2 Accumulation")[0], kFile);
}

// The box with all seven domains (the channel with unknowns of its own) for one step of rain on
// its surface, wet 5 cm deep, with every kind of condition the balance books at a node: a head held
// at its bottom, a seepage face on a side, rain on the land, potential evapotranspiration without
// a canopy store and the channel's critical-depth outlet. The water table at the ground's 4.1 m
// fills the channel 0.1 m deep. Every node balances: a free one to the residual a fresh assembly
// leaves on its row, a held one (head and seepage face) to round-off; each condition's interpreted
// fluxes, each domain's storage change and each pair's exchange are the fluid balance's: its
// listing rows to their eleven digits, its sums themselves to round-off.
constexpr double kSevenTable = 4.1, kSevenRain = 1.0e-2, kSevenPet = 4.0e-3;

// The listing holds eleven significant digits.
constexpr double kListing = 1.0e-10;

void write_seven_domain_box(int channel_scheme) {
    write_case([channel_scheme] {
        every_domain_box(kSevenTable, 5, channel_scheme);
        vd::grav = 9.81;
        one_box_step();
        for (int i = 1; i <= vd::nnolf; ++i)
            vd::hold(vd::link_pm2olf(vd::link_olf2pm(i))) = vd::z(vd::link_olf2pm(i)) + 0.05;
        // The land: the top faces of the top layer, whose elements evaporate and hold half the
        // roots (the layer below the other half).
        std::vector<std::pair<int, int>> land;
        std::vector<std::pair<int, double>> roots, evaporation;
        for (int e = vd::ne - vd::ne2d + 1; e <= vd::ne; ++e) {
            land.push_back({e, 2});
            evaporation.push_back({e, 1.0});
            roots.push_back({e, 0.5});
            roots.push_back({e - vd::ne2d, 0.5});
        }
        writefaceset("a", "land", land);
        one_et_zone(0.0, 2.0, roots, evaporation);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)},
                      {"face", {9, 18, 27}},
                      {"outlet", {vd::chanpmlink(vd::chanpmlink.size())}}};
        BcCondition rain = held_condition("rain", 12, "land", kSevenRain),
                    outlet = held_condition("outlet", 23, "outlet", 0.0);
        rain.domain = 4, outlet.domain = 5;
        m.conditions = {held_condition("base", 1, "bottom", 2.5), held_condition("seep", 4, "face", 0.0),
                        rain, held_condition("pet", 22, "land", kSevenPet), outlet};
        flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
        return m;
    });
}

// The rows of the listing's fluid balance: "<block title>/<row name>" and the row's numbers.
std::map<std::string, std::vector<double>> balance_rows(const std::string& lst) {
    std::map<std::string, std::vector<double>> rows;
    std::istringstream in(lst.substr(lst.find(" FLUID BALANCE, TIME:")));
    std::string line, block;
    while (std::getline(in, line) && line.find("Getting model details") == std::string::npos) {
        if (line.rfind("RATE OF", 0) == 0 || line.rfind("FLUID EXCHANGE BETWEEN", 0) == 0) {
            block = line.substr(0, line.find(" [L**3/T]"));
            continue;
        }
        std::istringstream words(line);
        std::string word, name;
        std::vector<double> numbers;
        while (words >> word) {
            char* end = nullptr;
            const double x = std::strtod(word.c_str(), &end);
            if (*end == '\0' && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-'))
                numbers.push_back(x);
            else if (numbers.empty())
                name += (name.empty() ? "" : " ") + word;
        }
        if (!name.empty() && !numbers.empty()) rows[block + "/" + name] = numbers;
    }
    return rows;
}

// In the child after the step and its interpretation: the interface's sums per domain, condition
// and pair, the balance's own, and the residual of a fresh assembly, as name-value lines.
void report_seven_domain_box() {
    using namespace interface_flow_model_mod;
    const auto& model = interface_flow_model_mod::model;
    std::ofstream out("interpreted.txt");
    out.precision(17);
    double total = 0.0, scale = 0.0;
    for (int d = 1; d <= model.numdomains; ++d) {
        const auto& dom = model.domains(d);
        const std::string tag = dom.getdomaintag();
        double storage = 0.0, held = 0.0;
        for (int i = 1; i <= dom.getnumnodes(); ++i) {
            const int u = dom.getunknown(i);
            storage += dom.storagechange(i);
            total += dom.getbalance(u);
            const bool seeping = vd::seepage_nodeactive(u) != 0;
            if (vd::ic(u) != 0 || seeping) held = std::max(held, std::fabs(dom.getbalance(u)));
            for (int j = 1; j <= dom.getnumneighbors(u); ++j)
                scale = std::max(scale, std::fabs(dom.getneighborflux(u, j)));
        }
        out << "storage." << tag << " " << storage << "\nheld." << tag << " " << held << "\n";
        for (int c = 1; c <= bc_data::nbc; ++c) {
            double in = 0.0, outq = 0.0;
            for (int i = 1; i <= dom.getnumnodes(); ++i) {
                const double q = dom.getbcflux(dom.getunknown(i), c);
                (q > 0.0 ? in : outq) += q;
            }
            out << "in." << tag << "." << c << " " << in << "\nout." << tag << "." << c << " " << outq
                << "\n";
        }
        // Each node's exchange with each other domain, split by sign over the nodes.
        for (int e = 1; e <= model.numdomains; ++e) {
            if (e == d) continue;
            const auto& other = model.domains(e);
            double pos = 0.0, neg = 0.0;
            for (int i = 1; i <= dom.getnumnodes(); ++i) {
                const int u = dom.getunknown(i);
                double x = 0.0;
                for (int j = 1; j <= dom.getnumexchconnections(u); ++j) {
                    const int v = dom.getexchconnection(u, j);
                    if (v >= 1 && v <= vd::nunk && other.getnode(v) != 0) x += dom.getexchflux(u, j);
                }
                (x > 0.0 ? pos : neg) += x;
            }
            out << "exch." << tag << "." << other.getdomaintag() << " " << pos << " " << neg << "\n";
        }
    }
    // The balance's own sums of each condition, as its listing rows take them (in, out).
    {
        double in = 0.0, outq = 0.0;
        fbalbc_head(1, in, outq);
        out << "balance.1 " << in << " " << outq << "\n";
        in = outq = 0.0;
        fbalbc_seepage(2, outq);
        out << "balance.2 0 " << outq << "\n";
        in = outq = 0.0;
        fbalbc_flux(3, activebcpanel(3), in, outq);
        out << "balance.3 " << in << " " << outq << "\n";
        out << "balance.4 0 " << -vd::qbc_total_aet(4) << "\n";
        in = outq = 0.0;
        fbalbc_criticaldepthchan(5, activebcpanel(5), outq);
        out << "balance.5 0 " << outq << "\n";
    }
    // And its accumulation of each domain and exchange of each pair.
    out << "mem.pm " << vd::totmacc_pm << "\nmem.olf " << vd::totmacc_olf << "\nmem.dual " << vd::totmacc_dual
        << "\nmem.frac " << vd::totmacc_frac << "\nmem.chan " << vd::totmacc_chan << "\nmem.tile "
        << vd::totmacc_tile << "\nmem.well " << vd::totmacc_well << "\n";
    out << "memx.olf.pm " << vd::q_infilt << " " << vd::q_exfilt << "\nmemx.olf.dual " << vd::q_infilt_dual
        << " " << vd::q_exfilt_dual << "\nmemx.dual.pm " << vd::q_in_dual << " " << vd::q_ex_dual
        << "\nmemx.frac.pm " << vd::q_in_f << " " << vd::q_ex_f << "\nmemx.well.pm " << vd::q_in_well << " "
        << vd::q_ex_well << "\nmemx.tile.pm " << vd::q_in_tile << " " << vd::q_ex_tile << "\nmemx.chan.pm "
        << vd::q_in_chanpm << " " << vd::q_ex_chanpm << "\nmemx.chan.olf " << vd::q_in_chanolf << " "
        << vd::q_ex_chanolf << "\n";
    const double seep27 = vd::qbc_seepage(27);
    // The residual a fresh assembly at the converged state leaves on each free row.
    set_matrix_flow();
    double resdiff = 0.0;
    for (int d = 1; d <= model.numdomains; ++d)
        resdiff = std::max(resdiff, residual_excess(model.domains(d)));
    out << "residual " << resdiff << "\ntotal " << total << "\nscale " << scale << "\ndomains "
        << model.numdomains << "\n";
    // The switching's back-calculation from the bricks and the dual continuum alone gives the
    // held row's flux at a face node without other partners (node 27).
    backcalc_seepage();
    out << "seep27 " << seep27 << " " << vd::qbc_seepage(27) << "\n";
}

// Also with the channel on the porous-medium unknowns under it: the porous medium takes its flows,
// storage and outlet.
TEST(InterpreterBalance, SevenDomainBoxBooksEveryConditionStorageAndExchangeAsTheBalance) {
    for (int scheme : {1, 2}) {
        SCOPED_TRACE(scheme == 1 ? "channel of its own" : "channel on the porous medium");
        TempDir dir;
        write_seven_domain_box(scheme);
        const ChildResult r = solve_and_interpret(report_seven_domain_box);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        std::ifstream in("interpreted.txt");
        std::map<std::string, std::vector<double>> v;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            for (double x; words >> x;) v[name].push_back(x);
        }
        ASSERT_FALSE(v.empty()) << "no converged step\n"
                                << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
        const auto at = [&v](const std::string& k, std::size_t i = 0) {
            EXPECT_TRUE(v.count(k) && v[k].size() > i) << k;
            return v.count(k) && v[k].size() > i ? v[k][i] : std::nan("");
        };
        const std::string lst = dir.read("ao.lst");
        auto rows = balance_rows(lst);
        const auto row = [&rows](const std::string& k, std::size_t i) {
            EXPECT_TRUE(rows.count(k) && rows[k].size() > i) << k;
            return rows.count(k) && rows[k].size() > i ? rows[k][i] : std::nan("");
        };
        const auto near = [](double a, double b) {
            return std::fabs(a - b) <= kListing * std::max(std::fabs(b), 1e-15);
        };
        const bool own = scheme == 1;
        EXPECT_EQ(at("domains"), own ? 7.0 : 6.0);
        std::vector<std::string> tags = {"pm", "dual", "olf", "frac", "well", "tile"};
        if (own) tags.push_back("chan");

        // Nodes: a free one to its row's residual, a held one to round-off of the largest flux.
        EXPECT_LT(at("residual"), 1e-12 * at("scale"));
        for (const std::string& tag : tags) EXPECT_LT(at("held." + tag), 1e-12 * at("scale")) << tag;

        // Conditions: the sums over every domain against the rows "IN OUT NET" (the seepage face, the
        // outlet and the evapotranspiration book a single column besides the net: all that their nodes
        // pass, and what leaves).
        const std::string rate = "RATE OF FLUID EXCHANGE/";
        auto sums = [&](int c) {
            double in = 0.0, outq = 0.0;
            for (const std::string& tag : tags)
                in += at("in." + tag + "." + std::to_string(c)),
                    outq += at("out." + tag + "." + std::to_string(c));
            return std::pair{in, outq};
        };
        for (const auto& [c, name] : std::vector<std::pair<int, std::string>>{{1, "base"}, {3, "rain"}}) {
            const auto [in, outq] = sums(c);
            EXPECT_TRUE(near(in, row(rate + name, 0))) << name << " in " << in << " " << row(rate + name, 0);
            EXPECT_TRUE(near(outq, row(rate + name, 1)))
                << name << " out " << outq << " " << row(rate + name, 1);
        }
        // The same against the balance's sums themselves, to round-off: inflow and outflow apart where
        // the balance keeps them apart, else all that the nodes pass.
        for (int c = 1; c <= 5; ++c) {
            const auto [in, outq] = sums(c);
            const std::string k = "balance." + std::to_string(c);
            const double bin = at(k, 0), bout = at(k, 1);
            const double tol = 1e-12 * (std::fabs(bin) + std::fabs(bout));
            if (c == 1 || c == 3) {
                EXPECT_NEAR(in, bin, tol) << c;
                EXPECT_NEAR(outq, bout, tol) << c;
            } else {
                EXPECT_NEAR(in + outq, bout, tol) << c;
            }
            EXPECT_NE(bin + bout, 0.0) << c;
        }
        {
            const auto [in, outq] = sums(2);
            EXPECT_TRUE(near(in + outq, row(rate + "seep", 0))) << in << " " << outq;
            const auto [oin, oout] = sums(5);
            EXPECT_EQ(oin, 0.0);
            EXPECT_TRUE(near(oout, row(rate + "outlet", 0))) << oout;
            const auto [pin, pout] = sums(4);
            EXPECT_EQ(pin, 0.0);
            EXPECT_TRUE(near(pout, row(rate + "pet_AET", 0))) << pout;
        }
        EXPECT_LT(at("seep27", 0), 0.0);
        EXPECT_NEAR(at("seep27", 1), at("seep27", 0), 1e-12 * at("scale"));
        // Every condition carries water in this step.
        for (const char* name : {"base", "seep", "rain", "pet_AET", "outlet"})
            EXPECT_NE(row(rate + name, 0), 0.0) << name;

        // Storage: each domain's change is its accumulation row.
        const std::string acc = "RATE OF FLUID ACCUMULATION/";
        const std::vector<std::pair<std::string, std::string>> stores = {{"pm", "Porous medium"},
                                                                         {"olf", "Overland"},
                                                                         {"dual", "Dual continuum"},
                                                                         {"frac", "Discrete fractures"},
                                                                         {"chan", "Overland Channels"},
                                                                         {"tile", "Tile drains"},
                                                                         {"well", "Wells"}};
        for (const auto& [tag, name] : stores) {
            if (tag == "chan" && !own) continue;
            const double want =
                row(acc + name, 0) + (tag == "pm" && !own ? row(acc + "Overland Channels", 0) : 0.0);
            EXPECT_TRUE(near(at("storage." + tag), want))
                << tag << " " << at("storage." + tag) << " " << want;
            const double exact = at("mem." + tag) + (tag == "pm" && !own ? at("mem.chan") : 0.0);
            EXPECT_NEAR(at("storage." + tag), exact, 1e-12 * at("scale")) << tag;
        }
        EXPECT_NE(row(acc + "Overland Channels", 0), 0.0);

        // Exchanges: the side of the first domain against the rows, the two ends cancelling. The
        // surface, the dual continuum and the line domains count what leaves them as infiltration;
        // the fracture counts what enters it.
        const std::string x = "FLUID EXCHANGE BETWEEN ";
        struct Pair {
            std::string a, b, block;
            bool into_a;
        };
        const std::vector<Pair> pairs = {{"olf", "pm", "SURFACE (DUAL NODES) AND SUBSURFACE DOMAIN", false},
                                         {"olf", "dual", "SURFACE (DUAL NODES) AND DUAL CONTINUUM", false},
                                         {"dual", "pm", "DUAL CONTINUUM AND SUBSURFACE DOMAIN", false},
                                         {"frac", "pm", "FRACTURE (DUAL NODES) AND SUBSURFACE DOMAIN", true},
                                         {"well", "pm", "WELL (DUAL NODES) AND SUBSURFACE DOMAIN", false},
                                         {"tile", "pm", "TILE (DUAL NODES) AND SUBSURFACE DOMAIN", false},
                                         {"chan", "pm", "CHANNEL (DUAL NODES) AND SUBSURFACE DOMAIN", false},
                                         {"chan", "olf", "CHANNEL (DUAL NODES) AND SURFACE DOMAIN", false}};
        double moved = 0.0;
        for (const Pair& p : pairs) {
            if (p.a == "chan" && !own) continue;
            const double pos = at("exch." + p.a + "." + p.b, 0), neg = at("exch." + p.a + "." + p.b, 1);
            const double infil = row(x + p.block + "/Infiltration", 0),
                         exfil = row(x + p.block + "/Exfiltration", 0);
            EXPECT_TRUE(near(p.into_a ? pos : -neg, infil))
                << p.block << " " << pos << " " << neg << " " << infil;
            EXPECT_TRUE(near(p.into_a ? neg : -pos, exfil))
                << p.block << " " << pos << " " << neg << " " << exfil;
            const double min = at("memx." + p.a + "." + p.b, 0), mout = at("memx." + p.a + "." + p.b, 1);
            EXPECT_NEAR(p.into_a ? pos : -neg, min, 1e-12 * at("scale")) << p.block;
            EXPECT_NEAR(p.into_a ? neg : -pos, mout, 1e-12 * at("scale")) << p.block;
            const double other = at("exch." + p.b + "." + p.a, 0) + at("exch." + p.b + "." + p.a, 1);
            EXPECT_LE(std::fabs(pos + neg + other), 1e-12 * at("scale")) << p.block;
            moved += std::fabs(pos) + std::fabs(neg);
        }
        EXPECT_GT(moved, 0.0);

        // The full model: its sum error is NET1 - NET2, which is what the free rows' residuals leave.
        const double net1 = row(rate + "TOTAL:[NET1(+),NET1(-),NET1]", 2),
                     net2 = row(acc + "NET2 ACCUMULATION RATE", 0);
        EXPECT_NEAR(fullmodelsum(lst), at("total"), 1e-15 + 1e-12 * std::fabs(at("total")));
        EXPECT_NEAR(at("total"), net1 - net2, kListing * std::max(std::fabs(net1), std::fabs(net2)));
        // And to round-off against the balance's own sums (no canopy: nothing is intercepted).
        double mnet1 = 0.0, mnet2 = 0.0;
        for (int c = 1; c <= 5; ++c)
            mnet1 += at("balance." + std::to_string(c), 0) + at("balance." + std::to_string(c), 1);
        for (const char* tag : {"pm", "olf", "dual", "frac", "chan", "tile", "well"})
            mnet2 += at(std::string("mem.") + tag);
        EXPECT_EQ(row(acc + "ET Interception Storage", 0), 0.0);
        EXPECT_NEAR(at("total"), mnet1 - mnet2, 1e-12 * at("scale"));
    }
}

// The extraction takes the nonlinear terms of the converged heads whatever the flow passes left in
// their per-unknown table: after an assembly at other heads, a pass at the converged state gives
// the storages and fluxes of the pass before it, bit for bit, on one thread and on four.
TEST(InterpreterBalance, ALaterPassDoesNotDependOnTheTermsLeftByAnAssembly) {
    TempDir dir;
    write_every_domain_box();
    const ChildResult r = solve_and_interpret([] {
        auto& model = interface_flow_model_mod::model;
        auto values = [&model] {
            std::vector<double> v;
            for (int d = 1; d <= model.numdomains; ++d) {
                const auto& dom = model.domains(d);
                for (int i = 1; i <= dom.getnumnodes(); ++i) {
                    const int u = dom.getunknown(i);
                    v.push_back(dom.getstoragenew(u));
                    for (int j = 1; j <= dom.getnumneighbors(u); ++j) v.push_back(dom.getneighborflux(u, j));
                }
            }
            return v;
        };
        std::ofstream out("interpreted.txt");
        for (int threads : {1, 4}) {
            vd::numthread = threads;
            tnw_routines::get_model_fluxes_tnw(model);
            const std::vector<double> before = values();
            const rt::Array<double> converged = vd::hnew;
            for (int u = 1; u <= vd::nunk; ++u) vd::hnew(u) -= 0.7;
            set_matrix_flow();
            vd::hnew = converged;
            tnw_routines::get_model_fluxes_tnw(model);
            out << "threads." << threads << " " << (values() == before ? 1 : 0) << "\n";
        }
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    Values v = read_interpreted();
    EXPECT_EQ(v["threads.1"], 1.0);
    EXPECT_EQ(v["threads.4"], 1.0);
}

// Nodes between elements of two soils: the extraction takes each element's saturations and relative
// permeabilities by that element's own law, whichever element began the node's row. Every other
// element of the dual continuum takes the porous medium's soil, made another; the storages of a pass
// on one thread are those of the element routine called element by element in the same order with
// no terms kept per unknown, bit for bit, and those of four threads the same to round-off.
TEST(InterpreterBalance, NodesBetweenTwoSoilsTakeEachElementsOwnTerms) {
    TempDir dir;
    write_every_domain_box();
    const ChildResult r = solve_and_interpret([] {
        namespace ap = assembly_positions;
        auto& model = interface_flow_model_mod::model;
        auto& dual = model.domains(model.domainmap(interface_flow_model_mod::kind_dual));
        // The second row of elements of each sheet (the box's elements run along x, then y), so that
        // the rows the first one begins are also those of the other soil's elements.
        for (int e = 1; e <= vd::ne; ++e)
            if ((e - 1) / 2 % 2 == 1) vd::iprop_dual(e) = 1;
        vd::alpha(1) = 3.0, vd::swr(1) = 0.2;  // the box's two zones hold the same soil
        vd::vol_fracd(1) = vd::vol_fracd(vd::nzones_prop + 1);
        // Heads below the ground everywhere, so that the soils' saturations differ at every node.
        for (int i = 1; i <= dual.getnumnodes(); ++i) vd::hnew(dual.getunknown(i)) -= 10.0;
        // The storage of each node, summed in element order.
        std::vector<double> storage(static_cast<std::size_t>(dual.getnumnodes()) + 1, 0.0);
        vd::processing_3d = 3;
        vd::do_mass_balance = true;
        IVec8 node, unk, partner;
        Mat8 a;
        Vec8 b, stor, vol, diag, dualc, dualq, wallc, wallq;
        Mat8x2 dualdq, walldq;
        const int n = ap::nodes_3d();
        for (int j = 1; j <= ap::count_3d(); ++j) {
            int iel = 0;
            if (!ap::gather_3d(j, n, iel, node, unk, partner)) continue;
            double vdt = 0.0;
            assembly_element_3d(j, unk, a, b, stor, vol, vdt, diag, dualc, dualq, partner, dualdq, node,
                                wallc, wallq, walldq);
            ap::domain_share_3d(iel, n, a, b, stor, vol, diag, vdt);
            for (int k = 1; k <= n; ++k) storage[static_cast<std::size_t>(dual.getnode(unk(k)))] += stor(k);
        }
        vd::do_mass_balance = false;
        std::ofstream out("interpreted.txt");
        out.precision(17);
        for (int threads : {1, 4}) {
            vd::numthread = threads;
            tnw_routines::get_model_fluxes_tnw(model);
            double differ = 0.0, largest = 0.0;
            for (int i = 1; i <= dual.getnumnodes(); ++i) {
                const double want = storage[static_cast<std::size_t>(i)];
                differ = std::max(differ, std::fabs(dual.storagechange(i) - want));
                largest = std::max(largest, std::fabs(want));
            }
            out << "differ." << threads << " " << differ << "\nlargest." << threads << " " << largest << "\n";
        }
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    Values v = read_interpreted();
    ASSERT_GT(v["largest.1"], 0.0);
    EXPECT_EQ(v["differ.1"], 0.0);
    EXPECT_LE(v["differ.4"], 1e-12 * v["largest.4"]);
}

TEST(InterpreterBalance, ProgramWritesTheInterpreterLinesEveryStep) {
    TempDir dir;
    write_case([] { return fed_column(ColumnCells::blocks); });
    const ChildResult r = run_program(TNW_BINARY);
    const std::string lst = dir.read("ao.lst");
    ASSERT_TRUE(r.exited && r.status == 0)
        << r.out << r.err << lst.substr(lst.size() > 4000 ? lst.size() - 4000 : 0);
    int passes = 0, details = 0;
    for (std::size_t p = 0;
         (p = lst.find(" Getting model details through interface", p)) != std::string::npos; ++p)
        ++passes;
    for (std::size_t p = 0; (p = lst.find(" ...Getting model details\n", p)) != std::string::npos; ++p)
        ++details;
    EXPECT_EQ(passes, kSteps);
    EXPECT_EQ(details, 1);
    EXPECT_TRUE(contains(lst, " Invoking model interpreter"));
    const Series wb = read_series("ao.water_balance.dat");
    ASSERT_EQ(wb.rows.size(), static_cast<std::size_t>(kSteps));
    const double err = wb.column("ERROR (NET1-NET2)")[kSteps - 1];
    EXPECT_NEAR(fullmodelsum(lst), err, 1e-9 * kQ);
}

// The interpreter only reads the solution: every result file is the same byte for byte with the
// interpreter on and off, apart from the listing, the run times, the model file (which carries the
// switch) and the creation dates in the plot-file headers.
std::string undated(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string l; std::getline(in, l);)
        if (l.rfind("DATASETAUXDATA Date_Created=", 0) != 0) out += l + "\n";
    return out;
}

// The rows of the Newton summary without its processor and wall-clock times (columns 8 and 9),
// which differ from run to run.
std::string untimed(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string l; std::getline(in, l);) {
        std::istringstream row(l);
        std::vector<std::string> cells;
        for (std::string c; row >> c;) cells.push_back(c);
        if (cells.size() == 10 &&
            (std::isdigit(static_cast<unsigned char>(cells[0][0])) || cells[0][0] == '-')) {
            cells.erase(cells.begin() + 7, cells.begin() + 9);
            l.clear();
            for (const std::string& c : cells) l += c + " ";
        }
        out += l + "\n";
    }
    return out;
}

// The result files of the run in dir, by name, undated: every file of the run but the listing, the
// run times and the model file (which carries the switch).
std::map<std::string, std::string> result_files(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("ao.", 0) != 0 || name == "ao.lst" || name == "ao.time" || name == "ao.gen") continue;
        files[name] = undated(dir.read(name));
        if (name == "ao.newton_info.dat") files[name] = untimed(files[name]);
    }
    return files;
}

void expect_same_files(const std::map<std::string, std::string> (&files)[2]) {
    ASSERT_GT(files[0].size(), 3u);
    EXPECT_EQ(files[0].size(), files[1].size());
    for (const auto& [name, text] : files[0]) {
        ASSERT_TRUE(files[1].count(name)) << name;
        EXPECT_TRUE(files[1].at(name) == text) << name;
    }
}

TEST(InterpreterBalance, ResultFilesAreTheSameWithTheInterpreterOff) {
    std::map<std::string, std::string> files[2];
    for (int on = 0; on < 2; ++on) {
        TempDir dir;
        write_case([on] { return fed_column(ColumnCells::blocks, on == 1); });
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        files[on] = result_files(dir);
    }
    expect_same_files(files);
}

// The tilted V-catchment run by the program with the interpreter on: the interpreter's lines at
// every step, each step's full-model sum error the absolute error of that step's row of the water
// balance file within 1e-9 of the rain input, and every result file as with the interpreter off.
TEST(InterpreterBalance, VCatchmentRunInterpretsEveryStepAndWritesTheSameFiles) {
    using V = VCatchment;
    const VCatchmentMesh mesh;
    const double rain_input = V::rain * (2.0 * V::plane_width + V::channel_width) * V::length * V::rain_end;
    std::map<std::string, std::string> files[2];
    for (int on = 0; on < 2; ++on) {
        SCOPED_TRACE(on ? "interpreter on" : "interpreter off");
        TempDir dir;
        write_case([&mesh, on] {
            CaseModel m = v_catchment_model(mesh);
            flow_solution_interpreter_mod::use_flow_solution_interpreter = on == 1;
            return m;
        });
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        files[on] = result_files(dir);
        const std::string lst = dir.read("ao.lst");
        const std::vector<double> sums = fullmodelsums(lst);
        if (!on) {
            EXPECT_TRUE(sums.empty());
            continue;
        }
        const Series wb = read_series("ao.water_balance.dat");
        const std::vector<double> err = wb.column("ERROR (NET1-NET2)");
        ASSERT_EQ(err.size(), static_cast<std::size_t>(std::lround(V::end / mesh.step)));
        ASSERT_EQ(sums.size(), err.size());
        for (std::size_t k = 0; k < err.size(); ++k)
            EXPECT_NEAR(sums[k], err[k], 1e-9 * rain_input) << "step " << k + 1;
    }
    expect_same_files(files);
}

}  // namespace
}  // namespace tnw
