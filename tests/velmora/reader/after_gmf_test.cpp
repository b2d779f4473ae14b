// The arrays and catalogue entries made once the general model file is closed.
#include "velmora/reader/after_gmf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/readerstate.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// These tests set switches of the global model state in the test process itself; the switches
// go back to their values afterwards, so that the models later tests write do not take them up.
class AfterGeneralModelFile : public ::testing::Test {
  protected:
    // The framework calls this after a test even when a fatal assertion ended it early, so a
    // failure does not leak these values either.
    void TearDown() override {
        vd::transport = transport_, vd::fractures = fractures_, vd::dual_continuum = dual_;
        vd::kxterms = kxterms_, vd::k_variable = k_variable_;
        vd::isilica = isilica_, vd::nspeciesmob = nspeciesmob_;
        vd::nn = nn_, vd::ne = ne_, vd::nunk = nunk_;
        vd::prefix = prefix_;
    }

  private:
    // A new fixture object is made for each test, and these initialisers run before its body. They
    // therefore hold the values from before small_model changes them.
    bool transport_ = vd::transport, fractures_ = vd::fractures, dual_ = vd::dual_continuum;
    bool kxterms_ = vd::kxterms, k_variable_ = vd::k_variable;
    int isilica_ = vd::isilica, nspeciesmob_ = vd::nspeciesmob;
    int nn_ = vd::nn, ne_ = vd::ne, nunk_ = vd::nunk;
    std::string prefix_ = vd::prefix;
};

// Sets up a model of four nodes and two elements with every switch off. A test calls it first and
// then turns on what it needs, because a switch set earlier would be cleared here.
void small_model() {
    vd::prefix = "m";
    vd::nn = 4;
    vd::ne = 2;
    vd::nunk = 5;
    vd::kxterms = vd::k_variable = vd::dual_continuum = vd::transport = vd::fractures = false;
    vd::isilica = 0;
    readerstate::outputcatalogue = false;
    vd::z.allocate(4);
    vd::elev.allocate(4);
    // The two arrays get different values, so a copy taken from the wrong one or shifted by an
    // entry would show.
    for (int i = 1; i <= 4; ++i) vd::z(i) = i, vd::elev(i) = 10 + i;
}

TEST_F(AfterGeneralModelFile, ExistingFilesEnteredUnderTheirSwitches) {
    testing::TempDir dir;
    small_model();
    vd::kxterms = true;
    vd::k_variable = true;
    vd::dual_continuum = true;
    vd::iprop_dual.allocate(4);
    vd::iprop_dual(1) = 3, vd::iprop_dual(2) = 3;
    // The files only have to exist, so one character is enough. No porosity file is made, and the
    // catalogue must then not mention one.
    for (const char* f : {"mo.ElemK_pm.0001", "mo.ElemK_dual.0001", "mo.ElemIbedFraction_pm.0001",
                          "mo.mesh_quality.dat", "mo.wall_node_pm.0001"})
        std::ofstream(dir.path() / f) << "x";
    readerstate::outputcatalogue = true;
    after_general_model_file();
    open_output_catalogue();
    // The writer is destroyed before the catalogue is read, so that its lines are in the file by
    // then.
    vd::outfilewriter.destroy();
    const std::string cat = dir.read("mo.tnw_output_files.txt");
    // The last number is the element count ne = 2. The nodal file further down ends in the node
    // count nn = 4 instead.
    EXPECT_NE(cat.find("mo.ElemK_pm.0001,binary,cell-centered,real8,6,2"), std::string::npos) << cat;
    EXPECT_NE(cat.find("mo.ElemK_dual.0001,binary,cell-centered,real8,3,2"), std::string::npos) << cat;
    EXPECT_NE(cat.find("mo.ElemIbedFraction_pm.0001,binary"), std::string::npos) << cat;
    EXPECT_NE(cat.find("mo.mesh_quality.dat"), std::string::npos) << cat;
    EXPECT_NE(cat.find("mo.wall_node_pm.0001,binary,nodal,int4,1,4"), std::string::npos) << cat;
    EXPECT_EQ(cat.find("ElemPor"), std::string::npos) << cat;
    // The first dimension is six here, with kxterms on, and three in DerivedArraysAndLinks, where
    // it is off.
    EXPECT_EQ(vd::dprop2.size(1), 6);
    EXPECT_EQ(vd::dprop.size(), 5);
}

TEST_F(AfterGeneralModelFile, DualConductivityNotEnteredWithoutElementConductivities) {
    testing::TempDir dir;
    small_model();
    vd::dual_continuum = true;
    // The file exists and dual_continuum is on, but small_model left kxterms and k_variable off.
    // The presence of a file is therefore not enough for an entry.
    std::ofstream(dir.path() / "mo.ElemK_dual.0001") << "x";
    readerstate::outputcatalogue = true;
    after_general_model_file();
    open_output_catalogue();
    vd::outfilewriter.destroy();
    EXPECT_EQ(dir.read("mo.tnw_output_files.txt").find("ElemK_dual"), std::string::npos);
}

TEST_F(AfterGeneralModelFile, DerivedArraysAndLinks) {
    testing::TempDir dir;
    small_model();
    vd::transport = true;
    vd::nspeciesmob = 2;
    vd::isilica = 1;
    vd::fractures = true;
    after_general_model_file();
    open_output_catalogue();
    // The old values start as copies of the current ones: z(3) = 3 and elev(4) = 10 + 4 = 14.
    EXPECT_DOUBLE_EQ(vd::z_old(3), 3.0);
    EXPECT_DOUBLE_EQ(vd::elev_old(4), 14.0);
    EXPECT_EQ(vd::nwatch, 1);
    // The second dimension follows the two mobile species. The two sizes checked below match the
    // four nodes and the two elements.
    EXPECT_EQ(vd::pecmax.size(2), 2);
    EXPECT_EQ(vd::qz_fractionf.size(), 4);
    EXPECT_EQ(vd::init_el_kxx.size(), 2);
    // With fractures on, both link arrays still get one element holding 0. The size is asserted
    // first, since reading element 1 of an empty array would not be valid.
    for (auto* link : {&vd::link_pm2d, &vd::pmtilelink}) {
        ASSERT_EQ(link->size(), 1);
        EXPECT_EQ((*link)(1), 0);
    }
    EXPECT_EQ(vd::dprop2.size(1), 3);
    // Without the catalogue nothing is written anywhere.
    EXPECT_FALSE(rt::file_exists("mo.tnw_output_files.txt"));
}

}  // namespace
}  // namespace tnw
