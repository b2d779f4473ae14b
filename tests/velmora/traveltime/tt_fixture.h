// Small models of the travel-time tests: a unit-cube block of porous medium, and reading back a
// text file that a unit wrote.
#pragma once

#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::tt_fixture {

namespace vd = vr_data;

// A unit cube of porous medium, one 8-node block, porosity 0.25, saturated, age species 1.
inline void unit_block() {
    vd::nn = 8, vd::ne = 1, vd::nln = 8, vd::nunk = 8, vd::tetra = false, vd::tetramesh = false;
    vd::age_isp = 1, vd::nspeciesmob = 1, vd::gauss_quad_prec = 1;
    vd::in.allocate(8, 1);
    const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    vd::x.allocate(8), vd::y.allocate(8), vd::z.allocate(8);
    for (int k = 1; k <= 8; ++k)
        vd::in(k, 1) = k, vd::x(k) = c[k - 1][0], vd::y(k) = c[k - 1][1], vd::z(k) = c[k - 1][2];
    vd::por.allocate(1);
    vd::por(1) = 0.25f;
    vd::iprop.allocate(1);
    vd::iprop(1) = 1;
    vd::satpm.allocate(1);
    vd::satpm(1) = 1.0;
    vd::cold.allocate(8);
    vd::cnew.allocate(8);
    vd::nbc1tot = 0;
    vd::nbzage = 0;
    vd::nobsw = 0;
    vd::nodes_porous_volume.deallocate();
}

// Lines of a file of the test folder.
inline std::vector<std::string> lines_of(const testing::TempDir& dir, const std::string& name) {
    std::vector<std::string> lines;
    std::string text = dir.read(name), line;
    for (char c : text) {
        if (c == '\n')
            lines.push_back(line), line.clear();
        else if (c != '\r')
            line += c;
    }
    return lines;
}

}  // namespace tnw::tt_fixture
