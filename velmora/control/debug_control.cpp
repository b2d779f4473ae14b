// The run-time debug control file "debug.control", its template, and the debug dumps and node
// records that its switches and watch list enable.
#include "velmora/control/debug_control.h"

#include <algorithm>
#include <string>

#include "rt/clock.h"
#include "rt/format.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/error/warningmessagemod.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/et_detailed_output.h"
#include "velmora/bc/evapotranspiration.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/console.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/plotheader.h"
#include "velmora/setup/nodal_zones.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Lets a run be steered while it is going: the control file is read, its switches and numeric
// settings are stored straight into the vr_data globals, and when no such file exists a template
// showing the current settings is written. A read first copies the control file to a scratch file
// without comments and with includes expanded, then takes keyword lines from it one at a time,
// each handler consuming the value lines that belong to its keyword. The unit itmp, the vr_data
// status and the order of lines in the scratch file are therefore shared by the readers. The dump
// routines print matrix rows, timings and node records, using the watch list that the reading
// filled.
constexpr const char* kControl = "debug.control";
constexpr const char* kScratch = "scratch_debug";
constexpr int kOpenAttempts = 100;

// Writes the lines to the listing file and then to standard output.
void report(std::initializer_list<std::string> lines) {
    // The listing is skipped while ilst is not positive, but standard output gets the lines
    // regardless, so a message is not lost before the listing unit is set.
    for (const auto& l : lines)
        if (vd::ilst > 0) rt::write_line(vd::ilst, l);
    for (const auto& l : lines) rt::write_line(rt::stdout_unit, l);
}

// Does nothing while idbg is not positive, so callers print without testing the unit themselves.
void debug_line(const std::string& text) {
    if (vd::idbg > 0) rt::write_line(vd::idbg, text);
}

// Opens file on a pool unit, retrying at once up to the attempt limit with a "locked" line on
// standard output; false (the unit marked free, not closed) when every attempt failed.
bool open_retrying(int& unit, const char* file, rt::OpenStatus status, const char* locked) {
    newfileunitmod::getunit(unit);
    rt::OpenOptions opt;
    opt.status = status;
    // There is no pause between attempts, so all 100 can be used up quickly, and each failure
    // prints the locked text with its open status.
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        const int st = rt::open(unit, file, opt);
        if (st == 0) return true;
        rt::write_line(rt::stdout_unit, rt::list_text(std::string(locked), st));
    }
    newfileunitmod::fileunitused(unit) = false;
    return false;
}

// The next line of the scratch copy cut to the 60-character keyword field; false at its end.
bool read_field(std::string& field) {
    // Text beyond column 60 is dropped, so a remark placed there does not disturb keyword
    // matching. Trailing blanks go too, because keywords are compared for exact equality.
    std::string line;
    vd::status = rt::read_line(vd::itmp, line);
    if (vd::status != 0) return false;
    field = rt::rtrim(line.substr(0, std::min<std::size_t>(line.size(), 60)));
    return true;
}

// The value line of a keyword: read list-directed into value, reported under label.
template <class T>
void read_value(std::string_view label, T& value) {
    // The value line is consumed even when it turns out to be unreadable, which keeps the
    // following keyword in step.
    std::string line;
    vd::status = rt::read_line(vd::itmp, line);
    // Reading goes into a copy, so a bad or missing line leaves the caller's setting as it was.
    // The outcome stays in vd::status, which some callers test afterwards.
    T v = value;
    if (vd::status == 0) {
        // Tabs become blanks before the list-directed read, so values may be indented or separated
        // with tabs.
        for (char& c : line)
            if (c == '\t') c = ' ';
        vd::status = rt::read_list_text(line, v);
    }
    if (vd::status == 0) {
        value = v;
        debug_line(rt::list_text(std::string(label)));
        debug_line(rt::list_text(std::string("Set to "), value));
    } else {
        report({rt::list_text(std::string("Debug control - bad value:")), rt::list_text(std::string(label)),
                " "});
    }
}

// Formats of the mass-balance and time lines selected by a "format" keyword's value.
void set_time_formats(int code) {
    static const char* t2[] = {"(f6.2,3(f17.5),a)", "(f6.2,3(1pe17.10),a)", "(f6.2,3(1pg17.10),a)"};
    static const char* t3[] = {"(a,f17.5,a,i4,a,i4,a)", "(a,1pe17.10,a,i4,a,i4,a)",
                               "(a,1pg17.10,a,i4,a,i4,a)"};
    // Code 1 selects fixed notation, 2 exponent and 3 general. For any other code both formats
    // keep their previous setting.
    if (code < 1 || code > 3) return;
    vd::tfmt2 = t2[code - 1];
    vd::tfmt3 = t3[code - 1];
}

