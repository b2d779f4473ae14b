// Coordination of one model of a multi-model run with an outside master through signal and data
// files in the working directory; every value read is checked before it is used.
#include "velmora/control/multimodel.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "rt/clock.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

using Reader = std::function<void(int unit, const std::string& name)>;
using Writer = std::function<void(int unit)>;

bool exists(const std::string& name) {
    return rt::file_exists(name);
}

// Reads one value of a master data file; a value that is missing or of the wrong kind is an input
// error naming the file.
template <class T>
void read_item(int unit, const std::string& name, T& value) {
    // The status tells a missing or malformed item apart from a good one; repeated calls on the
    // same unit take the items in the order the file holds them.
    const int st = rt::read_list(unit, value);
    if (st != 0) input_error_stat(st, "Error reading multi-model file " + name);
}

// Steps 1 (a) to (e): the master's data file, when there is one, read and deleted.
void read_master_file(const std::string& name, const Reader& reader) {
    // Both a file still connected to a unit and a failed open use up an attempt and one wait. With
    // a limit of 3 there are three tries with three waits, and the fourth pass ends the run.
    for (int attempt = 0;; ++attempt) {
        if (attempt >= multimodel_retry_limit) fatalerror("Failed to open multi-model file " + name);
        // The data file is optional: when it is absent the reader is not run, the values it would
        // set keep their present contents, and the exchange still goes on to its report.
        if (!exists(name)) return;
        if (rt::unit_of_file(name) != 0) {
            multimodel_wait();
            continue;
        }
        newfileunitmod::getunit(vd::mmunit);
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::old;
        opt.action = rt::Action::read;
        const int st = rt::open(vd::mmunit, name, opt);
        if (st != 0) {
            // Nothing is connected after a failed open, so only the pool's mark is cleared by
            // hand; the next attempt takes a unit afresh.
            newfileunitmod::fileunitused(vd::mmunit) = false;
            check_file_error(st, name, 1);
            multimodel_wait();
            continue;
        }
        reader(vd::mmunit, name);
        break;
    }
    // The false argument closes the file with deletion, which shows the master that its data has
    // been taken. The limit is tested before the wait here: with a limit of 3 there are three
    // closes and two waits.
    for (int attempt = 0;; ++attempt) {
        const int st = rt::close(vd::mmunit, false);
        if (st == 0) break;
        check_file_error(st, name, 2);
        if (attempt + 1 >= multimodel_retry_limit) fatalerror("Failed to close multi-model file " + name);
        multimodel_wait();
    }
    newfileunitmod::fileunitused(vd::mmunit) = false;
    // Zero stands for no exchange file being held.
    vd::mmunit = 0;
}

// Step 4: the slave's data file, once the master has taken the previous one. The values go to a
// file of another name first, so that the master never sees the file half-written.
void write_slave_file(const std::string& name, const Writer& writer) {
    while (exists(name)) multimodel_wait();
    // For "info_slave" the values are collected in "info_slave.part", in the same directory, so
    // that the final step is a plain rename.
    const std::string part = name + ".part";
    for (int attempt = 0;; ++attempt) {
        if (attempt >= multimodel_retry_limit) fatalerror("Failed to open multi-model file " + name);
        newfileunitmod::getunit(vd::mmunit);
        rt::OpenOptions opt;
        // A part file left behind by an interrupted run is overwritten.
        opt.status = rt::OpenStatus::replace;
        const int st = rt::open(vd::mmunit, part, opt);
        if (st == 0) break;
        newfileunitmod::fileunitused(vd::mmunit) = false;
        check_file_error(st, name, 1);
        multimodel_wait();
    }
    writer(vd::mmunit);
    for (int attempt = 0;; ++attempt) {
        // Closed without the deletion flag, unlike the master's file: this one has to survive for
        // the rename.
        const int st = rt::close(vd::mmunit);
        if (st == 0) break;
        check_file_error(st, name, 2);
        if (attempt + 1 >= multimodel_retry_limit) fatalerror("Failed to close multi-model file " + name);
        multimodel_wait();
    }
    newfileunitmod::fileunitused(vd::mmunit) = false;
    vd::mmunit = 0;
    std::error_code ec;
    // The file must be closed before it is renamed, so that all its values are in it when it
    // appears under the name the master looks for. The error-code form does not throw, so a
    // failure ends in the message below.
    std::filesystem::rename(part, name, ec);
    if (ec) fatalerror("Failed to write multi-model file " + name);
}

