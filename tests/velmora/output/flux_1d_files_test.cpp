/*
 * Writes the velocity files of one-dimensional elements and reads them back. Coordinates, end
 * nodes and one speed per element go into the shared model data, the output routine turns them
 * into a binary file named by prefix and time index, and the reader returns a row of three
 * components per element. The index counter lives in the shared data and rises with each write, so
 * a second call makes a new file.
 */
#include <gtest/gtest.h>

#include <string>

#include "rt/array.h"
#include "rt/text.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/control/vr_mod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/flux_fields.h"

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
    // Each column of wellin holds the two end nodes of one element, and their order gives the
    // direction of a positive speed.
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
    // Characters 66 to 80 of the header end in the number of elements, 2 here and 0 in the test of
    // the empty domain.
    EXPECT_EQ(header.substr(65, 15), "R04030000000002");
    EXPECT_EQ(got(1, 1), 0.0f);
    EXPECT_EQ(got(1, 2), 0.0f);
    // The speed is multiplied by the unit vector from the first node to the second. Element 1
    // points straight down, hence the minus sign; element 2 runs 3 and 4 over a length of 5,
    // giving 1.2 and 1.6. The file holds single precision, so the expected values are cast before
    // an exact comparison.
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

}  // namespace
