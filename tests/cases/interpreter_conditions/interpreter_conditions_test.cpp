// The interpreted boundary fluxes of the rate-type and head-dependent conditions against the fluid
// balance of the same step.
//
// A saturated column of five blocks (5 m, K = 1e-4 m/s) with its head held at 10 m at the bottom
// and, on its top nodes or its top face, one condition of the kind under test. After the first
// step, solved and balanced by the program's own set-up (in a child) and then interpreted, the
// positive and negative node fluxes that the interpreter books for the condition sum to the
// inflow and the outflow that the fluid balance computes for it, to round-off (1e-12 relative:
// both add the same node terms of the converged heads), and to the condition's row of the
// listing's balance to the digits the listing prints. Kinds that can pass water both ways run
// once each way.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/bcwriter.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/faceflux.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/bc/riverdrain.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kCells = 5;
constexpr double kQ = 2.0e-3;

// The balance's inflow and outflow of condition 1 for the step just solved.
using Balance = std::function<void(double&, double&)>;

struct Case {
    const char* what;
    BcCondition condition;  // condition 1, on the top nodes ("topn") or the top face ("top")
    Balance balance;
    int sign;  // +1 inflow only, -1 outflow only
};

BcCondition on(const char* name, int type, const char* set, double value) {
    return held_condition(name, type, set, value);
}

std::vector<Case> cases() {
    std::vector<Case> v;
    const auto nodal = [](double q) {
        BcCondition c = on("nodal", 11, "topn", q);
        // Injection below a head of 1e30, extraction above -1e30 without reduction.
        c.parameters[0] = 1.0e30, c.parameters[1] = 2.0e30;
        c.parameters[3] = -1.0e30, c.parameters[2] = -2.0e30;
        c.parameters[4] = -2.0e30, c.parameters[5] = -1.0e30;
        return c;
    };
    const Balance nodalb = [](double& in, double& out) { fbalbc_fluxnodal(1, activebcpanel(1), in, out); };
    v.push_back({"nodal flux in", nodal(kQ / 40), nodalb, 1});
    v.push_back({"nodal flux out", nodal(-kQ / 40), nodalb, -1});

    // Fluid transfer: conductance P1 / P2 = 1e-3 per unit area towards a head above or below.
    const auto transfer = [](double head) {
        BcCondition c = on("transfer", 17, "top", head);
        c.parameters[0] = 1.0e-3, c.parameters[1] = 1.0;
        return c;
    };
    const Balance transferb = [](double& in, double& out) { fbalbc_fluidtransfer(1, activebcpanel(1), in, out); };
    v.push_back({"fluid transfer in", transfer(12.0), transferb, 1});
    v.push_back({"fluid transfer out", transfer(8.0), transferb, -1});

    // Nodal flux by pressure, q = a (p - 0)^1 at the pressure head p of each top node (about 5),
    // small beside the column's conductance so that the inflow does not feed on itself.
    const auto pressure = [](double a) {
        BcCondition c = on("pressure", 33, "topn", 0.0);
        c.stagedischargetype = 1;
        c.parameters[14] = a, c.parameters[15] = 0.0, c.parameters[16] = 1.0;
        return c;
    };
    const Balance pressureb = [](double& in, double& out) { fbalbc_fluxnodalpressure(1, in, out); };
    v.push_back({"nodal flux by pressure in", pressure(1.0e-6), pressureb, 1});
    v.push_back({"nodal flux by pressure out", pressure(-1.0e-6), pressureb, -1});

    return v;
}

// The rows of the listing's fluid balance: row name and its numbers.
std::map<std::string, std::vector<double>> balance_rows(const std::string& lst) {
    std::map<std::string, std::vector<double>> rows;
    const std::size_t at = lst.find(" FLUID BALANCE, TIME:");
    if (at == std::string::npos) return rows;
    std::istringstream in(lst.substr(at));
    std::string line;
    while (std::getline(in, line)) {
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
        if (!name.empty() && !numbers.empty() && !rows.count(name)) rows[name] = numbers;
    }
    return rows;
}

TEST(InterpreterConditions, EachConditionBooksTheBalanceOfItsNodes) {
    for (const Case& k : cases()) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        write_case([&k] {
            column_model({{5.0, kCells, 1.0e-4, 1.0e-3}}, 10.0);
            even_steps(1, 10.0);
            writefaceset("a", "top", {{vd::ne, 2}});
            CaseModel m;
            m.nodesets = {{"bottom", sheet_nodes(1)}, {"topn", sheet_nodes(kCells + 1)}};
            m.conditions = {k.condition, held_condition("drain", 1, "bottom", 10.0)};
            m.conditions[0].id = 1, m.conditions[1].id = 2;
            flow_solution_interpreter_mod::use_flow_solution_interpreter = true;
            return m;
        });
        const ChildResult r = run_in_child([&k] {
            if (!solve_and_balance_first_step()) return;
            flow_solution_interpreter_mod::flow_solution_interpreter_main();
            const auto& model = interface_flow_model_mod::model;
            const auto& pm = model.domains(model.domainmap(interface_flow_model_mod::kind_pm));
            double in = 0.0, out = 0.0, bin = 0.0, bout = 0.0;
            for (int i = 1; i <= pm.getnumnodes(); ++i) {
                const double q = pm.getbcflux(pm.getunknown(i), 1);
                (q > 0.0 ? in : out) += q;
            }
            k.balance(bin, bout);
            std::ofstream f("interpreted.txt");
            f.precision(17);
            f << in << " " << out << " " << bin << " " << bout << "\n";
        });
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        std::ifstream f("interpreted.txt");
        double in = 0.0, out = 0.0, bin = 0.0, bout = 0.0;
        ASSERT_TRUE(f >> in >> out >> bin >> bout) << "no converged step\n" << r.out;
        const double scale = std::fabs(bin) + std::fabs(bout);
        ASSERT_GT(scale, 1e-3 * kQ);
        EXPECT_NEAR(in, bin, 1e-12 * scale);
        EXPECT_NEAR(out, bout, 1e-12 * scale);
        // Water goes only the way the case sends it.
        EXPECT_EQ(k.sign > 0 ? out : in, 0.0);
        // The listing's row: in, out and net, to its printed digits.
        const auto rows = balance_rows(dir.read("ao.lst"));
        const auto row = rows.find(k.condition.name);
        ASSERT_NE(row, rows.end()) << dir.read("ao.lst");
        ASSERT_GE(row->second.size(), 2u);
        EXPECT_NEAR(row->second[0], in, 1e-10 * scale);
        EXPECT_NEAR(row->second[1], out, 1e-10 * scale);
    }
}

}  // namespace
}  // namespace tnw