// Uses the same codes as the time formats: 1 fixed, 2 exponent, 3 general, and others change
// nothing. The formats differ in how many numeric columns they print, three in fmt3 and its
// indented sublist form, two in fmt2 and one in fmt1, with the last column starting at position 80
// in each so that the lines align.
void set_balance_formats(int code) {
    static const char* f3[] = {"(a,t30,f20.10,t55,f20.10,t80,f20.10,a20)",
                               "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)",
                               "(a,t30,1pg20.10e3,t55,1pg20.10e3,t80,1pg20.10e3,a20)"};
    static const char* f3s[] = {"(t6,a,t30,f20.10,t55,f20.10,t80,f20.10,a20)",
                                "(t6,a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)",
                                "(t6,a,t30,1pg20.10e3,t55,1pg20.10e3,t80,1pg20.10e3,a20)"};
    static const char* f2[] = {"(a,t55,f20.10,t80,f20.10,a20)", "(a,t55,1pe20.10e3,t80,1pe20.10e3,a20)",
                               "(a,t55,1pg20.10e3,t80,1pg20.10e3,a20)"};
    static const char* f1[] = {"(a,t80,f20.10,a20)", "(a,t80,1pe20.10e3,a20)", "(a,t80,1pg20.10e3,a20)"};
    if (code < 1 || code > 3) return;
    vd::fmt3 = f3[code - 1];
    vd::fmt3_sublist = f3s[code - 1];
    vd::fmt2 = f2[code - 1];
    // The boundary flux balance prints with this one: it follows fmt2.
    vd::fmt_out_only = f2[code - 1];
    vd::fmt1 = f1[code - 1];
}

// A keyword with a value line of the given kind stored in place, with the step-control criterion
// it switches on (or nullptr).
struct ParamKey {
    // Must be lower case and without trailing blanks, since the field is lowered and trimmed
    // before the comparison.
    const char* key;
    char kind;  // 'r' real, 'i' integer, 'l' logical
    // Address of the global to overwrite. Its real type has to agree with kind, because
    // apply_keyword casts it back on the strength of that letter alone: double for 'r', int for
    // 'i', bool for 'l'.
    void* var;
    const char* label;
    // Set to true when the keyword is met, so giving a target also activates the criterion that
    // uses it.
    bool* flag;
};

// Searches a table of keywords that are each followed by exactly one value line. The table is
// static and holds addresses of globals, so the returned pointer stays valid after the call. A
// setting with several value lines or side effects does not fit here and is handled by name in
// apply_keyword.
const ParamKey* find_param(const std::string& field) {
    using namespace vr_data;
    static const ParamKey keys[] = {
        {"flow solver convergence criteria", 'r', &restol, "Flow convergence criteria ", nullptr},
        {"flow solver relative convergence criteria", 'r', &resreltol, "Flow relative convergence criteria",
         nullptr},
        {"flow solver detail", 'i', &isolv_info, "Flow solver detail ", nullptr},
        {"flow maximum iterations", 'i', &maxfit, "Flow maximum iterations ", nullptr},
        {"transport solver convergence criteria", 'r', &restolc, "Transport convergence criteria ", nullptr},
        {"transport solver relative convergence criteria", 'r', &resreltolc,
         "Transport relative convergence criteria", nullptr},
        {"transport solver detail", 'i', &isolv_infoc, "Transport solver detail ", nullptr},
        {"transport solver maximum iterations", 'i', &maxtit, "Transport solver maximum iterations ",
         nullptr},
        {"newton maximum iterations", 'i', &maxnewt, "Newton maximum iterations ", nullptr},
        {"newton minimum iterations", 'i', &minnewt, "Newton minimum iterations ", nullptr},
        {"newton absolute convergence criteria", 'r', &delnewt, "Newton absolute convergence criteria ",
         nullptr},
        {"newton residual convergence criteria", 'r', &resnewt, "Newton residual convergence criteria ",
         nullptr},
        {"newton residual 2-norm convergence criteria", 'r', &nr_2norm_restol,
         "Newton residual 2-norm convergence criteria ", nullptr},
        {"compute underrelaxation factor", 'l', &comprelfac, "Compute underrelaxation factor ", nullptr},
        {"nodal flow check", 'l', &n_flow_check, "Nodal flow check ", nullptr},
        {"nodal flow check tolerance", 'r', &n_flow_check_tol, "Nodal flow check tolerance ", nullptr},
        {"newton maximum update for head", 'r', &nr_dhtol, " Newton maximum update for head", nullptr},
        {"newton maximum update for depth", 'r', &nr_ddtol, " Newton maximum update for depth", nullptr},
        {"newton absolute maximum residual", 'r', &nr_max_resnorm, "Newton absolute maximum residual",
         nullptr},
        {"ddf: picard maximum iterations", 'i', &maxitdens, "DDF: Picard maximum iterations ", nullptr},
        {"ddf: head convergence criteria", 'r', &toldens_head, "DDF: head convergence criteria ", nullptr},
        {"ddf: concentration convergence criteria", 'r', &toldens_conc,
         "DDF: concentration convergence criteria ", nullptr},
        {"ddf: underrelaxation factor", 'r', &paccel, "DDF: underrelaxation factor ", nullptr},
        {"maximum timestep", 'r', &deltamax, "Maximum timestep ", nullptr},
        {"force timestep", 'r', &delta, "Forced timestep ", nullptr},
        {"head change target", 'r', &dh_allowed, "Head change target ", &control_head},
        {"saturation change target", 'r', &ds_allowed, "Saturation change target ", &control_sat},
        {"water depth change target", 'r', &dd_allowed, "Water depth change target ", &control_depth},
        {"newton target", 'i', &nnri_allowed, "Newton target ", &control_nr},
        {"ddf: picard target", 'i', &npicard_allowed, "DDF: Picard target ", &control_npicard},
        {"mass change target", 'r', &dm_change_allowed, "Mass change change target ", &control_mass_change},
        {"mass error target", 'r', &dm_error_allowed, "Mass errore target ", &control_mass_error},
        {"minimum timestep multiplier", 'r', &dtfac_min, "Minimum timestep multiplier", nullptr},
        {"maximum timestep multiplier", 'r', &dtfac_max, "Maximum timestep multiplier ", nullptr},
    };
    for (const auto& k : keys)
        if (field == k.key) return &k;
    return nullptr;
}

