// A run whose device fills up: a transient block writing three result files at each of four output
// times, a catalogue and its series, run again and again on a device with room for less and less
// of what the run writes (the file layer's full-device hook). Each such run stops at the first
// write the device refuses, with status 1 and a message naming that file and the system's reason;
// the catalogue lists only files written whole, which read back as the unlimited run wrote them
// (result files byte for byte, series as a prefix of their rows). A start in a folder it may not
// write to stops at its first file with the reason the system gave for it: permission denied.
//
// Run alone: ctest -R "FullDevice|ReadOnlyFolder" (from the build folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/control/velmora_driver.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/readerstate.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
namespace vd = vr_data;
using testing::ChildResult;
using testing::TempDir;

constexpr const char* kCatalogue = "ao.tnw_output_files.txt";

void write_block_model() {
    testing::write_case([] {
        vd::prefix = "a";
        testing::block_model(3, 3, 3);
        testing::finish_model();
        testing::run_settings();
        vd::kwrith = 1;
        vd::kpvel = 0;
        readerstate::outputcatalogue = true;
        vd::steady_state = false;
        vd::nts = 4;
        vd::target_time = {1.0, 2.0, 3.0, 4.0};
        vd::nts_out = 4;
        vd::output_time = {1.0, 2.0, 3.0, 4.0};
        testing::CaseModel m;
        m.nodesets = {{"bottom", {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
        m.conditions = {testing::held_condition("base", 1, "bottom", 5.0)};
        return m;
    });
}

// Every file of the folder by name.
std::map<std::string, std::string> folder(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.is_regular_file()) files[e.path().filename().string()] = dir.read(e.path().filename().string());
    return files;
}

// A text without its creation-date line, which each start stamps anew.
std::string undated(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("DATASETAUXDATA Date_Created=")) out += line + "\n";
    return out;
}

// The catalogue's lines as (file, kind).
std::vector<std::pair<std::string, std::string>> catalogued(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> v;
    std::istringstream in(dir.read(kCatalogue));
    for (std::string l; std::getline(in, l);) {
        const auto a = l.find(','), b = l.find(',', a + 1);
        v.emplace_back(l.substr(0, a), l.substr(a + 1, b - a - 1));
    }
    return v;
}

TEST(FullDevice, TheFirstRefusedWriteStopsTheRunAndTheCatalogueListsOnlyWholeFiles) {
    std::map<std::string, std::string> before, reference;
    {
        TempDir dir;
        write_block_model();
        before = folder(dir);
        const ChildResult r = testing::run_in_child([] { velmora(); });
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        reference = folder(dir);
    }
    std::int64_t written = 0;
    for (const auto& [name, text] : reference)
        if (!before.contains(name) || before[name] != text) written += static_cast<std::int64_t>(text.size());
    ASSERT_TRUE(reference.contains("ao.head_pm.0004")) << "the run wrote no result files";
    ASSERT_NE(reference[kCatalogue].find("ao.head_pm.0004,binary,"), std::string::npos)
        << reference[kCatalogue];

    int result_file_stops = 0;
    const int rounds = 24;
    for (int k = 1; k < rounds; ++k) {
        const std::int64_t room = written * k / rounds;
        SCOPED_TRACE("room " + std::to_string(room) + " of " + std::to_string(written));
        TempDir dir;
        write_block_model();
        const ChildResult r = testing::run_in_child([room] {
            rt::set_device_room(room);
            velmora();
        });
        ASSERT_TRUE(r.exited);
        if (r.status == 0) continue;  // the run wrote less than the sizes of its files suggest
        ASSERT_EQ(r.status, 1) << r.out << r.err;
        // The message names the file that failed first (in the writer's own words, or as
        // "Error writing file: " and its name) on the line before the system's reason.
        const auto reason = r.err.find("\nReason: No space left on device\n");
        ASSERT_NE(reason, std::string::npos) << r.err;
        const auto from = r.err.rfind('\n', reason - 1) + 1;
        const std::string line = r.err.substr(from, reason - from);
        std::string failed;
        for (const auto& [name, text] : reference)
            if (line.find(name) != std::string::npos && name.size() > failed.size()) failed = name;
        ASSERT_FALSE(failed.empty()) << r.err;
        if (failed.find(".000") != std::string::npos) ++result_file_stops;

        // Every file the catalogue lists is whole: the result files as the unlimited run wrote
        // them, the series a prefix of its rows.
        for (const auto& [file, kind] : catalogued(dir)) {
            SCOPED_TRACE(file);
            EXPECT_NE(file, failed);
            ASSERT_TRUE(reference.contains(file));
            const std::string text = dir.read(file);
            if (kind == "binary") {
                EXPECT_TRUE(text == reference[file]) << "cut or changed";
            } else {
                const std::string rows = undated(text), all = undated(reference[file]);
                EXPECT_TRUE(!text.empty() && text.back() == '\n' && all.starts_with(rows)) << text;
            }
        }
    }
    // Some of the rounds filled the device inside the result files of an output time.
    EXPECT_GE(result_file_stops, 3);
}

// The user an ordinary run goes as when the tests run as root.
constexpr uid_t kOrdinaryUser = 65534;

// The files the program at path loads at its start: itself and the shared objects `ldd` resolves
// for it (empty when ldd cannot be run).
std::vector<std::string> program_and_libraries(const std::string& path) {
    std::vector<std::string> files{path};
    FILE* p = ::popen(("ldd '" + path + "' 2>/dev/null").c_str(), "r");
    if (p == nullptr) return {};
    char line[4096];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        // "\tname => /path (0x...)" or "\t/path (0x...)"
        std::string l(line);
        const auto arrow = l.find("=> ");
        const auto from = l.find('/', arrow == std::string::npos ? 0 : arrow);
        const auto to = l.find(" (", from);
        if (from != std::string::npos && to != std::string::npos) files.push_back(l.substr(from, to - from));
    }
    return ::pclose(p) == 0 ? files : std::vector<std::string>{};
}

