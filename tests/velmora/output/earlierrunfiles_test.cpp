// The result files of an earlier run that a fresh run finds at its end: the files behind its
// prefix whose stem and tail it wrote, numbered beyond the highest number it wrote of them.
#include "velmora/output/earlierrunfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

using tnw::testing::TempDir;
namespace vd = tnw::vr_data;
namespace er = tnw::earlierrunfilesmod;

// Opens the file on a unit of its own for writing (replacing it) or reading, and closes it.
void open_and_close(const std::string& name, bool writing) {
    const int unit = tnw::newfileunitmod::getunit();
    tnw::rt::OpenOptions o;
    o.status = writing ? tnw::rt::OpenStatus::replace : tnw::rt::OpenStatus::old;
    o.action = writing ? tnw::rt::Action::write : tnw::rt::Action::read;
    ASSERT_EQ(tnw::rt::open(unit, name, o), 0) << name;
    tnw::rt::close(unit);
    tnw::newfileunitmod::freeunit(unit);
}

TEST(EarlierRunFiles, AreTheFilesNumberedBeyondTheRunsOwnOfItsStems) {
    TempDir dir;
    // Left by an earlier run (or given with the model, as the property file read below).
    for (const char* f :
         {"ao.head_pm.0002", "ao.head_pm.0003", "ao.particle_trace.0001.vtk", "ao.particle_trace.0004.vtk",
          "ao.particle_trace.0004.dat", "ao.water_age_cv.column.0002.csv", "ao.v_pm.0007", "ao.ElemK_pm.0001",
          "ao.ElemK_pm.0002", "ao.hydrograph.Outlet.dat", "ao.head_pm.07", "bo.head_pm.0005"})
        dir.write(f, "");
    vd::prefix = "a";
    vd::outputtimeindexwidth = 4;
    er::notenumberedfiles();
    for (const char* f : {"ao.head_pm.0001", "ao.head_pm.0002", "ao.particle_trace.0002.vtk",
                          "ao.water_age_cv.column.0001.csv", "ao.hydrograph.Outlet.dat", "ao.lst"})
        open_and_close(f, true);
    open_and_close("ao.ElemK_pm.0001", false);
    EXPECT_EQ(er::earlierrunfiles(),
              (std::vector<std::string>{"ao.head_pm.0003", "ao.particle_trace.0004.vtk",
                                        "ao.water_age_cv.column.0002.csv"}));
    // The noting ends there.
    open_and_close("ao.v_pm.0001", true);
    EXPECT_EQ(er::earlierrunfiles(), std::vector<std::string>{});
}

TEST(EarlierRunFiles, NumberedNamesSplitIntoStemNumberAndTail) {
    struct Case {
        const char* name;
        int width;
        bool numbered;
        const char *stem, *digits, *tail;
    };
    for (const Case& c : std::vector<Case>{
             {"ao.head_pm.0007", 4, true, "ao.head_pm.", "0007", ""},
             {"ao.water_age_cv.column.0003.csv", 4, true, "ao.water_age_cv.column.", "0003", ".csv"},
             {"run/ao.head_pm.12345", 4, true, "run/ao.head_pm.", "12345", ""},
             {"ao.x.0001.0002", 4, true, "ao.x.0001.", "0002", ""},
             {"ao.head_pm.007", 4, false, "", "", ""},
             {"ao.head_pm.007", 3, true, "ao.head_pm.", "007", ""},
             {"ao.hydrograph.Outlet.dat", 1, false, "", "", ""},
             {"ao.head_pm0007", 4, false, "", "", ""},
             {"ao.head_pm.0007.", 4, false, "", "", ""},
         }) {
        SCOPED_TRACE(c.name);
        er::NumberedName n;
        ASSERT_EQ(er::splitnumberedname(c.name, c.width, n), c.numbered);
        if (!c.numbered) continue;
        EXPECT_EQ(n.stem, c.stem);
        EXPECT_EQ(n.digits, c.digits);
        EXPECT_EQ(n.tail, c.tail);
    }
}

}  // namespace
