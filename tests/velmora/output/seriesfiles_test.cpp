// The check of a continued run's recorded series sizes against the files: which files it takes as
// series files of the run, each judged in a child process (a refusal ends the process).
#include "velmora/output/seriesfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

struct SeriesCase {
    const char* what;
    const char* prefix;
    const char* file;  // the series file, in the folder the prefix names
    std::string text;  // its content, all of it recorded
    bool accepted;
};

TEST(SeriesFileCheck, TakesTheRunsOwnSeriesFilesAndNoOther) {
    const std::string rows = "VARIABLES = \"Time\",\"Q\"\nzone t=\"a\"\n1.0 2.0\n2.0 3.0\n";
    const SeriesCase cases[] = {
        {"a plot file", "a", "ao.water_balance.dat", "TITLE = \"balance\"\n" + rows, true},
        {"a title naming a condition in UTF-8", "a", "ao.et.dat",
         "TITLE = \"PET BC details: r\xC3\xA9servoir \xE6\xB0\xB4\"\n" + rows, true},
        {"a header longer than what is read at once", "a", "ao.wide.csv",
         "time" + std::string(70000, ',') + "\n1.0\n", true},
        {"a series file behind a prefix in a folder", "sub/a", "sub/ao.water_balance.dat",
         "TITLE = \"balance\"\n" + rows, true},
        {"a binary file", "a", "ao.hi", std::string("\x04\0\0\0\x01\0\0\0\x04\0\0\0\n", 13), false},
        {"a text input", "a", "ao.boundary_conditions", "rain\n12\ntop\n", false},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        std::filesystem::create_directories("sub");
        dir.write(c.file, c.text);
        const std::string line = std::to_string(c.text.size()) + " " + c.file;
        const testing::ChildResult r = testing::run_in_child([&] {
            vd::prefix = c.prefix;
            seriesfilesmod::keepseriesfilesizeline(line, "restart_file_info.dat");
            seriesfilesmod::checkseriesfiles(10.0);
        });
        if (c.accepted) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
        } else {
            EXPECT_NE(r.status, 0);
            EXPECT_NE((r.out + r.err).find("restart_file_info.dat"), std::string::npos) << r.out << r.err;
        }
        EXPECT_EQ(dir.read(c.file), c.text);
    }
}

}  // namespace
}  // namespace tnw