// One request of the master and the answer to it. The signal files ask and report carry no values,
// only their existence counts. When master is set, read must be callable, and when slave is set,
// write must be; work may be empty.
struct Exchange {
    const char* ask;
    const char* master;  // nullptr: no master data file
    Reader read;
    std::function<void()> work;
    const char* slave;  // nullptr: no slave data file
    Writer write;
    const char* report;
};

// The order is the protocol. The master's values are taken before its request is removed, the work
// sees those values, and the report comes last, so that a master that waits for it finds the
// slave's data file already complete.
void handle(const Exchange& x) {
    if (x.master) read_master_file(x.master, x.read);
    rem_sig_master(x.ask);
    if (x.work) x.work();
    if (x.slave) write_slave_file(x.slave, x.write);
    gen_sig_slave(x.report);
}

// The go signal: "multimodel_running" read and deleted when present, "multimodel_go" deleted.
bool handle_go() {
    if (!exists("multimodel_go")) return false;
    // The number in the file is only checked to be a readable integer and then dropped; the call
    // serves to consume the file before the go signal itself is removed.
    read_master_file("multimodel_running", [](int u, const std::string& n) {
        int ignored = 0;
        read_item(u, n, ignored);
    });
    rem_sig_master("multimodel_go");
    return true;
}

// One poll without waiting: go is set on every call, and a go signal takes precedence over
// requests. Otherwise at most one request is answered, the first in table order whose file exists;
// others stay on disk for a later call. With no file present it returns at once with go false, so
// the caller has to repeat the call.
void run_reader(bool& go, std::initializer_list<Exchange> exchanges) {
    go = handle_go();
    if (go) return;
    for (const auto& x : exchanges)
        if (exists(x.ask)) {
            handle(x);
            return;
        }
}

// For requests whose data file carries nothing the slave uses: the file still has to hold a
// readable integer, and reading it leads to its deletion.
void read_ignored(int u, const std::string& n) {
    int ignored = 0;
    read_item(u, n, ignored);
}

// The value is copied when the exchange table is built, before the master's file is read. That
// suits constants; a value the exchange itself may change, such as delta, needs a writer that
// looks it up when it runs.
template <class T>
Writer write_value(const T& v) {
    return [v](int u) { rt::write_list(u, v); };
}

// The node numbers of a node-set file: the count on its first line, then one number per line. A
// missing or short file, or a number outside the porous-medium nodes, is an input error naming it.
rt::Array<int> read_node_set(const std::string& file) {
    const std::string name = rt::rtrim(file);
    newfileunitmod::getunit(vd::itmp);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::old;
    opt.action = rt::Action::read;
    const int st = rt::open(vd::itmp, name, opt);
    if (st != 0) input_error_stat(st, "Error opening node set file " + name);
    int k = 0;
    int s = rt::read_list(vd::itmp, k);
    // A negative count reads without error, so it is given the status of a bad list item. A count
    // of 0 is accepted and yields an empty set.
    if (s != 0 || k < 0)
        input_error_stat(s != 0 ? s : rt::iostat::bad_list_input, "Error reading node set file " + name);
    rt::Array<int> nodes;
    check_alloc(nodes.allocate(k), "node set of the multi-model head data");
    for (int i = 1; i <= k; ++i) {
        s = rt::read_list(vd::itmp, nodes(i));
        if (s != 0) input_error_stat(s, "Error reading node set file " + name);
        // The numbers are later used directly as porous-medium indices, for heads and for cnew, so
        // the range 1 to nn is enforced here.
        if (nodes(i) < 1 || nodes(i) > vd::nn)
            input_error("Node " + std::to_string(nodes(i)) +
                        " outside the porous-medium nodes in node set file " + name);
    }
    newfileunitmod::freeunit(vd::itmp);
    return nodes;
}

