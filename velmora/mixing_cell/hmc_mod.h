// The hydraulic mixing-cell analysis object: every cell of the interpreted flow holds fractions of
// named source waters, advanced after each accepted step.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/array.h"

namespace tnw::hmc_mod {

// Class sizes: a cell of class k takes rclass[k - 1] = 2^(k - 1) sub-steps.
inline constexpr std::array<int, 31> rclass = [] {
    std::array<int, 31> r{};
    for (int k = 0; k < 31; ++k) r[static_cast<std::size_t>(k)] = 1 << k;
    return r;
}();
inline int rclass_of(int k) {
    return rclass[static_cast<std::size_t>(k - 1)];
}

// A (cell, fraction) matrix held cell-major, so that the fractions of one cell are adjacent:
// a(u, l) with u = 1..size(1) and l = 1..size(2), stored at data()[(u - 1) size(2) + l - 1].
class FracMatrix {
  public:
    int allocate(std::int64_t n1, std::int64_t n2) {
        n1 = std::max<std::int64_t>(n1, 0);
        n2 = std::max<std::int64_t>(n2, 0);
        try {
            data_.assign(static_cast<std::size_t>(n1 * n2), 0.0);
        } catch (const std::bad_alloc&) {
            return 41;
        }
        n1_ = n1;
        n2_ = n2;
        allocated_ = true;
        return 0;
    }
    void deallocate() {
        std::vector<double>().swap(data_);
        n1_ = n2_ = 0;
        allocated_ = false;
    }
    bool allocated() const { return allocated_; }
    std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }
    std::int64_t size(int dim) const { return dim == 1 ? n1_ : n2_; }
    double& operator()(std::int64_t u, std::int64_t l) { return data_[offset(u, l)]; }
    double operator()(std::int64_t u, std::int64_t l) const { return data_[offset(u, l)]; }
    void fill(double v) { std::fill(data_.begin(), data_.end(), v); }
    double* data() { return data_.data(); }
    const double* data() const { return data_.data(); }

  private:
    std::size_t offset(std::int64_t u, std::int64_t l) const {
        TNW_RT_CHECK_INDEX(u, 1, n1_);
        TNW_RT_CHECK_INDEX(l, 1, n2_);
        return static_cast<std::size_t>((u - 1) * n2_ + (l - 1));
    }
    std::vector<double> data_;
    std::int64_t n1_ = 0, n2_ = 0;
    bool allocated_ = false;
};

// Statistics of one mixing-cell step; -9999 is "not set".
struct hmcinfotype {
    double maxflowerror = -9999.0;
    double avgflowerror = -9999.0;
    double maxvolrelerror = -9999.0;
    double avgvolrelerror = -9999.0;
    double maxratioactive = -9999.0;
    double maxratiocut = -9999.0;
    double maxhmcerror = -9999.0;
    std::int32_t activenodes = -9999;
    std::int32_t totalnodes = -9999;
    std::int32_t numberclasses = -9999;
    std::int32_t hmcerrornodes = -9999;
    std::int32_t ratiocutnodes = -9999;
    std::int32_t volrelerrornodes = -9999;
    std::int32_t minvolumenodes = -9999;

    void hmcinfoclear() { *this = hmcinfotype{}; }
};

class hydraulicmixingcell {
  public:
    // Set-up at the first analysed step (prefix: the problem prefix; iphmc: the output counter).
    void initialise_hmc(std::string_view prefix, int iphmc);
    void allocate_hmc_types(int nnodes, int nexch, int nbcs, int nneigh);
    // One step of the analysis after an accepted flow step; hmciter counts the analysed steps.
    void hmc_main(int hmciter);
    // The mixing-cell segment of the restart state file on the open stream unit.
    void writerestartdata(int unit);
    void readrestartdata(int unit);
    void deallocate_hmc_types();

    void init_hmc();

    // Counts and names.
    bool use_time_points = false;
    int nnodes = 0;
    int nbcs = 0;
    int nfrac = 0;
    int nzones = 0;
    std::string setup_file;
    std::string model_prefix;
    int output_count = 0;

    // Zones and fractions.
    std::vector<std::string> zone_name;  // trimmed
    rt::Array2<int> zone_nodes;
    rt::Array<bool> zone_fixed;
    rt::Array<bool> zone_runoff_split;
    std::vector<std::string> frac_name;  // trimmed
    rt::Array<int> frac_zone;
    rt::Array<bool> frac_relabel;
    rt::Array<int> node_zone_orig;
    rt::Array<int> node_zone;
    rt::Array<int> node_domain_link;
    // The fractions of every cell, cell-major; the restart segment holds them cells fastest, as
    // frac_restart does.
    FracMatrix frac;
    rt::Array2<double> frac_restart;
    rt::Array<double> time_points;
    rt::Array<int> frac_lookup;
    bool use_output_zones = false;
    int noutzones = 0;
    std::vector<std::string> outzone_name;  // trimmed
    rt::Array2<std::int32_t> outzone_nodes;
    rt::Array<int> outzone_domain;
    bool use_downward_flux = false;