// Finds the flag of a keyword that stands alone, without a value line. A null result means the
// field must be looked up elsewhere, not that it is wrong.
bool* find_switch(const std::string& field) {
    using namespace vr_data;
    struct SwitchKey {
        const char* key;
        bool* flag;
    };
    static const SwitchKey keys[] = {
        {"pause timestep", &debug_pause_timestep},
        {"pause flow convergence loop", &debug_pause_flow_convergence_loop},
        {"pause newton loop", &debug_pause_newton_loop},
        {"write output files", &debug_do_output},
        {"write flow matrices", &debug_flow},
        {"write overland flow", &debug_olf},
        {"write evapotranspiration", &debug_et},
        {"write delval node info", &debug_delval_node},
        {"write seepage face output to .lst file", &debug_seepage_lst},
        {"write resval node info", &debug_resval_node},
        {"time progress", &debug_time_progress},
        {"write transport matrices", &debug_transport},
    };
    for (const auto& k : keys)
        if (field == k.key) return k.flag;
    return nullptr;
}

// Applies one keyword field of the scratch copy; false for "debug off", which ends the reading.
bool apply_keyword(const std::string& field) {
    using namespace vr_data;
    // Ends the reading at this point: settings from lines above it stay applied, and lines below
    // it are not looked at.
    if (field == "debug off") return false;
    if (bool* sw = find_switch(field)) {
        *sw = true;
        return true;
    }
    if (const ParamKey* p = find_param(field)) {
        // The criterion is switched on before its value is read, so an unreadable value line
        // leaves it active with the previous target.
        if (p->flag) *p->flag = true;
        switch (p->kind) {
            case 'r':
                read_val(p->label, *static_cast<double*>(p->var));
                break;
            case 'i':
                read_nval(p->label, *static_cast<int*>(p->var));
                break;
            default:
                read_lval(p->label, *static_cast<bool*>(p->var));
                break;
        }
        return true;
    }
    if (field == "pause at time") {
        debug_pause_at_time = true;
        read_val("Debug pause at time ", debug_pause_at_time_value);
    } else if (field == "watch node list") {
        watch_nodes();
    } else if (field == "write et detail information") {
        et_detailed_massbalance_debug();
    } else if (field == "write krw file") {
        debug_do_krw = true;
        std::string line;
        // The file name stands on the next line and is read directly, not through the keyword
        // loop, so it keeps its upper and lower case. It is cut to 80 characters.
        status = rt::read_line(itmp, line);
        if (status == 0)
            debug_krw_output_file = rt::rtrim(line.substr(0, std::min<std::size_t>(line.size(), 80)));
        else
            report({rt::list_text(std::string("Debug control - bad value:")),
                    rt::list_text(std::string("Debug krw output file")), " "});
    } else if (field == "time format") {
        warningmessagemod::deprecationwarn(rt::padded(field, 60));
        read_nval("Time output format ", time_format);
        set_time_formats(time_format);
    } else if (field == "mass balance format") {
        warningmessagemod::deprecationwarn(rt::padded(field, 60));
        read_nval("Mass balance output format ", mass_balance_format);
        set_balance_formats(mass_balance_format);
    } else if (field == "newton maximum residual increase") {
        // This keyword takes two value lines, first the logical check and then the factor, in the
        // same order as the template writes them.
        read_lval("Newton maximum residual check ", nr_resnorm_check);
        read_val(" Newton maximum residual increase", nr_resnorm_fac);
    } else if (field == "concentration change target") {
        control_conc = true;
        // One value serves all species: it is read into the first entry and copied to the others
        // up to nspeciesmob or the array size, whichever is smaller. With nspeciesmob 3 and an
        // array of 5, entries 2 and 3 receive the copy.
        if (dc_allowed.allocated() && dc_allowed.size() >= 1) {
            read_val("Concentration change target ", dc_allowed(1));
            for (int s = 2; s <= std::min<int>(nspeciesmob, static_cast<int>(dc_allowed.size())); ++s)
                dc_allowed(s) = dc_allowed(1);
        } else {
            // With no array to fill, the value line still has to be consumed, otherwise the main
            // loop would take the number for a keyword.
            double unused = 0.0;
            read_val("Concentration change target ", unused);
        }
    } else if (field == "water age mixing ratio threshold") {
        // The setting is reached only through a getter and a setter, so it is read into a local
        // that starts at the current value and is stored only if the read succeeded. The status
        // tested here is the one read_val left behind.
        double v = trackwateragemod::getwateragethreshold();
        read_val("Water age maximum mixing ratio", v);
        if (status == 0) trackwateragemod::setwateragethreshold(v);
    } else if (field == "water age mixing ratio coefficient") {
        double v = trackwateragemod::getwateragecoeff();
        read_val("Water age mixing ratio coefficient", v);
        if (status == 0) trackwateragemod::setwateragecoeff(v);
    } else {
        // Only this one line is skipped. If a misspelt keyword had a value line, that line is
        // taken as the next keyword and reported in the same way.
        report({rt::list_text(std::string("Debug control - Unrecognized line")), rt::padded(field, 60), " "});
    }
    return true;
}