// Those of files the ordinary user may not open (the first, the program, also run), as the kernel
// decides in a child that has become that user.
std::vector<std::string> closed_to_ordinary_user(const std::vector<std::string>& files) {
    const ChildResult r = testing::run_in_child([&files] {
        if (::setuid(kOrdinaryUser) != 0) ::_exit(2);
        for (std::size_t i = 0; i < files.size(); ++i)
            if (::access(files[i].c_str(), i == 0 ? R_OK | X_OK : R_OK) != 0)
                std::printf("%s\n", files[i].c_str());
        std::fflush(stdout);
    });
    if (!r.exited || r.status != 0) return files;
    std::vector<std::string> closed;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) closed.push_back(l);
    return closed;
}

TEST(ReadOnlyFolder, TheFirstRefusalIsReportedAsPermissionDenied) {
    TempDir dir;
    fs::create_directory("ro");
    dir.write("ro/batch.pfx", "a\n");
    dir.write("ro/a.zelk", "");
    fs::permissions(dir.path(), fs::perms::all);
    // Root may write anywhere: the run goes as an ordinary user, who may not reach the build (a
    // clone in a folder closed to others). The program then runs from a copy in the case's folder,
    // with copies of the shared objects of the build that user may not read beside it.
    std::string program = TNW_BINARY, libraries;
    if (::geteuid() == 0) {
        const std::vector<std::string> files = program_and_libraries(program);
        if (files.empty()) GTEST_SKIP() << "ldd cannot list the libraries of " << program;
        const std::vector<std::string> closed = closed_to_ordinary_user(files);
        if (!closed.empty()) {
            const fs::path bin = dir.path() / "bin";
            fs::create_directory(bin);
            fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
            std::vector<std::string> copies;
            for (const std::string& f : closed) {
                const fs::path to = bin / fs::path(f).filename();
                fs::copy_file(f, to, fs::copy_options::overwrite_existing);
                fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
                copies.push_back(to.string());
            }
            if (closed.front() == program) program = copies.front();
            libraries = bin.string();
            if (!closed_to_ordinary_user(copies).empty())
                GTEST_SKIP() << "user " << kOrdinaryUser << " can reach neither the build (" << TNW_BINARY
                             << ") nor the case folder " << dir.path()
                             << ": set TMPDIR to a folder others may enter";
        }
    }
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ChildResult r = testing::run_in_child([&program, &libraries] {
        if (!libraries.empty()) ::setenv("LD_LIBRARY_PATH", libraries.c_str(), 1);
        if (::chdir("ro") != 0 || (::geteuid() == 0 && ::setuid(kOrdinaryUser) != 0)) ::_exit(2);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    });
    fs::permissions("ro", fs::perms::all);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Failed to open file: vr.dbg\nReason: Permission denied\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tnw
