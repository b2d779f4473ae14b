// The restart file pair of a run in the working folder: the info file "restart_file_info.dat"
// (time controls as key and value lines) and the state file "restart_state.dat" (the state
// arrays a continued run cannot rebuild from the model files, as one plain byte stream).
#include "velmora/control/restart.h"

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
#include "velmora/model/vr_data/console.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/control/flow_solution_interpreter_mod.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/model/vr_data/particles.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/seriesfiles.h"
#include "velmora/transport/mass_balance_transport.h"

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

Stamp current_stamp() { return {vd::restart_sim, vd::ntstep, vd::sim_time}; }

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

// The state file under name on unit: the ten item groups in file order.
void write_state(int unit, const char* name) {
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.form = rt::Form::unformatted;
    opt.access = rt::Access::stream;
    checkfileopen(rt::open(unit, name, opt), name);
    restartmod::writeoutputlinebuff(unit);
    restartmod::writehead(unit);
    restartmod::writeconc(unit);
    restartmod::writeflowbc(unit);
    restartmod::writeinterceptionstorage(unit);
    restartmod::writenodalicesat(unit);
    restartmod::writeflowinterpreter(unit);
    restartmod::writewaterage(unit);
    restartmod::writemineadvance(unit);
    restartmod::writemaxwaterdepth(unit);
    restartmod::writetransportbalance(unit);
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

bool interval_items() { return vd::evapotranspiration && vd::canopyevapinterval > 0; }

// The transport balance's state follows the items above when the run keeps a transport balance.
bool balance_items() { return vd::transport && vd::massbalc; }

// Bytes of items 1 to 21, the part before the mixing-cell segment.
std::int64_t bytes_before_hmc() {
    std::int64_t n = 4 + bytes(vd::hnew);
    if (vd::transport) {
        n += bytes(vd::cnew);
        if (vd::dual_porosity || vd::isotope_fractionation) n += bytes(vd::cimnew);
        if (vd::colloid_transport) {
            n += bytes(vd::csolid);
            if (vd::dual_continuum) n += bytes(vd::csolid_dual);
        }
    }
    if (vd::existbc_irrigation) n += 8 * 4 * count_type(irrigation_type);
    if (vd::existbc_reservoir) n += bytes(vd::reservoir_storage) + bytes(vd::reservoir_schedule_s);
    if (vd::existbc_reservoirspillway) n += 8 * count_type(spillway_type);
    if (vd::existbc_snowmelt) n += 8;
    if (vd::existbc_rainsnowmelt) n += bytes(vd::snowdepth);
    if (vd::existbc_fluxnodal) n += 2 * 4 * static_cast<std::int64_t>(bc_data::nbc);
    if (vd::existbc_fluxnodaloutlet && vd::fnoreservoir.allocated()) n += bytes(vd::fnoreservoir);
    if (vd::evapotranspiration) {
        n += bytes(vd::storint_et);
        if (interval_items()) n += bytes(vd::canopystate) + bytes(vd::canopyintervalsz);
    }
    if (vd::freezing_thawing) {
        n += bytes(vd::temperature_pm) + bytes(vd::nodal_ice_sat);
        if (dual_ice_item()) n += bytes(vd::nodal_ice_sat_dual);
    }
    return n;
}

std::int64_t bytes_after_hmc() {
    std::int64_t n = 0;
    if (trackwateragemod::trackwaterage) n += bytes(trackwateragemod::agenew);
    if (vd::domineplan) n += bytes(vd::mineplan.advancestate);
    if (vd::overland_flow) n += bytes(vd::maxwaterdeptholf);
    if (vd::channelsexist) n += bytes(vd::maxwaterdepthchan);
    if (balance_items())
        for (const rt::Array<double>* a : transportbalancestate()) n += bytes(*a);
    return n;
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
        input_error_stat(status, std::string("Error reading the value of ") + key +
                                     " in restart info file " + info_file);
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
            if (!seriesfilesmod::keepseriesfilesizeline(value))
                input_error(std::string("Error reading the value of ") + key_series + " in restart info file " +
                            info_file + ": \"" + rt::rtrim(value) + "\" is not a size in bytes and a file name.");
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

std::int64_t expectedrestartstatebytes() { return bytes_before_hmc() + bytes_after_hmc() + stamp_bytes; }

void writerestartstate(int& unit) {
    if (unit == 0) newfileunitmod::getunit(unit);
    write_state(unit, state_tmp);
    if (!rename_file(state_tmp, state_file)) fatalerror(std::string("Failed to write file: ") + state_file);
}

void readrestartstate(int index) {
    if (index < 2) return;

    // The file must hold exactly the items of this model and its switches: a file of another
    // model, another switch set or a write that stopped part-way is refused before it is used.
    std::int64_t expected = expectedrestartstatebytes();
    std::int64_t found = -1;
    {
        std::error_code ec;
        auto size = std::filesystem::file_size(state_file, ec);
        if (!ec) found = static_cast<std::int64_t>(size);
    }
    if (found < 0)
        input_error(std::string("Restart state file ") + state_file + " not found: expected " +
                    std::to_string(expected) + " bytes.");
    if (flow_solution_interpreter_mod::use_hmc && found >= bytes_before_hmc() + 8) {
        // The mixing-cell segment gives its own size: two 4-byte counts, then the matrix.
        std::FILE* f = std::fopen(state_file, "rb");
        std::int32_t rc[2] = {0, 0};
        if (f) {
            std::fseek(f, static_cast<long>(bytes_before_hmc()), SEEK_SET);
            if (std::fread(rc, sizeof(std::int32_t), 2, f) != 2) rc[0] = rc[1] = 0;
            std::fclose(f);
        }
        if (rc[0] >= 0 && rc[1] >= 0) expected += 8 + 8 * static_cast<std::int64_t>(rc[0]) * rc[1];
    }
    if (found != expected)
        input_error(std::string("Restart state file ") + state_file +
                    " does not match this model: expected " + std::to_string(expected) +
                    " bytes, found " + std::to_string(found) + " bytes.");

    // The state file must be the one written with the info file this run read.
    if (info_stamp_read) {
        Stamp st;
        bool got = false;
        if (std::FILE* f = std::fopen(state_file, "rb")) {
            got = std::fseek(f, static_cast<long>(found - stamp_bytes), SEEK_SET) == 0 &&
                  std::fread(&st.index, sizeof st.index, 1, f) == 1 &&
                  std::fread(&st.step, sizeof st.step, 1, f) == 1 && std::fread(&st.time, sizeof st.time, 1, f) == 1;
            std::fclose(f);
        }
        if (!got || !same_stamp(st, info_stamp))
            input_error(std::string("Restart files ") + info_file + " and " + state_file +
                        " were not written together: " + info_file + " has " + stamp_text(info_stamp) + ", " +
                        state_file + " has " + (got ? stamp_text(st) : std::string("no readable stamp")) + ".");
    }

    int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    opt.form = rt::Form::unformatted;
    opt.access = rt::Access::stream;
    checkfileopen(rt::open(unit, state_file, opt), state_file);
    readoutputlinebuff(unit);
    readhead(unit);
    readconc(unit);
    readflowbc(unit);
    readinterceptionstorage(unit);
    readnodalicesat(unit);
    readflowinterpreter(unit);
    readwaterage(unit);
    readmineadvance(unit);
    readmaxwaterdepth(unit);
    readtransportbalance(unit);
    rt::close(unit);
    newfileunitmod::freeunit(unit);
}

void writeoutputlinebuff(int unit) { put_value(unit, static_cast<std::int32_t>(vd::output_line.size())); }

void readoutputlinebuff(int unit) {
    std::int32_t length = 0;
    get_value(unit, length);
    if (length < 0) length = 0;
    // A buffer already long enough is kept; a shorter or missing one is made anew.
    if (vd::output_line.empty() || vd::output_line.size() < static_cast<std::size_t>(length))
        vd::output_line.assign(static_cast<std::size_t>(length), ' ');
}

void writehead(int unit) { put(unit, vd::hnew); }
void readhead(int unit) { get_old_new(unit, vd::hold, vd::hnew); }

void writeconc(int unit) {
    using namespace vr_data;
    if (!transport) return;
    put(unit, cnew);
    if (dual_porosity || isotope_fractionation) put(unit, cimnew);
    if (colloid_transport) {
        put(unit, csolid);
        if (dual_continuum) put(unit, csolid_dual);
    }
}

void readconc(int unit) {
    using namespace vr_data;
    if (!transport) return;
    get_old_new(unit, cold, cnew);
    if (dual_porosity || isotope_fractionation) get_old_new(unit, cimold, cimnew);
    if (colloid_transport) {
        get_old_new(unit, csolid_old, csolid);
        if (dual_continuum) get_old_new(unit, csolid_dual_old, csolid_dual);
    }
}

void writeflowbc(int unit) {
    using namespace vr_data;
    if (existbc_irrigation) {
        for (int i = 1; i <= bc_data::nbc; ++i) {
            if (bc_data::bc_type(i) != irrigation_type) continue;
            for (int p : irrigation_params) put_value(unit, bc_data::bc_parameters(p, i));
        }
    }
    if (existbc_reservoir) {
        put(unit, reservoir_storage);
        put(unit, reservoir_schedule_s);
    }
    if (existbc_reservoirspillway) {
        int k = 0;
        for (int i = 1; i <= bc_data::nbc; ++i)
            if (bc_data::bc_type(i) == spillway_type) put_value(unit, resspilldata(++k).storage_end);
    }
    if (existbc_snowmelt) put_value(unit, snow_depth);
    if (existbc_rainsnowmelt) put(unit, snowdepth);
    if (existbc_fluxnodal) {
        // The switching flags are stored as 4-byte integers, one per condition.
        for (int i = 1; i <= bc_data::nbc; ++i)
            put_value(unit, static_cast<std::int32_t>(bc_data::head_falling.size() ? bc_data::head_falling(i) : 0));
        for (int i = 1; i <= bc_data::nbc; ++i)
            put_value(unit, static_cast<std::int32_t>(bc_data::head_rising.size() ? bc_data::head_rising(i) : 0));
    }
    if (existbc_fluxnodaloutlet && fnoreservoir.allocated()) put(unit, fnoreservoir);
}

void readflowbc(int unit) {
    using namespace vr_data;
    if (existbc_irrigation) {
        for (int i = 1; i <= bc_data::nbc; ++i) {
            if (bc_data::bc_type(i) != irrigation_type) continue;
            for (int p : irrigation_params) get_value(unit, bc_data::bc_parameters(p, i));
        }
    }
    if (existbc_reservoir) {
        get_old_new(unit, reservoir_storage_old, reservoir_storage);
        get(unit, reservoir_schedule_s);
    }
    if (existbc_reservoirspillway) {
        int k = 0;
        for (int i = 1; i <= bc_data::nbc; ++i) {
            if (bc_data::bc_type(i) != spillway_type) continue;
            ResSpillData& r = resspilldata(++k);
            get_value(unit, r.storage_init);
            r.storage_end = r.storage_init;
        }
    }
    if (existbc_snowmelt) {
        get_value(unit, snow_depth_old);
        snow_depth = snow_depth_old;
    }
    if (existbc_rainsnowmelt) get_old_new(unit, snowdepth_old, snowdepth);
    if (existbc_fluxnodal) {
        std::vector<std::int32_t> flags(static_cast<std::size_t>(bc_data::nbc));
        auto read_flags = [&](rt::Array<std::uint8_t>& a) {
            if (!flags.empty())
                checkfileread(rt::stream_read(unit, flags.data(), 4 * flags.size()), rt::file_name(unit));
            if (!a.allocated() || a.size() != static_cast<std::int64_t>(flags.size())) a.allocate(1, bc_data::nbc);
            for (int i = 1; i <= bc_data::nbc; ++i) a(i) = flags[static_cast<std::size_t>(i - 1)] != 0;
        };
        read_flags(bc_data::head_falling);
        read_flags(bc_data::head_rising);
    }
    if (existbc_fluxnodaloutlet && fnoreservoir.allocated()) get(unit, fnoreservoir);
}

void writeinterceptionstorage(int unit) {
    using namespace vr_data;
    if (!evapotranspiration) return;
    put(unit, storint_et);
    if (interval_items()) {
        put(unit, canopystate);
        put(unit, canopyintervalsz);
    }
}

void readinterceptionstorage(int unit) {
    using namespace vr_data;
    if (!evapotranspiration) return;
    get_old_new(unit, old_storint_et, storint_et);
    if (interval_items()) {
        get_old_new(unit, canopystateold, canopystate);
        get_old_new(unit, canopyintervalszold, canopyintervalsz);
    }
}

void writenodalicesat(int unit) {
    using namespace vr_data;
    if (!freezing_thawing) return;
    put(unit, temperature_pm);
    put(unit, nodal_ice_sat);
    if (dual_ice_item()) put(unit, nodal_ice_sat_dual);
}

void readnodalicesat(int unit) {
    using namespace vr_data;
    if (!freezing_thawing) return;
    get(unit, temperature_pm);
    get_old_new(unit, nodal_ice_sat_old, nodal_ice_sat);
    if (dual_ice_item()) get_old_new(unit, nodal_ice_sat_dual_old, nodal_ice_sat_dual);
}

void writeflowinterpreter(int unit) { flow_solution_interpreter_mod::flowinterpreterwriterestart(unit); }
void readflowinterpreter(int unit) { flow_solution_interpreter_mod::flowinterpreterreadrestart(unit); }

void writewaterage(int unit) { trackwateragemod::trackwateragewriterestart(unit); }
void readwaterage(int unit) { trackwateragemod::trackwateragereadrestart(unit); }

void writemineadvance(int unit) {
    if (vd::domineplan) put(unit, vd::mineplan.advancestate);
}
void readmineadvance(int unit) {
    if (vd::domineplan) get(unit, vd::mineplan.advancestate);
}

void writemaxwaterdepth(int unit) {
    if (vd::overland_flow) put(unit, vd::maxwaterdeptholf);
    if (vd::channelsexist) put(unit, vd::maxwaterdepthchan);
}
void readmaxwaterdepth(int unit) {
    if (vd::overland_flow) get(unit, vd::maxwaterdeptholf);
    if (vd::channelsexist) get(unit, vd::maxwaterdepthchan);
}

void writetransportbalance(int unit) {
    if (!balance_items()) return;
    for (const rt::Array<double>* a : transportbalancestate()) put(unit, *a);
}
void readtransportbalance(int unit) {
    transportbalanceheld.clear();
    if (!balance_items()) return;
    for (const rt::Array<double>* a : transportbalancestate()) {
        transportbalanceheld.push_back(*a);
        get(unit, transportbalanceheld.back());
    }
}

}  // namespace restartmod

}  // namespace tnw