// Explains in the debug file why an overland flow dump stays empty. It returns quietly at the
// first watched node that has an overland partner; an empty watch list leads to the message as
// well.
void olf_watch_check() {
    using namespace vr_data;
    if (!debug_olf) return;
    for (int i = 1; i <= nwatch; ++i) {
        const int n = watch(i);
        if (link_pm2olf.allocated() && n >= 1 && n <= link_pm2olf.size() && link_pm2olf(n) != 0) return;
    }
    debug_line(rt::list_text(std::string("@@@@@@@@@@@@@@@@@@ debug_print: Overland flow ")));
    debug_line(rt::list_text(std::string("None of the watch nodes are connected to overland flow nodes")));
}

// Strips blanks only, so a leading tab stays in place. A line made up of blanks comes back empty.
std::string drop_leading_blanks(const std::string& s) {
    const auto p = s.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : s.substr(p);
}

}  // namespace

// The three typed readers expose the shared template outside this unit. They read from itmp, which
// must be open and positioned on the value line.
void read_val(std::string_view label, double& value) {
    read_value(label, value);
}
void read_nval(std::string_view label, int& value) {
    read_value(label, value);
}
void read_lval(std::string_view label, bool& value) {
    read_value(label, value);
}

// Reads node numbers from itmp, one per line, up to a line starting with "end" or the end of the
// file. It must be called right after the "watch node list" keyword was read, as it continues from
// that position.
void watch_nodes() {
    using namespace vr_data;
    // The list is allocated once at its full size and reused by later readings; a shorter array is
    // replaced.
    if (!watch.allocated() || watch.size() < max_watch) {
        watch.deallocate();
        check_alloc(watch.allocate(max_watch), "watch node list");
        watch.fill(0);
    }
    // A new list replaces the earlier one instead of adding to it.
    nwatch = 0;
    std::string field;
    while (read_field(field)) {
        lcase(field);
        // Only the first three letters count, so "end   ! watch node list" from the template
        // closes the list too.
        if (field.compare(0, 3, "end") == 0) break;
        std::string text = field;
        for (char& c : text)
            if (c == '\t') c = ' ';
        int n = 0;
        const int st = rt::read_list_text(text, n);
        // A node outside the porous medium would index past the node arrays.
        if (st != 0 || n < 1 || n > nn) {
            report({"   DEBUG CONTROL: NODE WATCH LIST", "   Bad value: " + rt::padded(field, 60)});
            continue;
        }
        if (nwatch >= max_watch) {
            report({"   NWATCH > 100", "   EXIT NODE WATCH LIST"});
            // Reading goes on after the list is full, so that the surplus numbers up to "end" are
            // used up here and do not reach the keyword loop.
            continue;
        }
        // Entries are filled from index 1 without gaps, so 1 to nwatch hold checked porous medium
        // nodes in file order. A node given twice is stored twice.
        watch(++nwatch) = n;
        debug_line(rt::list_text(std::string("Watch node: "), n, x(n), y(n), z(n)));
    }
}

