// The restart file pair of a run in the working folder: the info file "restart_file_info.dat"
// (time controls as key and value lines) and the state file "restart_state.dat" (the state
// arrays a continued run cannot rebuild from the model files, as one plain byte stream).
#include "velmora/control/restart.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/model/vr_data/console.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/seriesfiles.h"
#include "velmora/particle/particlerestart.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw {

namespace vd = vr_data;

namespace {

constexpr const char* info_file = "restart_file_info.dat";
constexpr const char* state_file = "restart_state.dat";
constexpr const char* info_prev = "restart_file_info_prev.dat";
constexpr const char* state_prev = "restart_state_prev.dat";
// The pair is composed under these names and renamed into place once both are complete.
constexpr const char* info_tmp = "restart_file_info.dat.tmp";
constexpr const char* state_tmp = "restart_state.dat.tmp";

constexpr const char* key_time = "__initial_time";
constexpr const char* key_step = "__initial_timestep";
constexpr const char* key_target = "__ntloop_target";
constexpr const char* key_iphead = "__iphead";
constexpr const char* key_ipconc = "__ipconc";
constexpr const char* key_append = "__append_to_output_files(F=false,T=true)";
constexpr const char* key_stamp = "__restart_stamp";
// One per series file of the run: its size in bytes and its name, so that a continued run cuts the
// file back to the rows it held at this write.
constexpr const char* key_series = "__series_file_size";

// The identity of one write of the pair, carried by both files (the last line pair of the info
// file, the last bytes of the state file): two files whose stamps differ were not written together.
struct Stamp {
    std::int32_t index = 0;  // restart index of the run that wrote the pair
    std::int32_t step = 0;   // time steps of that run so far
    double time = 0.0;       // simulation time
};
constexpr std::int64_t stamp_bytes = 2 * sizeof(std::int32_t) + sizeof(double);

Stamp current_stamp() {
    return {vd::restart_sim, vd::ntstep, vd::sim_time};
}

bool same_stamp(const Stamp& a, const Stamp& b) {
    return a.index == b.index && a.step == b.step && std::memcmp(&a.time, &b.time, sizeof a.time) == 0;
}

std::string stamp_text(const Stamp& s) {
    return "restart index " + std::to_string(s.index) + ", step " + std::to_string(s.step) + ", time" +
           rt::fmt("(es23.15e3)", s.time);
}

// The stamp of the info file read at the start of this run.
Stamp info_stamp;
bool info_stamp_read = false;

// Renames from over to (an existing to is replaced); true on success.
bool rename_file(const char* from, const char* to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

void write_info(const char* name) {
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    checkfileopen(rt::open(unit, name, opt), name);
    auto line = [&](const std::string& text) { checkfilewrite(rt::write_line(unit, text), name); };
    line(rt::list_text(std::string(key_time)));
    line(rt::list_text(vd::sim_time));
    line(rt::list_text(std::string(key_step)));
    line(rt::list_text(vd::delta));
    line(rt::list_text(std::string(key_target)));
    line(rt::list_text(vd::ntloop_target));
    line(rt::list_text(std::string(key_iphead)));
    line(rt::list_text(vd::iphead));
    if (vd::transport) {
        line(rt::list_text(std::string(key_ipconc)));
        int first = vd::ipconc.size() > 0 ? vd::ipconc(vd::ipconc.lbound()) : 0;
        line(rt::list_text(first));
    }
    line(rt::list_text(std::string(key_append)));
    line(rt::list_text(vd::re_append));
    for (const std::string& value : seriesfilesmod::seriesfilesizelines()) {
        line(rt::list_text(std::string(key_series)));
        line(value);
    }
    const Stamp st = current_stamp();
    line(rt::list_text(std::string(key_stamp)));
    line(rt::list_text(st.index) + rt::list_text(st.step) + rt::list_text(st.time));
    checkfilewrite(rt::close(unit), name);
    newfileunitmod::freeunit(unit);
}

// The state file under name on unit: the items of the list whose condition holds, in order, and
// the stamp.
void write_state(int unit, const char* name) {
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.form = rt::Form::unformatted;
    opt.access = rt::Access::stream;
    checkfileopen(rt::open(unit, name, opt), name);
    for (const restartmod::StateItem& item : restartmod::stateitems())
        if (item.held()) item.write(unit);
    const Stamp st = current_stamp();
    checkfilewrite(rt::stream_write(unit, &st.index, sizeof st.index), name);
    checkfilewrite(rt::stream_write(unit, &st.step, sizeof st.step), name);
    checkfilewrite(rt::stream_write(unit, &st.time, sizeof st.time), name);
    checkfilewrite(rt::close(unit), name);
}

// Keeps a complete copy of real under prev (a hard link where the file system allows one, a copy
// otherwise), composed under a temporary name so that prev is never half a file and real stays in
// place; true on success or when there is no real file.
bool keep_as_prev(const char* real, const char* prev) {
    if (!rt::file_exists(real)) return true;
    const std::string tmp = std::string(prev) + ".tmp";
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    ec.clear();
    std::filesystem::create_hard_link(real, tmp, ec);
    if (ec) {
        ec.clear();
        std::filesystem::copy_file(real, tmp, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    if (rename_file(tmp.c_str(), prev)) return true;
    std::filesystem::remove(tmp, ec);
    return false;
}

// ---- raw transfers of whole arrays ----

template <class A>
void put(int unit, const A& a) {
    if (a.size() == 0) return;
    checkfilewrite(rt::stream_write(unit, a.data(), sizeof(*a.data()) * a.size()), rt::file_name(unit));
}

template <class T>
void put_value(int unit, const T& v) {
    checkfilewrite(rt::stream_write(unit, &v, sizeof v), rt::file_name(unit));
}

template <class A>
void get(int unit, A& a) {
    if (a.size() == 0) return;
    checkfileread(rt::stream_read(unit, a.data(), sizeof(*a.data()) * a.size()), rt::file_name(unit));
}

template <class T>
void get_value(int unit, T& v) {
    checkfileread(rt::stream_read(unit, &v, sizeof v), rt::file_name(unit));
}

// Reads into the previous-step array and copies it into the current one.
template <class A>
void get_old_new(int unit, A& old_values, A& new_values) {
    get(unit, old_values);
    new_values = old_values;
}

template <class A>
std::int64_t bytes(const A& a) {
    return static_cast<std::int64_t>(sizeof(*a.data())) * static_cast<std::int64_t>(a.size());
}

int count_type(int type) {
    int n = 0;
    for (int i = 1; i <= bc_data::nbc; ++i)
        if (bc_data::bc_type(i) == type) ++n;
    return n;
}

constexpr int irrigation_type = 37;
constexpr int spillway_type = 39;
// Parameters of an "Irrigation on demand" condition held in the state: the event's water depth,
// the event flag and the event's start and end time.
constexpr int irrigation_params[4] = {3, 6, 7, 8};

bool dual_ice_item() {
    return vd::freezing_thawing && vd::dual_continuum && !vd::no_freezing_dual &&
           vd::dual_freezing_by_pm_temperature;
}

bool interval_items() {
    return vd::evapotranspiration && vd::canopyevapinterval > 0;
}

// The transport balance's state follows the items above when the run keeps a transport balance.
bool balance_items() {
    return vd::transport && vd::massbalc;
}

// ---- the kinds of item ----

using restartmod::StateItem;
using Condition = std::function<bool()>;

// An array written whole and read back into itself.
template <class A>
StateItem whole_item(std::string_view name, std::string_view group, Condition held, A& a) {
    return {name,
            group,
            std::move(held),
            [&a] { return bytes(a); },
            {},
            [&a](int unit) { put(unit, a); },
            [&a](int unit) { get(unit, a); }};
}

// An array of the current step, read into the previous step's array and copied into it.
template <class A>
StateItem old_new_item(std::string_view name, std::string_view group, Condition held, A& current,
                       A& previous) {
    return {name,
            group,
            std::move(held),
            [&current] { return bytes(current); },
            {},
            [&current](int unit) { put(unit, current); },
            [&current, &previous](int unit) { get_old_new(unit, previous, current); }};
}

// A flag per condition, stored as a 4-byte integer (all nbc of them).
StateItem flags_item(std::string_view name, rt::Array<std::uint8_t>& a) {
    return {name,
            "flow boundary-condition state",
            [] { return vd::existbc_fluxnodal; },
            [] { return 4 * static_cast<std::int64_t>(bc_data::nbc); },
            {},
            [&a](int unit) {
                for (int i = 1; i <= bc_data::nbc; ++i)
                    put_value(unit, static_cast<std::int32_t>(a.size() ? a(i) : 0));
            },
            [&a](int unit) {
                std::vector<std::int32_t> flags(static_cast<std::size_t>(bc_data::nbc));
                if (!flags.empty())
                    checkfileread(rt::stream_read(unit, flags.data(), 4 * flags.size()), rt::file_name(unit));
                if (!a.allocated() || a.size() != static_cast<std::int64_t>(flags.size()))
                    a.allocate(1, bc_data::nbc);
                for (int i = 1; i <= bc_data::nbc; ++i) a(i) = flags[static_cast<std::size_t>(i - 1)] != 0;
            }};
}

// Reads n 4-byte integers at byte offset at of f; false when the file ends first.
bool read_counts(std::FILE* f, std::int64_t at, std::int32_t* out, std::size_t n) {
    return at >= 0 && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(out, sizeof(std::int32_t), n, f) == n;
}

std::vector<StateItem> make_items() {
    using namespace vr_data;
    std::vector<StateItem> items;
    const Condition always = [] { return true; };
    const Condition with_transport = [] { return transport; };

    // The length of the shared output line buffer: a continued run that writes no plot-file
    // headers takes the length from here.
    items.push_back({"length of the output line buffer",
                     "output line buffer",
                     always,
                     [] { return 4; },
                     {},
                     [](int unit) { put_value(unit, static_cast<std::int32_t>(output_line.size())); },
                     [](int unit) {
                         std::int32_t length = 0;
                         get_value(unit, length);
                         if (length < 0) length = 0;
                         // A buffer already long enough is kept; a shorter or missing one is made anew.
                         if (output_line.empty() || output_line.size() < static_cast<std::size_t>(length))
                             output_line.assign(static_cast<std::size_t>(length), ' ');
                     }});

    items.push_back(old_new_item("heads of all unknowns", "heads", always, hnew, hold));

    items.push_back(old_new_item("concentrations", "concentrations", with_transport, cnew, cold));
    items.push_back(old_new_item(
        "immobile-zone concentrations", "concentrations",
        [] { return transport && (dual_porosity || isotope_fractionation); }, cimnew, cimold));
    items.push_back(old_new_item(
        "colloid solid-phase concentrations", "concentrations", [] { return transport && colloid_transport; },
        csolid, csolid_old));
    items.push_back(old_new_item(
        "dual-continuum colloid solid-phase concentrations", "concentrations",
        [] { return transport && colloid_transport && dual_continuum; }, csolid_dual, csolid_dual_old));

    const std::string_view bc = "flow boundary-condition state";
    items.push_back({"irrigation event state",
                     bc,
                     [] { return existbc_irrigation; },
                     [] { return 8 * 4 * static_cast<std::int64_t>(count_type(irrigation_type)); },
                     {},
                     [](int unit) {
                         for (int i = 1; i <= bc_data::nbc; ++i) {
                             if (bc_data::bc_type(i) != irrigation_type) continue;
                             for (int p : irrigation_params) put_value(unit, bc_data::bc_parameters(p, i));
                         }
                     },
                     [](int unit) {
                         for (int i = 1; i <= bc_data::nbc; ++i) {
                             if (bc_data::bc_type(i) != irrigation_type) continue;
                             for (int p : irrigation_params) get_value(unit, bc_data::bc_parameters(p, i));
                         }
                     }});
    items.push_back(old_new_item(
        "reservoir storage", bc, [] { return existbc_reservoir; }, reservoir_storage, reservoir_storage_old));
    items.push_back(whole_item(
        "scheduled reservoir storage", bc, [] { return existbc_reservoir; }, reservoir_schedule_s));
    items.push_back({"spillway reservoir storage",
                     bc,
                     [] { return existbc_reservoirspillway; },
                     [] { return 8 * static_cast<std::int64_t>(count_type(spillway_type)); },
                     {},
                     [](int unit) {
                         int k = 0;
                         for (int i = 1; i <= bc_data::nbc; ++i)
                             if (bc_data::bc_type(i) == spillway_type)
                                 put_value(unit, resspilldata(++k).storage_end);
                     },
                     [](int unit) {
                         int k = 0;
                         for (int i = 1; i <= bc_data::nbc; ++i) {
                             if (bc_data::bc_type(i) != spillway_type) continue;
                             ResSpillData& r = resspilldata(++k);
                             get_value(unit, r.storage_init);
                             r.storage_end = r.storage_init;
                         }
                     }});
    items.push_back({"snow depth",
                     bc,
                     [] { return existbc_snowmelt; },
                     [] { return 8; },
                     {},
                     [](int unit) { put_value(unit, snow_depth); },
                     [](int unit) {
                         get_value(unit, snow_depth_old);
                         snow_depth = snow_depth_old;
                     }});
    items.push_back(old_new_item(
        "snow depth at each node", bc, [] { return existbc_rainsnowmelt; }, snowdepth, snowdepth_old));
    items.push_back(flags_item("falling-head state of each condition", bc_data::head_falling));
    items.push_back(flags_item("rising-head state of each condition", bc_data::head_rising));
    items.push_back(whole_item(
        "outlet reservoir storages", bc, [] { return existbc_fluxnodaloutlet && fnoreservoir.allocated(); },
        fnoreservoir));

    const std::string_view et = "interception storage";
    items.push_back(old_new_item(
        "canopy interception storage", et, [] { return evapotranspiration; }, storint_et, old_storint_et));
    items.push_back(
        old_new_item("canopy evaporation-interval state", et, interval_items, canopystate, canopystateold));
    items.push_back(old_new_item("canopy evaporation-interval size", et, interval_items, canopyintervalsz,
                                 canopyintervalszold));

    const std::string_view ice = "temperature and ice saturation";
    items.push_back(whole_item(
        "porous-medium temperatures", ice, [] { return freezing_thawing; }, temperature_pm));
    items.push_back(old_new_item(
        "ice saturations", ice, [] { return freezing_thawing; }, nodal_ice_sat, nodal_ice_sat_old));
    items.push_back(old_new_item("dual-continuum ice saturations", ice, dual_ice_item, nodal_ice_sat_dual,
                                 nodal_ice_sat_dual_old));

    // The mixing-cell analysis gives the extents of its fraction matrix before the matrix.
    items.push_back({"mixing-cell fractions",
                     "flow-interpreter part",
                     [] { return flow_solution_interpreter_mod::use_hmc; },
                     {},
                     [](std::FILE* f, std::int64_t at) -> std::int64_t {
                         std::int32_t rc[2] = {0, 0};
                         if (!read_counts(f, at, rc, 2) || rc[0] < 0 || rc[1] < 0) return -1;
                         return 8 + 8 * static_cast<std::int64_t>(rc[0]) * rc[1];
                     },
                     flow_solution_interpreter_mod::flowinterpreterwriterestart,
                     flow_solution_interpreter_mod::flowinterpreterreadrestart});

    items.push_back({"water age of every unknown",
                     "water-age part",
                     [] { return trackwateragemod::trackwaterage; },
                     [] { return bytes(trackwateragemod::agenew); },
                     {},
                     trackwateragemod::trackwateragewriterestart,
                     trackwateragemod::trackwateragereadrestart});

    items.push_back(whole_item(
        "mine-advance state", "mine advance", [] { return domineplan; }, mineplan.advancestate));

    items.push_back(whole_item(
        "overland maximum water depths", "maximum water depths", [] { return overland_flow; },
        maxwaterdeptholf));
    items.push_back(whole_item(
        "channel maximum water depths", "maximum water depths", [] { return channelsexist; },
        maxwaterdepthchan));

    items.push_back({"transport balance state",
                     "transport balance",
                     balance_items,
                     [] {
                         std::int64_t n = 0;
                         for (const rt::Array<double>* a : transportbalancestate()) n += bytes(*a);
                         return n;
                     },
                     {},
                     [](int unit) {
                         for (const rt::Array<double>* a : transportbalancestate()) put(unit, *a);
                     },
                     [](int unit) {
                         transportbalanceheld.clear();
                         for (const rt::Array<double>* a : transportbalancestate()) {
                             transportbalanceheld.push_back(*a);
                             get(unit, transportbalanceheld.back());
                         }
                     }});

    // Generation 1: added once pairs of the first layout had been written; those have none.
    StateItem particles{"particle-tracking state",
                        "particle tracking",
                        [] { return do_trace_particle; },
                        {},
                        trace_particle::restartparticlebytes,
                        trace_particle::writerestartparticles,
                        trace_particle::readrestartparticles};
    particles.generation = 1;
    particles.without_it = "the particles start again from their start points";
    items.push_back(std::move(particles));
    return items;
}

void write_group(std::string_view group, int unit) {
    for (const StateItem& item : restartmod::stateitems())
        if (item.group == group && item.held()) item.write(unit);
}

void read_group(std::string_view group, int unit) {
    for (const StateItem& item : restartmod::stateitems())
        if (item.group == group && item.held()) item.read(unit);
}

// An item of a state file and the byte offset of the file where it ends.
struct ItemEnd {
    const StateItem* item;
    std::int64_t end;
};

// The items a state file of this model holds in the layout of the given generation (those whose
// condition holds, of that generation or an earlier one, in list order), each with the offset
// where it ends in the open file f; false when an item that gives its own size cannot give it.
bool layout_of(std::FILE* f, int generation, std::vector<ItemEnd>& items) {
    items.clear();
    std::int64_t n = 0;
    for (const StateItem& item : restartmod::stateitems()) {
        if (item.generation > generation || !item.held()) continue;
        if (item.bytes_in_file) {
            const std::int64_t m = item.bytes_in_file(f, n);
            if (m < 0) return false;
            n += m;
        } else {
            n += item.bytes();
        }
        items.push_back({&item, n});
    }
    return true;
}

std::int64_t items_end(const std::vector<ItemEnd>& items) {
    return items.empty() ? 0 : items.back().end;
}

// The value of a key: the first non-empty line after it, read in free form.
template <class... T>
void read_key_value(int unit, const std::string& key, T&... value) {
    std::string line;
    for (;;) {
        int status = rt::read_line(unit, line);
        if (status != 0)
            input_error_stat(status, std::string("Error reading the value of ") + key +
                                         " in restart info file " + info_file);
        if (line.find_first_not_of(" \t") != std::string::npos) break;
    }
    int status = rt::read_list_text(line, value...);
    if (status != 0)
        input_error_stat(
            status, std::string("Error reading the value of ") + key + " in restart info file " + info_file);
}

}  // namespace

void writerestartattime(double elapsed) {
    using namespace vr_data;
    if (!restarton) return;
    if (lastrestarttime != 0.0 && !(elapsed - lastrestarttime >= restartfreq)) return;
    lastrestarttime = elapsed;
    if (restartfreq > 0.0) {
        echo("");
        echo(rt::fmt("(1x,a,es23.15e3)", "Updating restart data at time ", sim_time));
    }
    writerestart();
}

void writerestart() {
    // Both files are complete under their temporary names before anything is renamed, and the
    // real names stay in place until each new file is renamed over its own. A stop between the two
    // renames leaves a new info file beside an old state file: their stamps differ, and the next
    // start refuses the pair.
    bool rotate = vd::irestart > 0;
    write_info(info_tmp);
    if (vd::irestart == 0) newfileunitmod::getunit(vd::irestart);
    write_state(vd::irestart, state_tmp);
    if (restartmod::before_renames) restartmod::before_renames();

    if (rotate) {
        bool ok = keep_as_prev(info_file, info_prev);
        ok = keep_as_prev(state_file, state_prev) && ok;
        if (!ok)
            warningmsg(std::string("Mismatch between restart files: ") + info_prev + " and " + state_prev);
    }
    if (!rename_file(info_tmp, info_file)) fatalerror(std::string("Failed to write file: ") + info_file);
    if (restartmod::between_renames) restartmod::between_renames();
    if (!rename_file(state_tmp, state_file)) fatalerror(std::string("Failed to write file: ") + state_file);
}

void readrestart() {
    using namespace vr_data;
    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    checkfileopen(rt::open(unit, info_file, opt), info_file);

    krestar = true;
    if (transport) krestarc = true;
    seriesfilesmod::clearseriesfilesizes();

    bool seen[7] = {};
    std::string line;
    for (;;) {
        int status = rt::read_line(unit, line);
        if (status == rt::iostat::end_of_file) break;
        if (status != 0)
            input_error_stat(status, std::string("Error reading restart info file ") + info_file);
        if (line.size() > 100) line.resize(100);
        stringhelpersmod::trimfull1(line);
        lcase(line);
        line = rt::rtrim(line);  // trimming keeps the length: compare without trailing blanks
        if (line == "__initial_time") {
            read_key_value(unit, key_time, re_simtime);
            seen[0] = true;
        } else if (line == "__initial_timestep") {
            read_key_value(unit, key_step, re_delta);
            seen[1] = true;
        } else if (line == "__ntloop_target") {
            read_key_value(unit, key_target, re_ntloop_target);
            seen[2] = true;
        } else if (line == "__iphead") {
            read_key_value(unit, key_iphead, re_iphead);
            seen[3] = true;
        } else if (line == "__ipconc") {
            read_key_value(unit, key_ipconc, re_ipconc);
            seen[4] = true;
        } else if (line == "__append_to_output_files(f=false,t=true)") {
            read_key_value(unit, key_append, re_append);
            seen[5] = true;
        } else if (line == key_series) {
            std::string value;
            for (;;) {
                const int st = rt::read_line(unit, value);
                if (st != 0)
                    input_error_stat(st, std::string("Error reading the value of ") + key_series +
                                             " in restart info file " + info_file);
                if (value.find_first_not_of(" \t") != std::string::npos) break;
            }
            if (!seriesfilesmod::keepseriesfilesizeline(value, info_file))
                input_error(std::string("Error reading the value of ") + key_series +
                            " in restart info file " + info_file + ": \"" + rt::rtrim(value) +
                            "\" is not a size in bytes and a file name.");
        } else if (line == key_stamp) {
            read_key_value(unit, key_stamp, info_stamp.index, info_stamp.step, info_stamp.time);
            seen[6] = true;
        } else {
            input_error(std::string("Unrecognized instruction reading restart info file ") + info_file +
                        "\nPlease check the file since it may be corrupted.");
        }
    }
    rt::close(unit);
    newfileunitmod::freeunit(unit);

    // Every key this run's own writer writes must be there: a continued run without one of them
    // would start from a time, step or counter nobody gave.
    const char* keys[7] = {key_time, key_step, key_target, key_iphead, key_ipconc, key_append, key_stamp};
    for (int k = 0; k < 7; ++k) {
        if (k == 4 && !transport) continue;
        if (!seen[k])
            input_error(std::string("Key ") + keys[k] + " is missing from restart info file " + info_file);
    }
    info_stamp_read = true;
}

namespace restartmod {

const std::vector<StateItem>& stateitems() {
    static const std::vector<StateItem> items = make_items();
    return items;
}

std::int64_t expectedrestartstatebytes() {
    std::int64_t n = stamp_bytes;
    for (const StateItem& item : stateitems())
        if (!item.bytes_in_file && item.held()) n += item.bytes();
    return n;
}

void writerestartstate(int& unit) {
    if (unit == 0) newfileunitmod::getunit(unit);
    write_state(unit, state_tmp);
    if (!rename_file(state_tmp, state_file)) fatalerror(std::string("Failed to write file: ") + state_file);
}

void readrestartstate(int index) {
    if (index < 2) return;

    // The file must hold exactly the items of this model and its switches: a file of another
    // model, another switch set or a write that stopped part-way is refused before it is used.
    std::int64_t found = -1;
    {
        std::error_code ec;
        auto size = std::filesystem::file_size(state_file, ec);
        if (!ec) found = static_cast<std::int64_t>(size);
    }
    if (found < 0)
        input_error(std::string("Restart state file ") + state_file + " not found: expected " +
                    std::to_string(expectedrestartstatebytes()) + " bytes.");
    // The file's layout is the newest whose items end where the file's stamp begins: a pair
    // written before the items of later generations ends where they would begin.
    int newest = 0;
    for (const StateItem& item : stateitems()) newest = std::max(newest, item.generation);
    std::vector<ItemEnd> layout;
    std::int64_t expected = -1;
    int generation = -1;
    if (std::FILE* f = std::fopen(state_file, "rb")) {
        for (int g = newest; g >= 0 && generation < 0; --g) {
            if (!layout_of(f, g, layout)) continue;
            if (g == newest) expected = items_end(layout);
            if (items_end(layout) + stamp_bytes == found) generation = g;
        }
        std::fclose(f);
    }
    std::vector<const StateItem*> lacking;
    for (const StateItem& item : stateitems())
        if (item.generation > generation && item.held()) lacking.push_back(&item);
    if (generation < 0) {
        const std::int64_t shown = expected >= 0 ? expected + stamp_bytes : expectedrestartstatebytes();
        input_error(std::string("Restart state file ") + state_file +
                    " does not match this model: expected " + std::to_string(shown) + " bytes, found " +
                    std::to_string(found) + " bytes.");
    }

    // The state file must be the one written with the info file this run read.
    if (info_stamp_read) {
        Stamp st;
        bool got = false;
        if (std::FILE* f = std::fopen(state_file, "rb")) {
            got = std::fseek(f, static_cast<long>(found - stamp_bytes), SEEK_SET) == 0 &&
                  std::fread(&st.index, sizeof st.index, 1, f) == 1 &&
                  std::fread(&st.step, sizeof st.step, 1, f) == 1 &&
                  std::fread(&st.time, sizeof st.time, 1, f) == 1;
            std::fclose(f);
        }
        if (!got || !same_stamp(st, info_stamp))
            input_error(std::string("Restart files ") + info_file + " and " + state_file +
                        " were not written together: " + info_file + " has " + stamp_text(info_stamp) + ", " +
                        state_file + " has " + (got ? stamp_text(st) : std::string("no readable stamp")) +
                        ".");
    }
    for (const StateItem* item : lacking)
        warningmsg(std::string("Restart state file ") + state_file + " holds no " + std::string(item->name) +
                   " (it was written before the file kept it): " + std::string(item->without_it) + ".");

    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    opt.form = rt::Form::unformatted;
    opt.access = rt::Access::stream;
    checkfileopen(rt::open(unit, state_file, opt), state_file);
    transportbalanceheld.clear();
    // Each reader must take its item whole: one that takes less or more would hand the next item
    // bytes of another.
    for (const ItemEnd& at : layout) {
        at.item->read(unit);
        const std::int64_t ended = rt::tell(unit);
        if (ended != at.end)
            input_error(std::string("Restart state file ") + state_file + ": reading its " +
                        std::string(at.item->name) + " ended at byte " + std::to_string(ended) +
                        ", where the item ends at byte " + std::to_string(at.end) + ".");
    }
    rt::close(unit);
    newfileunitmod::freeunit(unit);
}

void writeoutputlinebuff(int unit) {
    write_group("output line buffer", unit);
}
void readoutputlinebuff(int unit) {
    read_group("output line buffer", unit);
}
void writehead(int unit) {
    write_group("heads", unit);
}
void readhead(int unit) {
    read_group("heads", unit);
}
void writeconc(int unit) {
    write_group("concentrations", unit);
}
void readconc(int unit) {
    read_group("concentrations", unit);
}
void writeflowbc(int unit) {
    write_group("flow boundary-condition state", unit);
}
void readflowbc(int unit) {
    read_group("flow boundary-condition state", unit);
}
void writeinterceptionstorage(int unit) {
    write_group("interception storage", unit);
}
void readinterceptionstorage(int unit) {
    read_group("interception storage", unit);
}
void writenodalicesat(int unit) {
    write_group("temperature and ice saturation", unit);
}
void readnodalicesat(int unit) {
    read_group("temperature and ice saturation", unit);
}
void writeflowinterpreter(int unit) {
    write_group("flow-interpreter part", unit);
}
void readflowinterpreter(int unit) {
    read_group("flow-interpreter part", unit);
}
void writewaterage(int unit) {
    write_group("water-age part", unit);
}
void readwaterage(int unit) {
    read_group("water-age part", unit);
}
void writemineadvance(int unit) {
    write_group("mine advance", unit);
}
void readmineadvance(int unit) {
    read_group("mine advance", unit);
}
void writemaxwaterdepth(int unit) {
    write_group("maximum water depths", unit);
}
void readmaxwaterdepth(int unit) {
    read_group("maximum water depths", unit);
}
void writetransportbalance(int unit) {
    write_group("transport balance", unit);
}
void readtransportbalance(int unit) {
    transportbalanceheld.clear();
    read_group("transport balance", unit);
}
void writeparticletracking(int unit) {
    write_group("particle tracking", unit);
}
void readparticletracking(int unit) {
    read_group("particle tracking", unit);
}

}  // namespace restartmod

}  // namespace tnw
