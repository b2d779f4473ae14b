// Nodal result files of the output times: one group of result arrays per call, each array to its
// own binary array file named after its output counter and listed in the output-file catalogue.
#include "velmora/results/save_nprop.h"

#include <algorithm>
#include <optional>

#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/results/save_nprop_frame.h"

namespace tnw::save_nprop {

namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;

namespace frame {

// Only wraps the pointer: dr_prop(1..n) must be filled beforehand, and the result must be written
// out before the next fill overwrites the buffer. The same holds for dp and dprop.
Values dr(int n) {
    return {Kind::r8, vd::dr_prop.data(), n};
}
Values dp(int n) {
    return {Kind::r4, vd::dprop.data(), n};
}
Values direct(const rt::Array<double>& a, int n) {
    // Only a negative n stands for the whole array; n = 0 stays an empty file section.
    return {Kind::r8, a.data(), n < 0 ? static_cast<int>(a.size()) : n};
}
Values direct(const rt::Array<int>& a, int n) {
    return {Kind::i4, a.data(), n < 0 ? static_cast<int>(a.size()) : n};
}

// Each buffer only grows, and one that is long enough is left alone. It has to run before a group
// takes pointers to the buffers, since a resize may move them.
void room(std::int64_t n) {
    if (vd::dr_prop.size() < n) check_alloc(vd::dr_prop.resize(n), "binary file scalar write buffers");
    if (vd::dprop.size() < n) check_alloc(vd::dprop.resize(n), "binary file scalar write buffers");
}

std::string advance(int& counter) {
    // The counter moves first and its new value gives the text, so a counter at 0 names its first
    // file with 1.
    return vd::outputtimeindex(++counter);
}

std::string filename(std::string_view stem, std::string_view index, std::string_view infix) {
    std::string name = rt::rtrim(vd::prefix);
    name.append(stem).append(infix).append(index);
    if (name.size() > 300) name.resize(300);
    return name;
}

void announce(std::string_view message) {
    rt::write_line(rt::stdout_unit, message);
}

bool write(const File& f, bool condition, std::string_view timetext, const std::function<Values()>& fill,
           std::string& index, std::string_view infix) {
    // Every row is checked against the output-variable list, written or not: a row's variable is
    // listed, and a row that counts counts with the variable's listed counter (a continued run
    // starts exactly those from the restart's index).
    if (!f.variable.empty() && listedcounter(f.variable) != f.counter && f.counter)
        fatalerror("Output variable " + std::string(f.variable) +
                   " is counted apart from its counter in the list");
    // Both tests come before the counter moves, so a file that is left out uses up no index number
    // and the caller's index text stays as it was.
    if (!condition) return false;
    if (!f.variable.empty() && !listedenabled(f.variable)) return false;
    if (f.counter) index = advance(*f.counter);
    const std::string name = filename(f.stem, index, infix);
    const std::string_view message = vd::steady_state && !f.steady.empty() ? f.steady : f.message;
    if (!message.empty()) announce(message);

    // The fill runs only once the file is certain to be written. Rows of absent domains can
    // therefore name arrays in their fill that are not touched in that run.
    const Values v = fill();
    std::optional<std::string> units;
    // Stays without a value when the row has no dimension text, and is handed to the catalogue in
    // that state.
    if (!f.dimension.empty())
        units = f.species > 0 ? vd::parseunitstrans(f.species, f.dimension)
                              : unitsparsermod::parseunits(f.dimension);
    if (f.catalogue) {
        switch (v.kind) {
            case Kind::r8:
                vd::outfilewriter.binaryfilereal8(name, f.location, 0.0, 1, v.n, units);
                break;
            case Kind::r4:
                vd::outfilewriter.binaryfilereal4(name, f.location, 0.0f, 1, v.n, units);
                break;
            case Kind::i4:
                vd::outfilewriter.binaryfileint4(name, f.location, std::int32_t{0}, 1, v.n, units);
                break;
        }
    }
    units.reset();
    // The kind must match the true type behind v.p, because the untyped pointer is cast on its
    // word alone.
    switch (v.kind) {
        case Kind::r8:
            bf::write_r8_1d(name, timetext, 1, v.n, bf::View1<double>(static_cast<const double*>(v.p), v.n));
            break;
        case Kind::r4:
            bf::write_r4_1d(name, timetext, 1, v.n, bf::View1<float>(static_cast<const float*>(v.p), v.n));
            break;
        case Kind::i4:
            bf::write_i4_1d(name, timetext, 1, v.n,
                            bf::View1<std::int32_t>(static_cast<const std::int32_t*>(v.p), v.n));
            break;
    }
    // Returned only after the write, so a caller can hang a dependent file on it: if (write(a))
    // write(b).
    return true;
}

}  // namespace frame

double solute_exchange(int isp, int j) {
    // Species blocks of nndual values follow one another. With nndual = 100, species 3 has block =
    // 200 and its node 5 is entry 205. The product is formed in 64 bits.
    const std::int64_t block = static_cast<std::int64_t>(isp - 1) * vd::nndual;
    // The array must reach the end of the species' block, entry 300 in that example; if it is
    // shorter, entries 1..nndual serve every species.
    if (isp > 1 && vd::solexch_flux.size() >= block + vd::nndual) return vd::solexch_flux(block + j);
    return vd::solexch_flux(j);
}

void save_nprop(int first, int last, int selector, std::string_view timetext, int species) {
    // The groups share the two buffers, so these are sized before the dispatch, for the longest of
    // the unknowns, nodes and elements.
    frame::room(std::max<std::int64_t>({vd::nunk, vd::nn, vd::ne, 0}));
    // The groups in the order they are looked for; the first match runs and the call ends.
    if (selector == vd::nprop_head) return head_group(timetext);
    if (selector == vd::et_output) return et_group(timetext);
    if (selector == vd::nprop_saturation) return saturation_group(timetext);
    if (selector == vd::concentration) return concentration_group(first, timetext, species);
    if (selector == vd::chemical_species) return chemical_group(first, last, timetext, species);
    // property_group tests the selector again to pick its branch. A code handled there must also
    // stand in this list, or the call ends without writing.
    for (int code : {vd::matrix_porosity, vd::reaction_rate, vd::hydraulic_cond, vd::fluid_dens,
                     vd::por_change, vd::kii_change, vd::ap_change, vd::permafrost, vd::nprop_ice_sat,
                     vd::nprop_temp_pm, vd::nprop_ice_sat_dual, vd::nodal_compaction, vd::timevarying_topo})
        if (selector == code) return property_group(selector, timetext);
}

}  // namespace tnw::save_nprop