// Copies in_unit to out_unit without blank lines and lines starting with "!", replaces each
// include line by the contents of the named file, and rewinds the copy for reading. Lines are cut
// to 300 characters before their leading blanks are removed. Both units must already be open.
void strip_comments(int in_unit, int out_unit) {
    std::string line;
    while (rt::read_line(in_unit, line) == 0) {
        if (line.size() > 300) line.resize(300);
        line = drop_leading_blanks(line);
        if (line.empty() || line[0] == '!') continue;
        // The word is matched in lower case, since lines are lowered only later when they are read
        // back. The file name starts at the ninth character, after one separator: "include a.txt"
        // gives "a.txt".
        if (line.compare(0, 7, "include") == 0) {
            const std::string name = rt::rtrim(line.size() > 8 ? line.substr(8) : std::string());
            if (name.empty() || !rt::file_exists(name))
                input_error("File not found: " + (line.size() > 7 ? line.substr(7) : std::string()));
            const int unit = newfileunitmod::getunit();
            rt::OpenOptions opt;
            opt.status = rt::OpenStatus::old;
            opt.action = rt::Action::read;
            checkfileopen(rt::open(unit, name, opt), name);
            std::string inc;
            // Included lines are filtered like the main ones but not examined for further
            // includes, so an include line inside such a file is copied as ordinary text.
            while (rt::read_line(unit, inc) == 0) {
                if (inc.size() > 300) inc.resize(300);
                inc = drop_leading_blanks(inc);
                if (inc.empty() || inc[0] == '!') continue;
                rt::write_line(out_unit, rt::padded(inc, 300));
            }
            newfileunitmod::freeunit(unit);
            continue;
        }
        rt::write_line(out_unit, rt::rtrim(line));
    }
    rt::rewind(out_unit);
}

// Applies the control file if it exists, otherwise writes the template and leaves the settings
// alone. When a file cannot be opened within the attempt limit, it returns early with all switches
// and values as they were before the call.
void read_debug_control() {
    using namespace vr_data;
    if (rt::file_exists(kControl)) {
        if (!open_retrying(itmp, kScratch, rt::OpenStatus::replace, "scratch_debug file locked!!")) return;
        if (!open_retrying(itmp2, kControl, rt::OpenStatus::unknown, "debug.control file locked!!")) {
            // The scratch file is already open at this point, so its unit has to be given back
            // before leaving.
            newfileunitmod::freeunit(itmp);
            return;
        }
        strip_comments(itmp2, itmp);
        newfileunitmod::freeunit(itmp2);
        // The scratch copy is released after writing and opened again for reading. The second open
        // must not use the replace status, which would discard the lines just written.
        newfileunitmod::freeunit(itmp);
        if (!open_retrying(itmp, kScratch, rt::OpenStatus::unknown, "scratch_debug file locked!!")) return;

        // These switches start from off at each reading, so removing a keyword from the file turns
        // its dump off again. Numeric settings are not reset and keep the last value given.
        debug_transport = debug_do_output = debug_pause_timestep = debug_pause_at_time = false;
        debug_pause_flow_convergence_loop = debug_pause_newton_loop = debug_flow = debug_olf = false;
        debug_et = debug_delval_node = debug_seepage_lst = debug_resval_node = debug_do_krw = false;

        std::string field;
        while (read_field(field)) {
            // Lowering the field makes keywords independent of case, while value lines read by the
            // handlers are left as typed.
            lcase(field);
            if (!apply_keyword(field)) break;
        }
        newfileunitmod::freeunit(itmp);
    } else {
        newfileunitmod::getunit(itmp);
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::unknown;
        checkfileopen(rt::open(itmp, kControl, opt), kControl);
        write_debug_control_template(itmp);
        newfileunitmod::freeunit(itmp);
    }
    olf_watch_check();
}

