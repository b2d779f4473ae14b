#include "fuzz/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "rt/records.h"
#include "rt/stop.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/error/errorfileunitmod.h"
#include "tnwcommon/error/warningmessagemod.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/vr_data/files.h"
#include "velmora/model/vr_data/outputfiles.h"

namespace tnw::fuzz {

namespace fs = std::filesystem;

namespace {
fs::path g_folder;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
}  // namespace

void enter_scratch_folder(const char* target) {
    std::string tmpl = (fs::temp_directory_path() / (std::string("tnw-") + target + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_folder = tmpl;
    fs::current_path(g_folder);
    // A stop returns to the target, which takes its next input.
    rt::set_stop_by_exception(true);
    // Removed at the end of the process, whatever input ended it.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_folder, ec);
    });
}

void clear_scratch_folder() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g_folder, ec)) fs::remove_all(e.path(), ec);
}

void write_files(const fuzzcontainer::Files& files) {
    for (const auto& [name, content] : files) {
        std::ofstream f(g_folder / name, std::ios::binary | std::ios::trunc);
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
}

void use_model_prefix() {
    // gcc 12 takes the assignment of a short literal to the string for a copy that may overlap
    // itself (a known false positive of its inlined std::string code).
#pragma GCC diagnostic push
#if !defined(__clang__)  // a warning of gcc only
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    vr_data::prefix = "a";
#pragma GCC diagnostic pop
}

int run_reader(const std::function<void()>& step) {
    int status = -1;
    try {
        step();
    } catch (const rt::Stopped& s) {
        status = s.status;
    }
    // The output catalogue keeps its unit from one run to the next and gives it back when it is
    // opened again: it closes now, before its unit goes back to the pool under it. (A unit it
    // holds that is free already was given back by someone else: the next opening reports that.)
    outfiletrackermod::OutFileTracker& catalogue = vr_data::outfilewriter;
    if (catalogue.isopen() && newfileunitmod::fileunitused(catalogue.unit)) catalogue.destroy();
    // In fuzz builds a stop leaves the units of the pool to the target: every unit still in use is
    // given back and closed (looking only at those in use keeps this cheap), and the two fixed
    // units of the targets are closed.
    for (int u = newfileunitmod::minunit; u <= newfileunitmod::maxunit; ++u)
        if (newfileunitmod::fileunitused(u)) newfileunitmod::freeunit(u);
    for (int u : {fixed_unit, fixed_input_unit}) rt::close(u);
    errorfileunitmod::errorreported = false;
    errorfileunitmod::ierrlogunit = 0;
    warningmessagemod::sz = 0;
    install_io_error_handler();
    rt::set_record_trace(nullptr);
    return status;
}

void check_inputs_unchanged(const fuzzcontainer::Files& files, bool outputs_expected) {
    std::set<std::string> names;
    for (const auto& [name, content] : files) {
        names.insert(name);
        const fs::path p = g_folder / name;
        if (!fs::exists(p) || slurp(p) != content) {
            std::fprintf(stderr, "fuzz: the reader changed or removed its input file %s\n", name.c_str());
            std::abort();
        }
    }
    if (outputs_expected) return;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g_folder, ec)) {
        const std::string n = e.path().filename().string();
        // Outputs that reading opens: the density driver's step log and the output catalogue.
        const bool output = n == "ao.dt" || n == "ao.tnw_output_files.txt";
        if (!names.count(n) && !output && e.is_regular_file() && fs::file_size(e.path()) == 0) {
            std::fprintf(stderr, "fuzz: the reader created the empty file %s\n", n.c_str());
            std::abort();
        }
    }
}

fuzzcontainer::Files load_container(const std::string& path) {
    const std::string s = slurp(path);
    if (s.empty()) {
        std::fprintf(stderr, "fuzz: cannot read the base model %s\n", path.c_str());
        std::abort();
    }
    return fuzzcontainer::unpack(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace tnw::fuzz
