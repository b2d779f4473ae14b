// Writer of the mixing-cell set-up file for tests.
#include "support/hmcsetupwriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tnw::testing {

namespace {

template <class T>
std::string bytes(T v) {
    // Copies the value's bytes as they lie in memory, so the file has the byte order of the
    // machine that writes it.
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}
std::string i4(int v) {
    return bytes(static_cast<std::int32_t>(v));
}
std::string lg(bool v) {
    // A logical takes four bytes: all bits set for true, zero for false.
    return i4(v ? -1 : 0);
}
std::string r8(double v) {
    return bytes(v);
}
std::string text(const std::string& v, std::size_t n) {
    std::string s = v.substr(0, n);
    // Names have a fixed length: longer ones are cut by substr and shorter ones are filled with
    // blanks.
    s.resize(n, ' ');
    return s;
}
std::string list(const std::vector<int>& v, int n) {
    std::string s;
    // The record has n integers whatever the length of v: {3, 7} with n = 4 gives 3, 7, 0, 0, and
    // entries past n are dropped.
    for (int i = 0; i < n; ++i) s += i4(i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0);
    return s;
}

}  // namespace

// Returns the payloads in file order, one string per record and without length markers. A reader
// finds its way by position alone, so the fixed false and zero records hold places, and each count
// or switch precedes the block it governs.
std::vector<std::string> hmc_setup_records(const HmcSetup& s) {
    std::vector<std::string> r;
    r.push_back(lg(false));
    r.push_back(lg(false));
    r.push_back(lg(s.use_time_points));
    r.push_back(lg(false));
    r.push_back(i4(static_cast<int>(s.fractions.size())));
    r.push_back(i4(s.nnodes));
    r.push_back(i4(s.nbcs));
    for (const auto& f : s.fractions) {
        r.push_back(text(f.name, 256));
        r.push_back(i4(f.zone));
        r.push_back(lg(f.relabel));
    }
    r.push_back(i4(static_cast<int>(s.zones.size())));
    for (const auto& z : s.zones) {
        r.push_back(text(z.name, 80));
        r.push_back(list(z.cells, s.nn));
        r.push_back(lg(z.fixed));
        r.push_back(i4(0));
        r.push_back(lg(z.runoff_split));
        r.push_back(lg(false));
    }
    r.push_back(lg(s.use_output_zones));
    if (s.use_output_zones) {
        r.push_back(i4(static_cast<int>(s.output_zones.size())));
        for (const auto& z : s.output_zones) {
            r.push_back(text(z.name, 80));
            r.push_back(list(z.nodes, s.nn));
        }
    }
    r.push_back(lg(s.initial_fractions));
    // Each column is a single record of doubles run together, unlike the time points below, which
    // take one record each.
    if (s.initial_fractions)
        for (const auto& col : s.initial) {
            std::string rec;
            for (double v : col) rec += r8(v);
            r.push_back(rec);
        }
    // The switch itself went out as the third record; only the count and times come here.
    if (s.use_time_points) {
        r.push_back(i4(static_cast<int>(s.time_points.size())));
        for (double t : s.time_points) r.push_back(r8(t));
    }
    r.push_back(i4(s.substep_method));
    r.push_back(lg(false));
    r.push_back(lg(s.outlet_inflow_mix));
    r.push_back(lg(s.ratio_cut_flag));
    r.push_back(lg(s.frac_reset_on));
    r.push_back(lg(s.output_fractions_only));
    r.push_back(lg(s.output_neighbour_flux));
    r.push_back(lg(s.output_bc_flux));
    r.push_back(lg(s.output_exchange_flux));
    r.push_back(r8(s.error_cutoff));
    r.push_back(r8(s.rel_error_volume));
    r.push_back(r8(s.ratio_cutoff));
    r.push_back(r8(s.min_volume));
    r.push_back(i4(s.class_limit));
    r.push_back(lg(s.use_downward_flux));
    if (s.use_downward_flux) {
        r.push_back(i4(static_cast<int>(s.downward_entries.size())));
        for (int e : s.downward_entries) r.push_back(i4(e));
    }
    return r;
}

// Frames each record with its byte length before and after, as Fortran sequential unformatted
// files do. A keep below the number of records ends the file early at a record boundary.
void write_hmc_setup(const std::string& file, const std::vector<std::string>& records, std::size_t keep,
                     bool cut_last) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file);
    std::size_t n = std::min(keep, records.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::string rec = records[i];
        // The byte is removed before the length is taken, so the markers agree with the shortened
        // record: a 4-byte integer is written as 3 bytes between two lengths of 3.
        if (cut_last && i + 1 == n && !rec.empty()) rec.pop_back();
        std::string len = i4(static_cast<int>(rec.size()));
        out << len << rec << len;
    }
}

}  // namespace tnw::testing