// Writes the keywords that suit the current run, each with its present value beneath it.
// Everything except the first line is commented out, so a user activates an entry by removing the
// "!" from the keyword and from its value lines. Keywords and the order of their value lines must
// agree with what apply_keyword and its tables accept.
void write_debug_control_template(int u) {
    using namespace vr_data;
    auto line = [u](const std::string& s) { rt::write_line(u, s); };
    auto section = [&](const std::string& title) { line("! " + std::string(50, '-') + " " + title); };
    auto key = [&](const std::string& k) { line("! " + rt::padded(k, 60)); };
    auto key_trimmed = [&](const std::string& k) { line("! " + k); };
    auto g20 = [&](double v) { line("!      " + rt::fmt("(g20.10)", v)); };
    auto e14 = [&](double v) { line("!      " + rt::fmt("(e14.5)", v)); };
    auto f14 = [&](double v) { line("!      " + rt::fmt("(f14.5)", v)); };
    auto i10 = [&](int v) { line("!      " + rt::fmt("(i10)", v)); };
    auto l10 = [&](bool v) { line("!      " + rt::fmt("(l10)", v)); };
    auto es23 = [&](double v) { line("!      " + rt::fmt("(es23.15e3)", v)); };

    // With this as the first active line, an unedited template ends the reading at once. Entries
    // activated below it take effect only when this line is removed or moved beneath them.
    line(rt::padded("debug off", 60));
    section("Pause execution");
    key("pause timestep");
    key("pause at time");
    // The next target time is shown only if the index lies inside the array; without targets, or
    // past the last one, 0.0 is written as a placeholder.
    const bool has_target =
        target_time.allocated() && ntloop_target >= 1 && ntloop_target <= target_time.size();
    g20(has_target ? target_time(ntloop_target) : 0.0);
    key("pause flow convergence loop");
    if (!saturated) key("pause newton loop");
    section("Produce snapshot ");
    key("write output files");
    section("Produce watch node output ");
    key("watch node list");
    // The tabs survive strip_comments, which removes only blanks, and watch_nodes turns them into
    // blanks before reading the number.
    line("!\t\t1 ");
    line("! end   ! watch node list");
    key("write flow matrices");
    if (existbc_seepage || existbc_seepagenode) key("write seepage face output to .lst file");
    if (!saturated) {
        key("write krw file");
        line("!      debug_krw_data.lst");
        key("write overland flow");
        key("write evapotranspiration");
        key("write delval node info");
        key("write resval node info");
    }
    if (transport) key("write transport matrices");
    key("time progress");
    key("write et detail information");
    section("Flow solver");
    key("flow solver convergence criteria");
    e14(restol);
    key("flow solver relative convergence criteria");
    e14(resreltol);
    key("flow maximum iterations");
    i10(maxfit);
    key("flow solver detail");
    i10(isolv_info);
    if (transport) {
        section("Transport solver");
        key("transport solver convergence criteria");
        e14(restolc);
        key("transport solver relative convergence criteria");
        e14(resreltolc);
        key("transport solver maximum iterations");
        i10(maxtit);
        key("transport solver detail");
        i10(isolv_infoc);
    }
    if (!saturated) {
        section("Newton iteration");
        key("newton maximum iterations");
        i10(maxnewt);
        key("newton minimum iterations");
        i10(minnewt);
        key("newton absolute convergence criteria");
        e14(delnewt);
        key("newton residual convergence criteria");
        e14(resnewt);
        key("newton residual 2-norm convergence criteria");
        e14(nr_2norm_restol);
        key("compute underrelaxation factor");
        l10(comprelfac);
        key("nodal flow check");
        l10(n_flow_check);
        key("nodal flow check tolerance");
        e14(n_flow_check_tol);
        key("newton maximum update for head");
        e14(nr_dhtol);
        key("newton maximum update for depth");
        e14(nr_ddtol);
        key("newton maximum residual increase");
        // Logical first, factor second, matching the two reads that this keyword triggers.
        l10(nr_resnorm_check);
        e14(nr_resnorm_fac);
        key_trimmed("newton absolute maximum residual");
        e14(nr_max_resnorm);
    }
    if (density) {
        line("!" + std::string(42, '-') + "DDF: Picard iteration");
        key("ddf: picard maximum iterations");
        i10(maxitdens);
        key("ddf: head convergence criteria");
        e14(toldens_head);
        key("ddf: concentration convergence criteria");
        e14(toldens_conc);
        key("ddf: underrelaxation factor");
        e14(paccel);
        key("ddf: picard target");
        i10(npicard_allowed);
    }
    section("General timestep");
    key("maximum timestep");
    e14(deltamax);
    key("force timestep");
    f14(delta);
    // The targets are offered only with tcontrol on, and flow targets additionally only for a run
    // that is not steady state.
    if (tcontrol) {
        section("Adaptive timestep targets");
        if (!steady_state) {
            key("head change target");
            f14(dh_allowed);
            if (!saturated) {
                key("saturation change target");
                f14(ds_allowed);
                key("water depth change target");
                f14(dd_allowed);
                key("newton target");
                i10(nnri_allowed);
            }
        }
        if (transport) {
            key("concentration change target");
            // The first entry stands for all species, because the keyword copies its value to the
            // rest.
            f14(dc_allowed.allocated() && dc_allowed.size() >= 1 ? dc_allowed(1) : 0.0);
            key("mass change target");
            e14(dm_change_allowed);
            key("mass error target");
            f14(dm_error_allowed);
        }
        key("minimum timestep multiplier");
        f14(dtfac_min);
        key("maximum timestep multiplier");
        f14(dtfac_max);
    }
    if (trackwateragemod::trackwaterage) {
        key_trimmed("water age mixing ratio threshold");
        // Fifteen decimals are written so that the value can be read back with almost no rounding.
        es23(trackwateragemod::getwateragethreshold());
        key_trimmed("water age mixing ratio coefficient");
        es23(trackwateragemod::getwateragecoeff());
    }
}