// Head of node p of the domain (the porous-medium unknown p when the node has none there).
double head_at(int domain, int p) {
    // Starting from 0 makes the fallback work also when the lookup leaves u untouched: for p = 12
    // with no unknown in the domain, u becomes 12.
    int u = 0;
    pm_node_to_nunk(domain, p, u);
    if (u < 1) u = p;
    return vd::head_of(u, p);
}

// Writes one value per line in the order of nodes, without node numbers, so the reader of the file
// must know the same order. The file is written under its final name; the report signal follows
// only after all of them are done.
void write_values(const std::string& file, const rt::Array<int>& nodes,
                  const std::function<double(int)>& value) {
    const std::string name = rt::rtrim(file);
    newfileunitmod::getunit(vd::itmp);
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    checkfileopen(rt::open(vd::itmp, name, opt), name);
    for (int i = 1; i <= nodes.size(); ++i) rt::write_list(vd::itmp, value(nodes(i)));
    newfileunitmod::freeunit(vd::itmp);
}

}  // namespace

void multimodel_wait() {
    rt::sleep_seconds(multimodel_poll_interval);
}

void rem_sig_master(std::string_view name) {
    // With the error code a signal file that is already gone is no error and nothing is thrown.
    std::error_code ec;
    std::filesystem::remove(rt::rtrim(name), ec);
}

// Creates an empty file, since its existence is the whole message; one of the same name is
// replaced.
void gen_sig_slave(std::string_view name) {
    const int u = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    rt::open(u, rt::rtrim(name), opt);
    newfileunitmod::freeunit(u);
}

// Only prints the status, the file name and the failed operation; whether to retry or to end the
// run is left to the calling loop. Any kind other than 1 is shown as a close.
void check_file_error(int status, std::string_view name, int kind) {
    if (status == 0) return;
    rt::write_line(rt::stdout_unit, rt::list_text(std::string("iostat: "), status));
    rt::write_line(rt::stdout_unit, rt::rtrim(name));
    rt::write_line(rt::stdout_unit, kind == 1 ? "OPEN" : "CLOSE");
}

void read_master_instruction(bool& go) {
    using namespace vr_data;
    // The exchanges before a step: the master asks for the current time and step size, and may
    // then impose its own step size.
    run_reader(go, {
                       {"ask_info_master", "info_master", read_ignored, nullptr, "info_slave",
                        [](int u) {
                            // The order is part of the format: time first, then step size.
                            rt::write_list(u, cur_time);
                            rt::write_list(u, delta);
                        },
                        "report_info_slave"},
                       {"ask_update_info_master", "update_info_master",
                        [](int u, const std::string& n) {
                            // Read into a local first, so that a rejected number never reaches
                            // delta. The finiteness test is needed because a NaN is not caught by
                            // the comparison with zero.
                            double d = 0.0;
                            read_item(u, n, d);
                            // The master sets the step size: it must be a finite positive number.
                            if (!std::isfinite(d) || d <= 0.0)
                                input_error("Step size in multi-model file " + n +
                                            " is not a finite positive number.");
                            // The target time must follow the step size: with cur_time 10 and a
                            // step of 0.5, sim_time becomes 10.5.
                            delta = d;
                            sim_time = cur_time + delta;
                        },
                        nullptr, "update_info_slave", write_value(1100), "report_update_info_slave"},
                   });
}

