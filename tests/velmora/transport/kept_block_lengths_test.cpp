// Transport over distorted, elongated bricks takes the block lengths from the kept element geometry
// (velocities, element integrals, boundary terms, balance volumes): velocities, concentrations and
// the transport balance file are the same to the bit as with every length computed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/freshprocess.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace ts = testing;
namespace vd = vr_data;

// The 4^3 box of the flow-speed comparison stretched to 50 x 12 x 20 m, every node moved its own
// way (bricks of the general grid kind), a tracer held at 1 on the inflow face.
ts::CaseModel stretched_box() {
    ts::CaseModel m = ts::flow_speed_box(4);
    vd::kgrid = 0;
    for (int k = 1; k <= vd::nn; ++k) {
        vd::x(k) = 2.5 * vd::x(k) + 0.3 * std::sin(1.7 * k);
        vd::y(k) = 0.6 * vd::y(k) + 0.2 * std::cos(1.3 * k);
        vd::z(k) += 0.1 * std::sin(2.9 * k);
        if (vd::elev.allocated() && vd::elev.size() >= vd::nn) vd::elev(k) = vd::z(k);
    }
    vd::iaccel = 3;
    vd::tcontrol = false;
    std::vector<int> inflow;
    for (int i = 1; i <= vd::nn; ++i)
        if (vd::x(i) > 45.0) inflow.push_back(i);
    ts::Solute s;
    s.al = 0.5, s.at = 0.05, s.decay = 0.01;
    ts::add_transport({s}, 0.0, {{inflow, 1, 1.0}}, 0.5);
    return m;
}

// The tracer's balance files (raw terms and summary) but their times of writing.
std::string balance_files() {
    std::string out;
    for (const char* name : {"ao.mass_balance_raw.tracer.dat", "ao.mass_balance_summary.tracer.dat"}) {
        std::ifstream in(name);
        std::string line;
        while (std::getline(in, line))
            if (line.find("Date_Created") == std::string::npos) out += line + "\n";
    }
    return out;
}

struct RunResult {
    std::vector<double> values;  // velocities, then concentrations
    bool kept = false;
};

RunResult run_case(bool keep) {
    RunResult r;
    r.values = ts::run_time_loop(keep, [] {
        std::vector<double> v(vd::vx.data(), vd::vx.data() + vd::vx.size());
        v.insert(v.end(), vd::cnew.data(), vd::cnew.data() + vd::cnew.size());
        v.push_back(kept_3d.ready ? 1.0 : 0.0);
        return v;
    });
    if (!r.values.empty()) {
        r.kept = r.values.back() != 0.0;
        r.values.pop_back();
    }
    return r;
}

TEST(KeptBlockLengths, TransportRunsGiveTheSameBitsKeptOrComputed) {
    if (!ts::in_fresh_process()) return;  // its children start threads
    ts::TempDir dir;
    ts::write_case(stretched_box);
    const RunResult computed = run_case(false);
    const std::string computed_balance = balance_files();
    const RunResult kept = run_case(true);
    const std::string kept_balance = balance_files();
    EXPECT_FALSE(computed.kept);
    EXPECT_TRUE(kept.kept);
    ASSERT_FALSE(computed.values.empty());
    ASSERT_EQ(kept.values.size(), computed.values.size());
    EXPECT_EQ(std::memcmp(kept.values.data(), computed.values.data(), kept.values.size() * sizeof(double)),
              0);
    EXPECT_FALSE(computed_balance.empty());
    EXPECT_EQ(kept_balance, computed_balance);
}

}  // namespace
}  // namespace tnw