// ---- debug printing ----

namespace {

void dbg_list(const std::string& s) {
    debug_line(rt::list_text(s));
}

template <class T>
void dbg_pair(const char* label, const T& v) {
    debug_line(rt::list_text(std::string(label), v));
}

// Prints one unknown with its matrix row. The row is stored in compressed form: entries ia(k) to
// ia(k+1)-1 of r belong to it, and ja gives their columns. With ia(k) = 10 and ia(k+1) = 14,
// entries 10 to 13 are listed.
void node_block(const char* heading, int k, bool update_line, bool concentration) {
    using namespace vr_data;
    dbg_pair(heading, k);
    dbg_pair("iadpiv(i): ", iadpiv(k));
    if (concentration)
        dbg_pair("cnew(i): ", cnew(k));
    else
        dbg_pair("hnew(i): ", hnew(k));
    if (update_line) dbg_pair("delu(i): ", delu(k));
    dbg_pair("gb(i): ", gb(k));
    dbg_list(" j      ja(j)        r(j)");
    for (int j = ia(k); j <= ia(k + 1) - 1; ++j) debug_line(rt::list_text(j, ja(j), r(j)));
}

// Sums the entries of each matrix row and counts the rows whose sum is below zero; a sum of
// exactly zero is not counted. With 5 such rows among 200 unknowns the line reports 2.5 percent.
void sign_count_line() {
    using namespace vr_data;
    int count = 0;
    for (int i = 1; i <= nunk; ++i) {
        double s = 0.0;
        for (int j = ia(i); j <= ia(i + 1) - 1; ++j) s += r(j);
        if (s < 0.0) ++count;
    }
    // An empty system gives 0 percent instead of a division by zero.
    const float pct = nunk > 0 ? static_cast<float>(count) / static_cast<float>(nunk) * 100.0f : 0.0f;
    debug_line(rt::list_text(count, std::string(" of "), nunk, std::string(" nodes ("), pct,
                             std::string("%) non-positive definite")));
}

// The blocks of every watched node: porous medium, its dual partner, and with olf its overland
// partner.
void watch_blocks(bool update_line, bool with_olf, bool concentration) {
    using namespace vr_data;
    // Without watched nodes nothing is printed, not even the closing dashes.
    if (nwatch < 1) return;
    for (int i = 1; i <= nwatch; ++i) {
        const int n = watch(i);
        node_block("Porous media node: ", n, update_line, concentration);
        // The count is tested before the link array is read, so the array is not touched in a run
        // without dual nodes. A link of 0 means the node has no partner.
        if (nndual > 0 && link_pm2d(n) != 0)
            node_block("Dual node: ", link_pm2d(n), update_line, concentration);
        if (with_olf && nnolf > 0 && link_pm2olf(n) != 0)
            node_block("Surface flow node: ", link_pm2olf(n), update_line, concentration);
    }
    dbg_list(std::string(20, '-'));
}

}  // namespace

// Prints the dump chosen by code if the caller's switch, passed as flag, is on. The first
// selection sets the title and returns on an unknown code before anything is written; the second
// prints the body after the common heading. A new code therefore needs an entry in both.
void debug_print(bool flag, int code) {
    using namespace vr_data;
    if (!flag) return;
    std::string title;
    switch (code) {
        case 1:
            title = "CPU time";
            break;
        case 2:
            title = saturated ? "Saturated flow matrices (BEFORE SOLVER)"
                              : "Unsaturated flow matrices (BEFORE SOLVER)";
            break;
        case 3:
            title = saturated ? "Saturated flow matrices (AFTER SOLVER)"
                              : "Unsaturated flow matrices (AFTER SOLVER)";
            break;
        case 6:
            title = "Non-positive definite Jacobian check";
            break;
        case 7:
            title = "Transport matrices";
            break;
        default:
            return;
    }
    debug_line("  ");
    debug_line(rt::list_text(std::string("r@@@@@@@@@@@@@@@@@@ debug_print: "), rt::padded(title, 80)));
    dbg_pair("Simulation time: ", sim_time);
    if (density) dbg_pair("Picard iteration #: ", pcrd_iter);
    switch (code) {
        case 1:
            // A unit of 0 means the progress file has not been set up yet. It is opened at the
            // first use and stays open for the following lines.
            if (idbgtp == 0) progress_file_setup();
            time_end = rt::cpu_time();
            // CPU time counted from time_begin, not the time since the previous line.
            total_cpu_time = time_end - time_begin;
            rt::write_line(idbgtp, rt::list_text(sim_time, total_cpu_time));
            break;
        case 2:
        case 3:
            if (code == 2 && !saturated) dbg_pair(" Newton Raphson iteration #:", nnri);
            // The update delu and the overland partners are shown only for unsaturated flow; the
            // false selects heads instead of concentrations.
            watch_blocks(!saturated, !saturated, false);
            break;
        case 6:
            sign_count_line();
            break;
        case 7:
            sign_count_line();
            // Transport rows show concentrations, leave out the update line and include overland
            // partners whether or not the flow is saturated.
            watch_blocks(false, true, true);
            break;
        default:
            break;
    }
}

