// Writer of the pre-processor's mixing-cell set-up file for tests: the items as fields, the
// records in file order, and the file written whole, cut short or with a record truncated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tnw::testing {

struct HmcSetup {
    struct Fraction {
        std::string name;
        int zone = 0;
        bool relabel = false;
    };
    struct Zone {
        std::string name;
        std::vector<int> cells;  // written padded with zeros to nn entries
        bool fixed = false;
        bool runoff_split = false;
    };
    struct OutputZone {
        std::string name;
        std::vector<int> nodes;
    };
    int nn = 0;  // length of every node list
    bool use_time_points = false;
    int nnodes = 0;
    int nbcs = 0;
    std::vector<Fraction> fractions;
    std::vector<Zone> zones;
    bool use_output_zones = false;
    std::vector<OutputZone> output_zones;
    bool initial_fractions = false;
    std::vector<std::vector<double>> initial;  // one column of nnodes values per fraction
    std::vector<double> time_points;
    int substep_method = 2;
    bool outlet_inflow_mix = false;
    bool ratio_cut_flag = false;
    bool frac_reset_on = false;
    bool output_fractions_only = false;
    bool output_neighbour_flux = false;
    bool output_bc_flux = false;
    bool output_exchange_flux = false;
    double error_cutoff = 1e-6;
    double rel_error_volume = 1e-3;
    double ratio_cutoff = 1e6;
    double min_volume = 0.0;
    int class_limit = 1000;
    bool use_downward_flux = false;
    std::vector<int> downward_entries;
};

// The records of the file in order; each is the record's bytes (4-byte integers, 4-byte logicals
// -1/0, 8-byte reals, blank-padded texts, little-endian).
std::vector<std::string> hmc_setup_records(const HmcSetup& s);

// Writes the records with their length markers. keep: number of records written (all by
// default); with cut_last the last written record loses its last byte.
void write_hmc_setup(const std::string& file, const std::vector<std::string>& records,
                     std::size_t keep = SIZE_MAX, bool cut_last = false);

}  // namespace tnw::testing
