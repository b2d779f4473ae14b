// A column model with its boundary conditions read from a written file and an assembled system,
// for the tests of the flow conditions applied in every assembly.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "noflowconditions.h"
#include "rt/units.h"
#include "support/bcwriter.h"
#include "support/flowsystem.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/fbalbc_write.h"
#include "velmora/bc/read_bc.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

// A flow condition of the given type on set `set` with value v (and second value v2) over (0, 10].
inline BcCondition flowcondition(const std::string& name, int type, const std::string& set, double v,
                                 double v2 = 0.0) {
    BcCondition c;
    c.name = name;
    c.type = type;
    c.setname = set;
    c.times = {0.0, 10.0};
    c.values = {v, v};
    if (bc_data::istwovaluetype(type)) c.values2 = {v2, v2};
    return c;
}

// An expected entry after the call: array, index, value.
using Expect = std::tuple<std::string, int, double>;

class FlowBcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        noflowconditions();
        vr_data::prefix = "run";
        vr_data::sim_time = 5.0;
        vr_data::delta = 1.0;
        // No surface domain unless a test adds one.
        vr_data::overland_flow = false;
        vr_data::olf_scheme = 0;
        vr_data::nolfe = vr_data::nnolf = 0;
        vr_data::olf_wall = false;
        vr_data::canopy_stor = false;
        vr_data::transport = false;
        for (auto* a : {&vr_data::ipm_olf_elem_map, &vr_data::iolf_id_elem, &vr_data::iolf_3d_elem_map})
            a->deallocate();
    }
    // Column, conditions and assembled system.
    void build(ColumnKind kind, int layers, const std::vector<BcCondition>& cs, bool headform) {
        makecolumn(kind, layers);
        BcFile f;
        f.conditions = cs;
        writebcfileforprefix("run", f);
        read_bc();
        fillsystem(headform);
    }
    // Exactly the listed entries differ from the snapshot `before`, each with its value (relative
    // tolerance tol).
    void expectchanges(const Snapshot& before, const std::vector<Expect>& want, double tol = 1e-12) {
        const auto got = changes(before, snapshot());
        std::vector<bool> seen(want.size(), false);
        for (const auto& c : got) {
            bool found = false;
            for (std::size_t k = 0; k < want.size(); ++k) {
                const auto& [name, index, value] = want[k];
                if (name != c.name || index != c.index) continue;
                found = true;
                seen[k] = true;
                EXPECT_NEAR(c.after, value, tol * std::max(1.0, std::abs(value)))
                    << name << "(" << index << ")";
            }
            EXPECT_TRUE(found) << "unexpected change " << c.name << "(" << c.index << "): " << c.before
                               << " -> " << c.after;
        }
        for (std::size_t k = 0; k < want.size(); ++k) {
            const auto& [name, index, value] = want[k];
            if (!seen[k]) {
                // Unchanged is fine when the entry already held the value.
                const auto s = snapshot();
                auto it = s.arrays.find(name);
                ASSERT_TRUE(it != s.arrays.end()) << name;
                EXPECT_NEAR(it->second[static_cast<std::size_t>(index - 1)], value,
                            tol * std::max(1.0, std::abs(value)))
                    << name << "(" << index << ") not written";
            }
        }
    }
    double diag(int u) const { return vr_data::r(vr_data::iadpiv(u)); }
    // After makecolumn (block): one overland element (zone 1, obstruction height h) on the top
    // element, with the unknowns nn + 1 .. nn + 4 of the top-sheet nodes.
    static void overlandontop(double h) {
        using namespace vr_data;
        overland_flow = true;
        olf_scheme = 1;
        const int top = nn - 4;
        for (int j = 1; j <= 4; ++j) link_pm2olf(top + j) = nn + j;
        nnolf = 4;
        nunk = nn + 4;
        nolfe = 1;
        inolf.allocate(4, 1);
        for (int j = 1; j <= 4; ++j) inolf(j, 1) = top + j;
        ipm_olf_elem_map.allocate(ne);
        ipm_olf_elem_map.fill(0);
        ipm_olf_elem_map(ne) = 1;
        iolf_id_elem.allocate(1);
        iolf_id_elem(1) = 1;
        iolf_3d_elem_map.allocate(1);
        iolf_3d_elem_map(1) = ne;
        obstsh.allocate(1);
        obstsh(1) = h;
        rillsh.allocate(1);
        rillsh(1) = 0.0;
    }
    // Runs the boundary flux balance with the listing on "bal.lst" and the water-balance row on
    // "wb.dat".
    void runbalance(double& tin, double& tout) {
        vr_data::ilst = newfileunitmod::getunit();
        rt::open(vr_data::ilst, "bal.lst");
        const int wb = newfileunitmod::getunit();
        rt::open(wb, "wb.dat");
        filebuffermod::FileBuffer buf;
        buf.openfilebuf(wb);
        fbalbc_write(tin, tout, buf);
        buf.flushfilebuf();
        rt::close(vr_data::ilst);
        rt::close(wb);
    }
    TempDir dir;
};

}  // namespace tnw::testing