// Opens progress.dat and leaves it open on idbgtp. An existing file is continued at its end, so
// results of earlier runs are kept; a new one first gets the variable header, which must appear
// only once.
void progress_file_setup() {
    using namespace vr_data;
    const rt::DateTime now = rt::date_and_time();
    const std::string file = "progress.dat";
    newfileunitmod::getunit(idbgtp);
    rt::OpenOptions opt;
    if (rt::file_exists(file)) {
        opt.status = rt::OpenStatus::old;
        opt.position = rt::Position::append;
        checkfileopen(rt::open(idbgtp, file, opt), file);
    } else {
        opt.status = rt::OpenStatus::unknown;
        checkfileopen(rt::open(idbgtp, file, opt), file);
        plotmod::plotaddvar("Simulation time", "T");
        plotmod::plotaddvarprivate("CPU time", "s");
        plotmod::plotwritevars(idbgtp);
    }
    // Each setup starts a zone of its own, titled with date and time, which keeps the curves of
    // appended runs apart.
    rt::write_line(idbgtp, "ZONE T=\"" + rt::date_text(now) + " " + rt::time_text(now) + "\"");
}

// Writes a detailed record of one unknown to the listing. Coordinates and elevation come from the
// porous medium node p, while head, update, right-hand side and matrix row belong to the unknown
// itself. For a porous medium node the two are the same.
void output_debug_node(int node, std::string_view label) {
    using namespace vr_data;
    auto lst = [](const std::string& s) {
        if (ilst > 0) rt::write_line(ilst, s);
    };
    int p = node;
    if (nndual > 0 && node >= dual_s && node <= dual_e) {
        // Dual nodes are looked up by their position after the porous medium nodes: with nn =
        // 1000, node 1005 uses entry 5 of the link array.
        p = link_d2pm(node - nn);
    } else if (nnolf > 0 && node >= olf_s && node <= olf_e) {
        lst(rt::list_text(std::string("No info for overland node yet")));
        return;
    } else if (node > nn) {
        // Fracture, channel, well, tile and wall unknowns have no coordinates or zones here.
        lst(rt::list_text(std::string("No info for this node type yet")));
        return;
    }
    updatenodalzonenumbers();
    lst(rt::list_text(std::string(label), std::string(": Detailed info @ PM node "), node));
    std::string titles;
    for (const char* t : {"x", "y", "z", "P", "H", "DEL_H"})
        titles += std::string(6, ' ') + t + std::string(6, ' ');
    lst(titles);
    // The head in column H is elevation plus hnew, which is printed as P: elevation 100 and hnew
    // -2 give 98.
    lst(rt::fmt("(6g13.5)", x(p), y(p), elev(p), hnew(node), elev(p) + hnew(node), delu(node)));
    lst("i,iadpiv(i),hnew(i),delu(i),gb(i),(r(j),j=ia(i),ia(i+1)-1)");
    static const rt::Format row("(1x,i0,3x,i0,1x,3e18.9e3,4x,25e18.9e3)");
    std::string values =
        rt::fmt("(1x,i0,3x,i0,1x,3e18.9e3,4x)", node, iadpiv(node), hnew(node), delu(node), gb(node));
    // Rows longer than 25 entries continue on further lines of 25.
    int count = 0;
    // A row of 60 entries is written as lines of 25, 25 and 10. The test on count keeps the first
    // line from being broken off before it holds any entry, and the last, possibly shorter, line
    // is written after the loop.
    for (int j = ia(node); j <= ia(node + 1) - 1; ++j) {
        if (count > 0 && count % 25 == 0) {
            lst(values);
            values.clear();
        }
        values += rt::fmt("(e18.9e3)", r(j));
        ++count;
    }
    (void)row;
    lst(values);
    lst("Zone      S              Krw");
    for (int c = 1; c <= 2; ++c) {
        const int zone = iprop_nd(node, c);
        // The first zone is printed in every case; a 0 in the second place means that the node has
        // no second zone.
        if (c == 2 && zone == 0) break;
        // Saturation follows from the pressure head with the curves of the zone, and the relative
        // permeability then from that saturation, so a node on two zones can show two different
        // pairs for the same head.
        const double s = sw_from_pw(zone, hnew(node));
        lst(rt::fmt("(i2,2e18.9e3)", zone, s, kr_from_sw(zone, s)));
    }
    lst(rt::list_text(std::string(" ------------------- ")));
}

}  // namespace tnw