void read_master_instruction_end(bool& go) {
    using namespace vr_data;
    // The exchanges after a solve: boundary data for the other models, this model's failure flag,
    // and the failure and convergence state the master sends back.
    run_reader(
        go, {
                {"ask_gen_interactive_data_master", nullptr, nullptr, gen_interactive_data, nullptr, nullptr,
                 "report_gen_interactive_data_slave"},
                {"ask_failure_master", "failure_master", read_ignored, nullptr, "failure_slave",
                 [](int u) { rt::write_list(u, solution_failed); }, "report_failure_slave"},
                {"ask_update_failure_master", "update_failure_master",
                 [](int u, const std::string& n) { read_item(u, n, solution_failed_any); }, nullptr,
                 "update_failure_slave", write_value(1100), "report_update_failure_slave"},
                {"ask_update_convergence_master", "update_convergence_master",
                 [](int u, const std::string& n) {
                     // All three items are read and checked before any is stored, so the
                     // convergence flag and the two counts change together. The file must hold
                     // them in this order.
                     bool conv = false;
                     int count = 0, limit = 0;
                     read_item(u, n, conv);
                     read_item(u, n, count);
                     read_item(u, n, limit);
                     if (count < 0 || limit < 0)
                         input_error("Iteration counts in multi-model file " + n + " must not be negative.");
                     all_converged = conv;
                     mm_iteration_count = count;
                     mm_iteration_count_max = limit;
                 },
                 nullptr, nullptr, nullptr, "report_update_convergence_slave"},
            });
}

void read_master_instruction_finished(bool& go) {
    using namespace vr_data;
    // The slave gives out its own solve_finished, looked up at the moment of writing, and takes
    // the master's value into the separate any_solve_finished, so neither overwrites the other.
    run_reader(go, {
                       {"ask_solve_finished_master", nullptr, nullptr, nullptr, "solve_finished_slave",
                        [](int u) { rt::write_list(u, solve_finished); }, "report_solve_finished_slave"},
                       {"ask_update_solve_finished_master", "update_solve_finished_master",
                        [](int u, const std::string& n) { read_item(u, n, any_solve_finished); }, nullptr,
                        nullptr, nullptr, "report_update_solve_finished_slave"},
                   });
}

void read_master_instruction_fail(bool& go) {
    using namespace vr_data;
    run_reader(go, {
                       {"ask_update_iteration_failed_master", "update_iteration_failed_master",
                        [](int u, const std::string& n) { read_item(u, n, iteration_failed_multimodel); },
                        nullptr, nullptr, nullptr, "report_update_iteration_failed_slave"},
                   });
}

void gen_interactive_data() {
    using namespace vr_data;
    // Only the two condition types tested below write a head file; the others are passed over.
    for (int n = 1; n <= bc_data::nbc; ++n) {
        const int type = bc_data::bc_type(n);
        const int domain = bc_data::bc_domain(n);
        if (type == bct::headtnw) {
            // The node set is read again on each request, so the file must stay in place for the
            // whole run.
            const rt::Array<int> nodes = read_node_set(bc_data::bc_headout_nset(n));
            write_values(bc_data::bc_headout_name(n), nodes, [domain](int p) { return head_at(domain, p); });
        } else if (type == bct::fluxtnw) {
            // This type has no node-set file: the heads are written at the condition's own nodes,
            // in the order of its list.
            const auto& list = bc_data::bc_nodelist(n);
            rt::Array<int> nodes;
            check_alloc(nodes.allocate(list.size), "node list of the multi-model head data");
            for (int i = 1; i <= list.size; ++i) nodes(i) = list.node(i);
            write_values(bc_data::bc_headout_name(n), nodes, [domain](int p) { return head_at(domain, p); });
        }
    }
    if (transport)
        for (int z = 1; z <= nbc1_zones; ++z) {
            // Only flagged zones export concentrations. They are taken from cnew at the
            // porous-medium node itself, without the domain lookup that the heads go through.
            if (!nbc1_tnw(z)) continue;
            const rt::Array<int> nodes = read_node_set(nbc1_outnode_set(z));
            write_values(nbc1_cout_file(z), nodes, [](int p) { return cnew(p); });
        }
}

}  // namespace tnw