    // Settings.
    bool initial_fractions = false;
    int substep_method = 0;
    bool outlet_inflow_mix = false;
    bool ratio_cut_flag = false;
    bool frac_reset_on = false;
    bool output_fractions_only = false;
    bool output_neighbour_flux = false;
    bool output_bc_flux = false;
    bool output_exchange_flux = false;
    double error_cutoff = 0.0;
    double rel_error_volume = 0.0;
    double ratio_cutoff = 0.0;
    double min_volume = 0.0;
    int class_limit = 0;
    double saturation_cutoff = 0.99;
    bool modified_mixing_cell = true;
    bool simple_mixing_cell = false;
    bool large_bc_flux_override = false;
    double large_bc_flux_override_ratio = 0.99;
    bool outflow_only_flux_override = true;
    double outflow_only_flux_override_ratio = 0.99;

    // Layout of the zone outflow lines, fixed when their headers are written.
    bool outzone_fractions_layout = false;

    // Work arrays of a step.
    rt::Array2<double> Vin;
    rt::Array<double> Vout;
    rt::Array2<double> Vin_adj;
    rt::Array2<double> Vexch;
    rt::Array<double> HMC_ratio_arr;
    rt::Array<double> HMC_ratio_arr_orig;
    rt::Array<double> dt_ratio_arr;
    rt::Array<double> dt_ratio_end_arr;
    rt::Array<int> loop_num_arr;
    rt::Array<int> reset_reason;
    rt::Array<int> active_nodes;

    // Allocated by the step driver.
    rt::Array<int> ratio_class;
    rt::Array<int> sub_calc_arr;
    // The fractions a cell offers to the cells it feeds, one plane per class that some active
    // cell reads: (fraction, plane, cell), so that the block of one cell is contiguous. Class k
    // has plane plane_of_class[k - 1] (0: no cell of the step is in it, nothing is kept for it);
    // nplanes planes in all, set by the step driver. A cell not yet mixed in the step offers its
    // fractions, so its block is written at its first sub-step and read only after it.
    rt::Array3<double> subtime_fractions;
    std::array<int, 31> plane_of_class{};
    int nplanes = 0;
    rt::Array<bool> vertically_saturated;
    rt::Array<double> ponding;
    // Per-class counts of the class sort, kept between steps so no step allocates them anew.
    std::vector<int> class_count;
    // The (ratio, cell) pairs of the order by ratio, kept between steps.
    std::vector<std::pair<double, int>> order_work;

    // Run-time scalars of the step.
    int nfrac_used = 0;
    double max_ratio = 0.0;
    int info_unit = 0;
    int downward_flux_unit = 0;
    hmcinfotype hmc_info;

    // Fractions at the start of the step in progress and the model time of that step, so that a
    // step refused after the analysis ran and solved again is mixed from the same start.
    FracMatrix frac_step_start;
    double step_time = 0.0;
    bool have_step_start = false;

    // The boundary-condition volumes of each cell in the step, one entry per condition acting at
    // the cell, ascending: entries bc_first(u) .. bc_first(u) + bc_count(u) - 1 of bc_vol. Each
    // holds the condition k, the fraction its inflow belongs to (get_frac_number, found once a
    // step so that no sub-step builds a name; 0 for none and for outflow), the inflow volume
    // (flux positive) and the outflow volume (flux zero or negative, the value zero or negative).
    // Any other condition has volume 0 at the cell. The list keeps its storage from step to step,
    // so that its size does not grow with the number of conditions of the model.
    struct BcVolume {
        int k;
        int frac;
        double vin;
        double vout;
    };
    rt::Array<int> bc_first;
    rt::Array<int> bc_count;
    std::vector<BcVolume> bc_vol;
    // Inflow and outflow volume of condition k at cell u in the step.
    // The entry of condition k at cell u (nullptr when the condition does not act there).
    const BcVolume* bc_volume(int u, int k) const;
    double Vin_BC(int u, int k) const;
    double Vout_BC(int u, int k) const;
    // 1 where the volumes of the cell hold values of the last step (flux_vol), so that a step
    // that leaves the cell out clears only those.
    rt::Array<std::uint8_t> vol_written;

    // What the sub-steps of an active cell read, gathered once a step from the step's volumes
    // (gather_inflows): its storages at the start and end of the step, its outflow volume, and
    // its inflows from other cells, entries first .. first + nnb - 1 of mix_in from neighbours,
    // then nex from exchange partners (the sender and the volume).
    struct MixCell {
        double s0;
        double s1;
        double vout;
        int first;
        int nnb;
        int nex;
    };
    struct MixInflow {
        int sender;
        double vol;
    };
    std::vector<MixCell> mix_cell;
    std::vector<MixInflow> mix_in;
    // Cells that ghmc_sub took out of the analysis (reset, working zone 0), counted over the run.
    long long cells_left = 0;

    // Working vectors of the sub-step mixing (nfrac entries each), sized once at set-up.
    std::vector<double> mix_v;
    std::vector<double> mix_g;
    // The fractions of the cell before its first sub-step of the step.
    std::vector<double> mix_seed;
    // Whether some fraction is relabelled, found by gather_inflows for the sub-steps that follow.
    bool mix_relabel = false;

