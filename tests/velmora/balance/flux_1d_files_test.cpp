#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "rt/array.h"
#include "rt/text.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_nodes.h"

namespace vd = tnw::vr_data;
namespace bf = tnw::tnwbinaryfilemod;
using tnw::testing::TempDir;

namespace {

// Node 1 at (0, 0, 10), node 2 below it at (0, 0, 4), node 3 at (3, 4, 4).
void nodes() {
    vd::x = {0.0, 0.0, 3.0};
    vd::y = {0.0, 0.0, 4.0};
    vd::z = {10.0, 4.0, 4.0};
    vd::prefix = "m";
    vd::dprop2 = tnw::rt::Array2<float>();
}

TEST(VelocityFiles1D, ComponentsAlongEachElementReadBack) {
    TempDir dir;
    nodes();
    vd::wellne = 2;
    vd::wellin.allocate(2, 2);
    vd::wellin(1, 1) = 1;  // vertical, first node on top
    vd::wellin(2, 1) = 2;
    vd::wellin(1, 2) = 2;
    vd::wellin(2, 2) = 3;
    vd::wellvlong = {0.1234567890123, 2.0};
    vd::wellvelext = 6;
    vd::steady_state = true;
    tnw::wellfluxoutput();
    EXPECT_EQ(vd::wellvelext, 7);
    const std::string name = "mo.v_well." + vd::outputtimeindex(7);
    tnw::rt::Array2<float> got(2, 3);
    std::string header;
    bf::read_r4_2d(name, 2, got, &header);
    EXPECT_EQ(header.substr(0, 6), "1.e20 ");
    EXPECT_EQ(header.substr(65, 15), "R04030000000002");
    EXPECT_EQ(got(1, 1), 0.0f);
    EXPECT_EQ(got(1, 2), 0.0f);
    EXPECT_EQ(got(1, 3), -static_cast<float>(0.1234567890123));
    EXPECT_EQ(got(2, 1), static_cast<float>(3.0 / 5.0 * 2.0));
    EXPECT_EQ(got(2, 2), static_cast<float>(4.0 / 5.0 * 2.0));
    EXPECT_EQ(got(2, 3), 0.0f);
    // The next output time takes the next index; the time is the description otherwise.
    vd::steady_state = false;
    vd::sim_time = 12.5;
    tnw::wellfluxoutput();
    const std::string next = "mo.v_well." + vd::outputtimeindex(8);
    bf::read_r4_2d(next, 2, got, &header);
    EXPECT_NE(tnw::rt::rtrim(header.substr(0, 54)).find("12.5"), std::string::npos);
    EXPECT_EQ(header.find("1.e20"), std::string::npos);
}

TEST(VelocityFiles1D, ADomainWithoutElementsWritesNoValues) {
    TempDir dir;
    nodes();
    vd::tilene = 0;
    vd::tilein.allocate(2, 0);
    vd::tilevlong.allocate(0);
    vd::tilevelext = 0;
    tnw::tilefluxoutput();
    const std::string name = "mo.v_tile." + vd::outputtimeindex(1);
    EXPECT_EQ(bf::numvals_r4_1d(name), 0);
    tnw::rt::Array2<float> none(0, 3);
    std::string header;
    bf::read_r4_2d(name, 0, none, &header);
    EXPECT_EQ(header.substr(65, 15), "R04030000000000");
}

// n laminar pipe elements of radius 0.1 in a saturated run, each a vertical segment from
// (i, 0, 10) down to (i, 0, 4), its first node on top; heads 20 on top, 17 below.
void pipes(int n, bool well) {
    const int nn = 2 * n;
    vd::nn = nn;
    vd::x.allocate(nn);
    vd::y.allocate(nn);
    vd::z.allocate(nn);
    auto& in = well ? vd::wellin : vd::tilein;
    in.allocate(2, n);
    for (int i = 1; i <= n; ++i) {
        vd::x(2 * i - 1) = vd::x(2 * i) = i;
        vd::y(2 * i - 1) = vd::y(2 * i) = 0.0;
        vd::z(2 * i - 1) = 10.0;
        vd::z(2 * i) = 4.0;
        in(1, i) = 2 * i - 1;
        in(2, i) = 2 * i;
    }
    vd::elev = vd::z;
    vd::hnew.allocate(nn);
    for (int k = 1; k <= nn; ++k) vd::hnew(k) = k % 2 ? 20.0 : 17.0;
    vd::hold = vd::hnew;
    vd::saturated = true;
    vd::density = false;
    vd::fluid_pressure = false;
    vd::do_mass_balance = true;
    vd::rho = 1000.0;
    vd::grav = 9.81;
    vd::visc = 1.0e-3;
    vd::delta = 1.0;
    vd::min_elem_eslope = 1e-8;
    tnw::rt::Array<int> zones(n);
    zones.fill(1);
    if (well) {
        vd::processing_1d = 6;
        vd::wellne = n;
        vd::wellcplscheme = 0;
        vd::wellzonenum = zones;
        vd::wellscreenradius = {0.1};
        vd::wellhwcoeff = {0.0};
        vd::wellfrictn = {0.0};
        vd::wellminhead = {-10.0};
        vd::welltype = {1};
        vd::wellinfilled = {0};
        vd::wellvlong.allocate(n);
    } else {
        vd::processing_1d = 7;
        vd::tilene = n;
        vd::tilecplscheme = 0;
        vd::tilezonenum = zones;
        vd::tilescreenradius = {0.1};
        vd::tilehwcoeff = {0.0};
        vd::tilefrictn = {0.0};
        vd::tileminhead = {-10.0};
        vd::tiletype = {1};
        vd::tileinfilled = {0};
        vd::tilevlong.allocate(n);
    }
}

// Laminar flow in a full pipe of radius r over length l: r^2 rho g / (8 mu) pi r^2 / l per unit
// of head difference.
double laminar(double l) {
    const double r = 0.1;
    return r * r * vd::rho * vd::grav / (8.0 * vd::visc) * M_PI * r * r / l;
}

TEST(Velocity1D, HeadDifferenceTimesUpstreamConductanceWithItsListingLine) {
    for (bool well : {true, false}) {
        SCOPED_TRACE(well);
        TempDir dir;
        pipes(10, well);
        vd::hnew(20) = 20.0;  // element 10: equal heads
        vd::sim_time = 1234.5;
        int& unit = well ? vd::iwelv : vd::itilev;
        unit = 1301;
        ASSERT_EQ(tnw::rt::open(unit, "lst.txt", {}), 0);
        tnw::compute_flux_1d();
        const auto& v = well ? vd::wellvlong : vd::tilevlong;
        const double want = -(17.0 - 20.0) * laminar(6.0);
        EXPECT_EQ(v(1), static_cast<double>(static_cast<float>(want)));
        EXPECT_EQ(v(10), 0.0);
        // A step redone: only the lines of the last solution reach the file, once accepted.
        vd::sim_time = 1.0;
        vd::hnew(2) = 18.0;
        tnw::compute_flux_1d();
        EXPECT_EQ(dir.read("lst.txt"), "");
        tnw::flush_1d_velocity_buffers();
        tnw::flush_1d_velocity_buffers();
        tnw::rt::close(unit);
        unit = 0;
        const std::string text = dir.read("lst.txt");
        const std::string first = " 1    0.1000000000E+001   0.";
        EXPECT_EQ(text.substr(0, first.size()), first) << text;
        EXPECT_NE(text.find("\n 9    0.1000000000E+001"), std::string::npos);
        EXPECT_NE(text.find("\n 10    0.1000000000E+001   0.0000000000E+000   0.1000000000E+002   "
                            "0.0000000000E+000   0.7000000000E+001\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
    }
}

// Two channel elements falling along x, nodes (0, 0, 1), (10, 0, 0.9), (20, 0, 0.8), in an
// unsaturated run (the unknowns are depths): a rectangle of width 2 (zone 1) and a trapezoid of
// bottom width 1 and bank angle 0.5 (zone 2). The conductance of an element is Manning's law at the
// section of its upstream node, so v is the discharge A R^(2/3) S^(1/2) / n of that section under
// the head slope S along the element, signed by the direction of the element.
TEST(Velocity1D, ChannelCarriesManningsDischargeAtItsUpstreamSection) {
    TempDir dir;
    vd::nn = 3;
    vd::x = {0.0, 10.0, 20.0};
    vd::y = {0.0, 0.0, 0.0};
    vd::z = {1.0, 0.9, 0.8};
    vd::elev = vd::z;
    vd::hnew = {0.5, 0.3, 0.6};  // heads 1.5, 1.2, 1.4: element 2 flows back from its second node
    vd::hold = vd::hnew;
    vd::saturated = false;
    vd::density = false;
    vd::fluid_pressure = false;
    vd::do_mass_balance = true;
    vd::delta = 1.0;
    vd::epsilon = 1e-6;
    vd::min_elem_eslope = 1e-8;
    vd::processing_1d = 5;
    vd::channe = 2;
    vd::chancplscheme = 0;
    vd::chanin.allocate(2, 2);
    vd::chanin(1, 1) = 1;
    vd::chanin(2, 1) = 2;
    vd::chanin(1, 2) = 2;
    vd::chanin(2, 2) = 3;
    vd::chanzonenum = {1, 2};
    vd::chantype = {1, 2};
    vd::chanwidth = {2.0, 1.0};
    vd::chantrapbankangle = {0.0, 0.5};
    vd::chanradius = {0.0, 0.0};
    vd::chanfrictn = {0.03, 0.05};
    vd::chanrillstor = {0.0, 0.0};
    vd::chanobstructstor = {0.0, 0.0};
    vd::chanvlong.allocate(2);
    vd::ichanv = 0;
    tnw::compute_flux_1d();
    const double l = std::sqrt(100.0 + 0.01);
    auto manning = [&](double area, double perimeter, double n, double dh) {
        return area * std::pow(area / perimeter, 2.0 / 3.0) * std::sqrt(dh / l) / n;
    };
    const double rect = manning(2.0 * 0.5, 2.0 + 2.0 * 0.5, 0.03, 0.3);
    const double t = std::tan(0.5);
    const double trap = manning((0.6 * t + 1.0) * 0.6, 1.0 + 2.0 * 0.6 / std::cos(0.5), 0.05, 0.2);
    EXPECT_FLOAT_EQ(static_cast<float>(vd::chanvlong(1)), static_cast<float>(rect));
    EXPECT_FLOAT_EQ(static_cast<float>(vd::chanvlong(2)), static_cast<float>(-trap));
    // Its velocity file takes the components along each element.
    vd::prefix = "m";
    vd::chanvelext = 0;
    tnw::channelfluxoutput();
    tnw::rt::Array2<float> got(2, 3);
    bf::read_r4_2d("mo.v_chan." + vd::outputtimeindex(1), 2, got);
    EXPECT_FLOAT_EQ(got(1, 1), static_cast<float>(10.0 / l * static_cast<float>(rect)));
    EXPECT_FLOAT_EQ(got(2, 3), static_cast<float>(-0.1 / l * static_cast<float>(-trap)));
}

TEST(Velocity1D, ListingLineOfAThousandTwoHundredAndThirtyFour) {
    TempDir dir;
    pipes(1, true);
    vd::sim_time = 1234.5;
    vd::iwelv = 1301;
    ASSERT_EQ(tnw::rt::open(vd::iwelv, "lst.txt", {}), 0);
    tnw::compute_flux_1d();
    tnw::flush_1d_velocity_buffers();
    tnw::rt::close(vd::iwelv);
    vd::iwelv = 0;
    EXPECT_EQ(dir.read("lst.txt").substr(0, 23), " 1    0.1234500000E+004");
    // Other domain codes and empty domains do nothing.
    vd::processing_1d = 4;
    vd::wellvlong(1) = 9.0;
    tnw::compute_flux_1d();
    EXPECT_EQ(vd::wellvlong(1), 9.0);
}

TEST(Velocity1D, TheListingHeaderNamesEveryValueOfARow) {
    TempDir dir;
    pipes(2, true);
    vd::prefix = "m";
    vd::sim_time = 2.0;
    vd::wellsexist = true;
    tnw::openfilesmod::openfluxnodefiles();
    tnw::compute_flux_1d();
    tnw::flush_1d_velocity_buffers();
    tnw::rt::close(vd::iwelv);
    vd::iwelv = 0;
    vd::wellsexist = false;
    const auto words = [](const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string t; in >> t;) w.push_back(t);
        return w;
    };
    std::istringstream text(dir.read("mo.wvo"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u) << dir.read("mo.wvo");
    const auto names = words(lines[2]);
    EXPECT_EQ(names.front(), "el");
    for (std::size_t row = 3; row < 5; ++row) EXPECT_EQ(words(lines[row]).size(), names.size()) << lines[row];
}

}  // namespace
