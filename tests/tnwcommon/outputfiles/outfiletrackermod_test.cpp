/*
 * Checks a text catalogue that gets one comma-separated line for each output file registered with
 * it, either a plot file or a binary data file. The fixture holds the tracker and a temporary
 * directory in which the relative file names resolve; a test opens the catalogue with init,
 * registers files, and reads the text back after a flush. Registrations made before init leave no
 * trace. Dropping a file, or a failed write to it, takes its lines out again.
 */
#include "tnwcommon/outputfiles/outfiletrackermod.h"

#include <gtest/gtest.h>

#include <vector>

#include "rt/array.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"

namespace ot = tnw::outfiletrackermod;
using tnw::testing::TempDir;

namespace {

class Catalogue : public ::testing::Test {
  protected:
    void TearDown() override { cat.destroy(); }
    std::string contents() {
        // The catalogue is still open while it is read, so buffered lines must reach the disk
        // first.
        tnw::rt::flush(cat.unit);
        return dir.read("run o.tnw_output_files.txt");
    }
    TempDir dir;
    ot::OutFileTracker cat;
};

TEST_F(Catalogue, LinesOfBothKinds) {
    cat.init("run o.tnw_output_files.txt   ");
    EXPECT_TRUE(cat.isopen());
    EXPECT_EQ(cat.filename, "run o.tnw_output_files.txt");
    cat.addplotfile("runo.water_balance.dat  ", ot::plot_zone_fem, ot::plot_data_block);
    // The leading blank stays part of the name, unlike the trailing blanks of the call above, and
    // codes 2 and 0 have no word of their own in their lists.
    cat.addplotfile(" runo.x.dat", 2, 0);
    const tnw::rt::Array<double> heads(250);
    // The array passed here and the single numbers passed below leave no trace in the line; it
    // shows the type name and the two counts as given, even -1.
    cat.binaryfilereal8("runo.head_pm.0001", ot::var_location_nodal, heads, 1, 250, "(m)");
    cat.binaryfilereal4("runo.v_pm.0001", ot::var_location_cell, 0.0f, 3, 40, "(m d^-1)");
    cat.binaryfileint4("runo.zones", 7, std::int32_t{0}, 1, 12);
    cat.binaryfilereal8("runo.sat", 4, 0.0, 1, -1, "(-)");
    EXPECT_EQ(contents(),
              "runo.water_balance.dat,plot ascii,fem,block\n"
              " runo.x.dat,plot ascii,plot_zone_type_unknown,plot_data_packing_unknown\n"
              "runo.head_pm.0001,binary,nodal,real8,1,250,\"m\"\n"
              "runo.v_pm.0001,binary,cell-centered,real4,3,40,\"m d^-1\"\n"
              "runo.zones,binary,var_location_unknown,int4,1,12,\"\"\n"
              "runo.sat,binary,nodal,real8,1,-1,\"\"\n");
}

TEST_F(Catalogue, CodeWordsAndUnitTexts) {
    EXPECT_EQ(ot::plotzone2str(0), "ordered");
    EXPECT_EQ(ot::tecdata2str(2), "point");
    EXPECT_EQ(ot::tecdata2str(4), "plot_data_packing_unknown");
    EXPECT_EQ(ot::varloc2str(3), "var_location_unknown");
    // Trailing blanks go first, then brackets at either end: "((m))  " loses two pairs, and " (m)"
    // keeps its opening one because a blank stands before it. A lone dash gives an empty text.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"(kg m^-3)", "kg m^-3"}, {"-", ""},       {"(-)", ""},
                 {"((m))  ", "m"},         {" (m)", " (m"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(ot::getunitstr(c.in), c.out) << c.in;
}

TEST_F(Catalogue, NothingIsWrittenWhileClosed) {
    EXPECT_FALSE(cat.isopen());
    EXPECT_EQ(cat.fileunit(), 0);
    cat.addplotfile("a.dat", 1, 3);
    cat.binaryfilereal8("a.bin", 4, 0.0, 1, 1);
    EXPECT_FALSE(tnw::rt::file_exists("run o.tnw_output_files.txt"));
}

TEST_F(Catalogue, ReopeningReplacesOrAppends) {
    dir.write("run o.tnw_output_files.txt", "old line\n");
    cat.init("run o.tnw_output_files.txt");
    EXPECT_EQ(contents(), "");  // a fresh catalogue lists only this run's files
    cat.addplotfile("first.dat", 0, 2);
    const int first_unit = cat.unit;

    cat.init("run o.tnw_output_files.txt", true);
    // Either the tracker got the same unit number again or the old one must be closed; a different
    // unit still open would be a leak.
    EXPECT_FALSE(tnw::rt::is_open(first_unit) && first_unit != cat.unit);
    cat.addplotfile("second.dat", 0, 2);
    EXPECT_EQ(contents(), "first.dat,plot ascii,ordered,point\nsecond.dat,plot ascii,ordered,point\n");

    cat.init("other.txt", true);  // append to a missing file creates it
    cat.addplotfile("third.dat", 1, 2);
    tnw::rt::flush(cat.unit);
    EXPECT_EQ(dir.read("other.txt"), "third.dat,plot ascii,fem,point\n");

    cat.destroy();
    EXPECT_FALSE(cat.isopen());
    EXPECT_EQ(cat.filename, "");
}

// A file taken out of the list takes every line naming it; the lines after move up, the
// catalogue ends after them, and registering goes on behind them.
TEST_F(Catalogue, ADroppedFileLeavesTheList) {
    dir.write("run o.tnw_output_files.txt", "an earlier run's line\n");
    cat.init("run o.tnw_output_files.txt", true);
    cat.addplotfile("s.dat", 0, 2);
    cat.binaryfilereal8("h.0001", 4, 0.0, 1, 8);
    cat.binaryfilereal8("h.0002", 4, 0.0, 1, 8);
    cat.addplotfile("s.dat", 0, 2);
    cat.binaryfilereal8("h.0003", 4, 0.0, 1, 8);
    cat.dropfile("s.dat");
    cat.dropfile("not listed");
    EXPECT_EQ(contents(),
              "an earlier run's line\n"
              "h.0001,binary,nodal,real8,1,8,\"\"\n"
              "h.0002,binary,nodal,real8,1,8,\"\"\n"
              "h.0003,binary,nodal,real8,1,8,\"\"\n");
    // Dropping the last line moves the end of the catalogue back, so h.0004 is written right after
    // h.0002; dropping h.0001 then closes a gap in the middle.
    cat.dropfile("h.0003");
    cat.binaryfilereal8("h.0004", 4, 0.0, 1, 8);
    cat.dropfile("h.0001");
    EXPECT_EQ(contents(),
              "an earlier run's line\n"
              "h.0002,binary,nodal,real8,1,8,\"\"\n"
              "h.0004,binary,nodal,real8,1,8,\"\"\n");
}

// A registered file whose writing the system refuses (here the file layer's full-device hook),
// or that cannot be created, is not listed when the run stops for it.
TEST_F(Catalogue, AFileThatFailsIsNotListed) {
    // The failed write ends the process with status 1, so the steps run in a child and the parent
    // inspects the catalogue it left behind.
    const auto r = tnw::testing::run_in_child([this] {
        cat.init("cat.txt");
        cat.binaryfilereal8("whole.bin", 4, 0.0, 1, 8);
        tnw::rt::open(1200, "whole.bin", {.status = tnw::rt::OpenStatus::replace});
        tnw::rt::write_line(1200, "all of it");
        tnw::rt::close(1200);
        cat.binaryfilereal8("missing/folder.bin", 4, 0.0, 1, 8);
        tnw::rt::open(1200, "missing/folder.bin", {.status = tnw::rt::OpenStatus::replace});
        cat.binaryfilereal8("cut.bin", 4, 0.0, 1, 8);
        cat.binaryfilereal8("after.bin", 4, 0.0, 1, 8);
        tnw::rt::open(1200, "cut.bin", {.status = tnw::rt::OpenStatus::replace});
        tnw::rt::write_line(1200, std::string(100, 'x'));
        // A room of 10 is too small for the 100 characters written above, so the file fails when
        // it is closed.
        tnw::rt::set_device_room(10);
        tnw::rt::close(1200);
        tnw::rt::flush_all();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error writing file: cut.bin"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("cat.txt"),
              "whole.bin,binary,nodal,real8,1,8,\"\"\n"
              "after.bin,binary,nodal,real8,1,8,\"\"\n");
}

TEST_F(Catalogue, UnopenableCatalogueStops) {
    EXPECT_EXIT(cat.init("no/such/dir/o.tnw_output_files.txt"), ::testing::ExitedWithCode(1),
                "Failed to open file: no/such/dir/o\\.tnw_output_files\\.txt");
}

}  // namespace
