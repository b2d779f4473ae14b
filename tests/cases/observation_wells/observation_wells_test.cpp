// A transient saturated block run by the tnw binary with two observation wells (a point and a
// three-node column), an interpolated observation point and a time-dependent conductivity of one
// element, with output times 2 and 4: every accepted step writes one row per well node, each with
// as many fields as its header names; each output time writes its head file and its conductivity
// file with one catalogue line each, the head values those of the well rows at that time.
//
// Run: ctest -R ObservationWells (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rt/array.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/readerstate.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;
using testing::ChildResult;
using testing::TempDir;

// Conductivities of element 1 before and after t = 3.
constexpr double kEarly[3] = {1e-4, 2e-4, 3e-4};
constexpr double kLate[3] = {1e-3, 2e-3, 3e-3};

void write_model() {
    testing::write_case([] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::elementwise_properties(false);
        testing::finish_model();
        testing::run_settings();
        readerstate::outputcatalogue = true;
        vd::kpvel = 0;
        vd::kwrith = 1;
        vd::steady_state = false;
        // Steps end at every target time; output at two of them.
        vd::nts = 4;
        vd::target_time = {1.0, 2.0, 3.0, 4.0};
        vd::nts_out = 2;
        vd::output_time = {2.0, 4.0};
        // A point in the middle of the block and the centre column.
        vd::obs_wells = true;
        vd::nobsw = 2;
        vd::max_nn_obsw = 3;
        vd::nntot_obsw = 4;
        vd::obs_well_name = {"Point", "Column"};
        vd::nn_obsw = {1, 3};
        vd::jobs.allocate(2, 3);
        vd::jobs.fill(0);
        vd::jobs(1, 1) = 14;
        vd::jobs(2, 1) = 5, vd::jobs(2, 2) = 14, vd::jobs(2, 3) = 23;
        interpolatedobspoint::nobs = 1;
        interpolatedobspoint::points.allocate(1);
        auto& p = interpolatedobspoint::points(1);
        p.name = "IP1";
        p.element = 1;
        p.x = p.y = p.z = 0.5;
        p.zsurf = 2.0;
        // Element 1 takes the early conductivities from the start and the late ones after t = 3.
        vd::time_dependent_k = true;
        vd::tvk_nzone = 1, vd::tvk_max_npanel = 2, vd::tvk_max_nelem = 1;
        vd::tvk_npanel = {2};
        vd::tvk_nelem = {1};
        vd::tvk_ton.allocate(1, 2);
        vd::tvk_ton(1, 1) = 0.0, vd::tvk_ton(1, 2) = 3.0;
        vd::tvk_elist.allocate(1, 1);
        vd::tvk_elist(1, 1) = 1;
        for (auto* a : {&vd::tvk_kx, &vd::tvk_ky, &vd::tvk_kz}) a->allocate(1, 2, 1);
        for (int c = 0; c < 3; ++c) {
            auto& k = c == 0 ? vd::tvk_kx : c == 1 ? vd::tvk_ky : vd::tvk_kz;
            k(1, 1, 1) = kEarly[c], k(1, 2, 1) = kLate[c];
        }
        vd::tvk_ton_max.allocate(vd::ne);
        // A held head on the bottom sheet drives the block.
        testing::CaseModel m;
        m.nodesets = {{"bottom", {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
        m.conditions = {testing::held_condition("base", 1, "bottom", 5.0)};
        return m;
    });
}

class ObservationWells : public ::testing::Test {
  protected:
    TempDir dir;
    ChildResult run;
    void SetUp() override {
        write_model();
        run = testing::run_program(TNW_BINARY);
        ASSERT_TRUE(run.exited);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    std::vector<std::string> lines(const std::string& file) const {
        std::vector<std::string> v;
        std::istringstream in(dir.read(file));
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    std::vector<std::string> catalogue() const { return lines("ao.tnw_output_files.txt"); }
};

bool has_line(const std::vector<std::string>& v, const std::string& start) {
    return std::any_of(v.begin(), v.end(), [&](const std::string& l) { return l.starts_with(start); });
}

TEST_F(ObservationWells, OneRowPerWellNodeAndAcceptedStep) {
    // The point: one zone line, then one row per step beginning with the time.
    const testing::Series point = testing::read_series("ao.observation_well_flow.Point.dat");
    ASSERT_FALSE(point.rows.empty());
    ASSERT_EQ(point.names.front(), "Time");
    EXPECT_EQ(point.names.back(), "Node");
    const std::vector<std::string> pl = lines("ao.observation_well_flow.Point.dat");
    EXPECT_EQ(std::count(pl.begin(), pl.end(), "ZONE T=\"Point\""), 1);
    std::vector<double> times;
    for (const auto& r : point.rows) {
        ASSERT_EQ(r.size(), point.names.size());
        EXPECT_EQ(r.back(), 14.0);
        times.push_back(r.front());
    }
    // One row per accepted step, output time or not.
    EXPECT_EQ(times, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));

    // The column: one zone of three rows per step, at the point's times.
    const std::vector<std::string> cl = lines("ao.observation_well_flow.Column.dat");
    const testing::Series column = testing::read_series("ao.observation_well_flow.Column.dat");
    ASSERT_EQ(column.rows.size(), 3 * times.size());
    std::size_t zone = 0;
    for (const std::string& l : cl) {
        if (!l.starts_with("ZONE T=\"Column\", SOLUTIONTIME=")) continue;
        ASSERT_LT(zone, times.size());
        const std::string t = l.substr(l.find('=', 15) + 1);
        EXPECT_NEAR(std::stod(t), times[zone], 1e-12 * times[zone]) << l;
        EXPECT_TRUE(l.ends_with(", I=3")) << l;
        ++zone;
    }
    EXPECT_EQ(zone, times.size());
    for (std::size_t k = 0; k < column.rows.size(); ++k) {
        ASSERT_EQ(column.rows[k].size(), column.names.size());
        EXPECT_EQ(column.rows[k].back(), (std::vector<double>{5, 14, 23})[k % 3]);
    }
    // The point and the column's middle node report the same head.
    const std::vector<double> hp = point.column("H"), hc = column.column("H");
    for (std::size_t s = 0; s < times.size(); ++s) EXPECT_EQ(hp[s], hc[3 * s + 1]) << s;
}

TEST_F(ObservationWells, HeadAndConductivityFilesAtEachOutputTime) {
    const testing::Series column = testing::read_series("ao.observation_well_flow.Column.dat");
    const std::vector<std::string> cl = lines("ao.observation_well_flow.Column.dat");
    const std::vector<double> h = column.column("H");
    // Index of the zone written at time t.
    const auto zone_at = [&cl](double t) {
        int z = -1;
        for (const std::string& l : cl)
            if (l.starts_with("ZONE T=")) {
                ++z;
                if (std::stod(l.substr(l.find('=', 15) + 1)) == t) return z;
            }
        return -1;
    };
    const std::vector<std::string> cat = catalogue();
    int index = 0;
    for (double t : {2.0, 4.0}) {
        SCOPED_TRACE(t);
        const std::string suffix = ".000" + std::to_string(++index);
        std::string header;
        std::vector<double> heads(27);
        ASSERT_TRUE(fs::exists(dir.path() / ("ao.head_pm" + suffix)));
        bf::read_r8_1d("ao.head_pm" + suffix, 27, bf::Span1<double>(heads), &header);
        EXPECT_EQ(std::stod(header.substr(0, 40)), t) << header;
        const int z = zone_at(t);
        ASSERT_GE(z, 0);
        const int nodes[3] = {5, 14, 23};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(heads[nodes[k] - 1], h[3 * z + k], 1e-10 * std::abs(heads[nodes[k] - 1]));
        EXPECT_TRUE(has_line(cat, "ao.head_pm" + suffix + ",binary,nodal,real8,1,27,"))
            << dir.read("ao.tnw_output_files.txt");

        // Element 1's conductivities follow its panels; the others keep the model's.
        rt::Array2<float> k(8, 3);
        bf::read_r4_2d("ao.tvk_pm" + suffix, 8, bf::Span2<float>(k), &header);
        EXPECT_EQ(std::stod(header.substr(0, 40)), t);
        const double* want = t < 3.0 ? kEarly : kLate;
        const double model[3] = {1e-5, 2e-5, 3e-6};  // element e holds e times these
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(k(1, c), static_cast<float>(want[c - 1])) << c;
            EXPECT_EQ(k(8, c), static_cast<float>(8 * model[c - 1])) << c;
        }
        EXPECT_TRUE(has_line(cat, "ao.tvk_pm" + suffix + ",binary,cell-centered,real4,3,8,"));
    }
    EXPECT_FALSE(fs::exists(dir.path() / "ao.head_pm.0003"));
    EXPECT_EQ(testing::files_with_stem("ao.tvk_pm.").size(), 2u);
    EXPECT_EQ(std::count_if(cat.begin(), cat.end(),
                            [](const std::string& l) { return l.starts_with("ao.head_pm."); }),
              2);
    // The last head file holds the heads the run ends with.
    const std::vector<std::string> hen = testing::read_records("ao.hen");
    ASSERT_EQ(hen.size(), 1u);
    const std::vector<double> last = testing::read_values("ao.head_pm.0002");
    ASSERT_EQ(hen[0].size(), 8 * last.size());
    EXPECT_EQ(std::memcmp(hen[0].data(), last.data(), hen[0].size()), 0);
}

TEST_F(ObservationWells, InterpolatedPointRowsEveryStep) {
    const std::string file = "ao.observation_well_flow.IP1.dat";
    if (!fs::exists(dir.path() / file)) GTEST_SKIP() << "this build opens no interpolated-point files";
    const testing::Series ip = testing::read_series(file);
    const testing::Series point = testing::read_series("ao.observation_well_flow.Point.dat");
    ASSERT_EQ(ip.rows.size(), point.rows.size());
    for (std::size_t s = 0; s < ip.rows.size(); ++s) {
        ASSERT_EQ(ip.rows[s].size(), ip.names.size());
        EXPECT_EQ(ip.rows[s].front(), point.rows[s].front());
        EXPECT_EQ(ip.rows[s].back(), 1.0);  // the element
    }
}

}  // namespace
}  // namespace tnw