    // True when some zone splits boundary inflow by runoff mechanism.
    bool any_runoff_split() const;
};

// Set-up pieces.
void validate_name(const hydraulicmixingcell& h, std::string_view what, const std::string& name);

// Nodal flux volumes.
void flux_vol(hydraulicmixingcell& h, int u, int d, int& over_count, double& over_max);
// A (cell, fraction) matrix seen through its strides: the fractions of the cells or one class plane
// of the offered fractions.
// Seen through the planes, a cell not yet mixed in the step (sub_calc(u) 1) offers its
// fractions instead: row u of unmixed, cell-major.
struct FracView {
    const double* p;
    std::int64_t node_stride;
    std::int64_t frac_stride;
    const int* sub_calc = nullptr;
    const double* unmixed = nullptr;
    std::int64_t unmixed_stride = 0;
    double operator()(int u, int l) const {
        if (sub_calc != nullptr && sub_calc[u - 1] <= 1) return unmixed[(u - 1) * unmixed_stride + (l - 1)];
        return p[(u - 1) * node_stride + (l - 1) * frac_stride];
    }
};
// Credits w, the inflow of condition k at cell u, to inflow[(f - 1) * stride] of its fraction f
// (get_frac_number of u and k, 0 for none).
void updatevolfrominflowbc(hydraulicmixingcell& h, int u, int k, int f, double w, FracView fractions,
                           double* inflow, std::int64_t stride);
void update_active_nodes(hydraulicmixingcell& h, int& nactive, rt::Array<int>& list, int p);

// Active cells and ratio classes.
void determine_active_hmcs(hydraulicmixingcell& h, rt::Array<int>& active_nodes, int over_count,
                           double over_max, int& nactive);
void active_node_reorder(hydraulicmixingcell& h, int nactive, rt::Array<int>& active_nodes);
void hmc_ratio_classes(hydraulicmixingcell& h, int& nclass, int nactive, const rt::Array<int>& active_nodes);
// Whether sub-step `step` of class max ends a sub-step of class k (always for k >= max): one
// sub-step of class k spans 2^(max - k) sub-steps of class max.
inline bool class_check(int max, int step, int k) {
    if (k >= max) return true;
    int diff = max - k;
    if (diff >= 31) return false;
    long long d = 1LL << diff;
    if (step % d != 0) return false;
    long long q = step / d;
    return q > 0 && q <= rclass_of(k);
}
// Number of ratio classes of method 2 before empty top classes are dropped; 0 when no count fits.
int number_of_classes(double max_ratio, int class_limit);
void determine_sat_for_rm(double cutoff, rt::Array<bool>& flags);

// Sub-step mixing and balance summary. gather_inflows records, for the sub-steps of cell n of
// domain d, its storages and the inflows of Vin_adj, Vexch and Vout (appended to mix_in, which the
// step driver clears first); ghmc_sub reads them and the cell's condition volumes.
void gather_inflows(hydraulicmixingcell& h, int n, int d);
void ghmc_sub(hydraulicmixingcell& h, int n, int d, double& max_err, int& max_err_node, int b, double m,
              int N, double m_end, int nclass);
void summary_nfmb(hydraulicmixingcell& h);

// Parameter file.
void hmc_debug(hydraulicmixingcell& h, int iter = 0);
void readhmcdebug(hydraulicmixingcell& h);
void writehmcdebug(const hydraulicmixingcell& h);
bool readhmcdebugvalue_r8(int unit, double& v);
bool readhmcdebugvalue_l(int unit, bool& v);
bool readhmcdebugvalue_i4(int unit, int& v);
// The pause between open attempts of the parameter file; replaceable so that tests do not wait.
inline void (*hmc_debug_sleep)(int seconds) = nullptr;

// Output files.
void savehmcfractions(hydraulicmixingcell& h, int i, double time);
void inithmcinfofile(hydraulicmixingcell& h);
void writehmcinfofile(hydraulicmixingcell& h);
void inithmcoutputzonefiles(hydraulicmixingcell& h);
void hmc_output(hydraulicmixingcell& h);
void downward_flux_output(hydraulicmixingcell& h, int hmciter);
void save_downward_flux_elemental(hydraulicmixingcell& h);
// The field kinds of the time-series lines: T23 and R20 (scientific, 15 and 10 decimals) and
// integers right-justified in a width.
void append_r20(std::string& line, double v);
void append_int(std::string& line, std::int64_t v, int width);
std::string t23(double v);

// Fraction lookup and resets.
int get_frac_number(const hydraulicmixingcell& h, int n, int k, std::string_view name);
void set_fixed_fraction(hydraulicmixingcell& h);
void fraction_reset(hydraulicmixingcell& h, int n);
// Index of the first fraction whose name equals the text (trailing blanks ignored), 0 for none.
int find_fraction(const hydraulicmixingcell& h, std::string_view name);

}  // namespace tnw::hmc_mod
