// The unit table and the connections behind it.
//
// Layers, bottom to top: OsFile is the one class that makes file-system calls; Unit holds the
// attributes fixed at open, the changing position and the one buffer of the connection; the table
// maps unit numbers to units (a direct-indexed vector for the usual small numbers, a map for the
// rest). The public functions at the end lock the table, look the unit up and call the unit.
//
// Positioning model: every unit keeps its logical byte position `pos`. The buffer is either idle,
// holding bytes read ahead from the file, or holding bytes written but not yet passed to the file.
// Regular files use positioned reads and writes, so the descriptor's own offset never matters;
// the preconnected streams and other non-seekable files use plain reads and writes.
#include "rt/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "rt/failure.h"
#include "rt/stop.h"
#include "rt/text.h"

namespace tnw::rt {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kDirectUnits = 20001;  // units 0..20000 are found by index

int status_from_errno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
            return iostat::not_found;
        case EACCES:
        case EPERM:
        case EROFS:
            return iostat::permission_denied;
        case EEXIST:
            return iostat::already_exists;
        case EMFILE:
        case ENFILE:
            return iostat::too_many_files;
        case ENAMETOOLONG:
            return iostat::bad_name;
        case ENOMEM:
            return iostat::no_memory;
        default:
            return iostat::open_failed;
    }
}

// The last failing operating-system call of this thread: the status it was reported as and its
// errno, for the reason in error messages.
thread_local int t_failed_status = 0;
thread_local int t_failed_errno = 0;

int note_failure(int status, int err) {
    t_failed_status = status;
    t_failed_errno = err;
    return err;
}

// Bytes the writes to files may still add before they fail as on a full device; negative: no
// limit (see set_device_room).
std::atomic<std::int64_t> g_device_room{-1};

// The only code that talks to the operating system about files.
class OsFile {
  public:
    // Opens path with the given flags; returns 0 or an errno value.
    int open(const std::string& path, int flags) {
        int fd;
        do {
            fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return note_failure(status_from_errno(errno), errno);
        adopt(fd, true);
        return 0;
    }
    // Creates and opens a temporary file in dir that has no name left in the file system.
    int open_temporary(const std::string& dir) {
        std::string tmpl = dir + "/tnwscratchXXXXXX";
        int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) return note_failure(status_from_errno(errno), errno);
        ::unlink(tmpl.c_str());
        adopt(fd, true);
        return 0;
    }
    // Uses an existing descriptor (the process streams); it is not closed by close().
    void adopt(int fd, bool owned) {
        fd_ = fd;
        owned_ = owned;
        struct stat st;
        if (::fstat(fd, &st) == 0) {
            regular_ = S_ISREG(st.st_mode);
            directory_ = S_ISDIR(st.st_mode);
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
    }
    int close() {
        int rc = 0;
        if (fd_ >= 0 && owned_ && ::close(fd_) != 0) rc = note_failure(iostat::write_error, errno);
        fd_ = -1;
        return rc;
    }
    bool regular() const { return regular_; }
    // A file this layer opened (not one of the process streams).
    bool owned() const { return owned_; }
    bool directory() const { return directory_; }
    bool same_file(const struct stat& st) const { return fd_ >= 0 && st.st_dev == dev_ && st.st_ino == ino_; }
    bool isatty() const { return ::isatty(fd_) == 1; }

    std::int64_t size() const {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return 0;
        return static_cast<std::int64_t>(st.st_size);
    }
    // Writes all n bytes (at offset when positioned, else at the descriptor's position), at most
    // write_call_bytes a call.
    int write_all(const char* p, std::size_t n, std::int64_t offset, bool positioned) {
        while (n > 0) {
            std::size_t c = std::min(n, write_call_bytes);
            // The test hook's device: bytes that lengthen a file take room, bytes written over
            // what it holds do not.
            const std::int64_t room = owned_ ? g_device_room.load() : -1;
            std::int64_t held = 0;
            if (room >= 0) {
                if (positioned) held = std::max<std::int64_t>(0, std::min<std::int64_t>(size() - offset, c));
                if (room == 0 && held == 0) return note_failure(iostat::write_error, ENOSPC);
                c = std::min(c, static_cast<std::size_t>(held + room));
            }
            ssize_t w = positioned ? ::pwrite(fd_, p, c, offset) : ::write(fd_, p, c);
            if (w < 0) {
                if (errno == EINTR) continue;
                return note_failure(iostat::write_error, errno);
            }
            if (room >= 0 && w > held) g_device_room.fetch_sub(w - held);
            p += w;
            n -= static_cast<std::size_t>(w);
            offset += w;
        }
        return 0;
    }
    // Reads up to n bytes; got receives the count (less than n only at end of file or for a
    // pipe that had less ready). Returns 0 or an errno value.
    int read_some(char* p, std::size_t n, std::int64_t offset, bool positioned, std::size_t& got) {
        got = 0;
        while (got < n) {
            ssize_t r = positioned ? ::pread(fd_, p + got, n - got, offset + static_cast<std::int64_t>(got))
                                   : ::read(fd_, p + got, n - got);
            if (r < 0) {
                if (errno == EINTR) continue;
                return note_failure(iostat::read_error, errno);
            }
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
            if (!positioned) break;
        }
        return 0;
    }
    int truncate(std::int64_t length) {
        const std::int64_t before = g_device_room.load() >= 0 ? size() : 0;
        if (::ftruncate(fd_, length) != 0) return note_failure(iostat::write_error, errno);
        // The test hook's device gets back the room of what was cut off.
        if (owned_ && before > length && g_device_room.load() >= 0) g_device_room.fetch_add(before - length);
        return 0;
    }

  private:
    int fd_ = -1;
    bool owned_ = false;
    bool regular_ = false;
    bool directory_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

class Unit {
  public:
    // ---- attributes fixed at open ----
    std::string name;  // as given at open
    Form form = Form::formatted;
    Access access = Access::sequential;
    LineEnd line_end = LineEnd::lf;
    bool can_read = true;
    bool can_write = true;
    bool positioned = true;  // a regular file: positioned transfers, seeks and truncation
    bool delete_at_close = false;
    bool flush_each_line = false;  // standard error, and standard output on a terminal
    OsFile file;

    // ---- state ----
    std::int64_t pos = 0;        // logical byte position
    std::int64_t size = 0;       // file size including buffered output
    std::int64_t record_no = 0;  // records passed since the start, -1 when unknown after a seek
    bool after_end = false;      // positioned after the end of the file by a read that hit it

    ~Unit() { file.close(); }

    // Writes out pending output and leaves the buffer idle.
    int settle() {
        int rc = 0;
        if (mode_ == Mode::writing && len_ > 0) {
            int e = file.write_all(buf_.data(), len_, start_, positioned);
            if (e != 0) rc = iostat::write_error;
        }
        mode_ = Mode::idle;
        len_ = cur_ = 0;
        return rc;
    }

    int put(const char* p, std::size_t n) {
        if (int rc = begin_write(); rc != 0) return rc;
        after_end = false;
        if (len_ + n > kBufferSize) {
            if (len_ > 0) {
                if (file.write_all(buf_.data(), len_, start_, positioned) != 0) return fail_write();
                start_ += static_cast<std::int64_t>(len_);
                len_ = 0;
            }
            if (n >= kBufferSize) {
                // Large blocks go straight from the caller's storage to the file.
                if (file.write_all(p, n, pos, positioned) != 0) return fail_write();
                advance_written(n);
                start_ = pos;
                return 0;
            }
        }
        std::memcpy(buf_.data() + len_, p, n);
        len_ += n;
        advance_written(n);
        return 0;
    }

    // Reads exactly n bytes; got tells how many arrived (fewer only at the end of the file).
    int get(char* p, std::size_t n, std::size_t& got) {
        got = 0;
        if (int rc = begin_read(); rc != 0) return rc;
        while (got < n) {
            if (cur_ == len_) {
                if (n - got >= kBufferSize) {
                    // Large blocks go straight from the file into the caller's storage.
                    std::size_t g = 0;
                    if (file.read_some(p + got, n - got, pos, positioned, g) != 0) return iostat::read_error;
                    got += g;
                    pos += static_cast<std::int64_t>(g);
                    start_ = pos;
                    if (g == 0) break;
                    continue;
                }
                int rc = refill();
                if (rc != 0) return rc;
                if (len_ == 0) break;
            }
            std::size_t k = std::min(n - got, len_ - cur_);
            std::memcpy(p + got, buf_.data() + cur_, k);
            cur_ += k;
            got += k;
            pos += static_cast<std::int64_t>(k);
        }
        if (got < n) {
            after_end = true;
            return iostat::end_of_file;
        }
        return 0;
    }

    int read_line(std::string& line) {
        line.clear();
        if (int rc = begin_read(); rc != 0) return rc;
        bool any = false;
        for (;;) {
            if (cur_ == len_) {
                int rc = refill();
                if (rc != 0) return rc;
                if (len_ == 0) {
                    if (!any) {
                        after_end = true;
                        return iostat::end_of_file;
                    }
                    break;  // a last line without a line end
                }
            }
            any = true;
            const char* b = buf_.data() + cur_;
            const void* nl = std::memchr(b, '\n', len_ - cur_);
            std::size_t k = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - b) : len_ - cur_;
            line.append(b, k);
            cur_ += k;
            pos += static_cast<std::int64_t>(k);
            if (nl) {
                ++cur_;
                ++pos;
                break;
            }
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return 0;
    }

    // Moves to offset; the next transfer starts there.
    int reposition(std::int64_t offset) {
        int rc = settle();
        pos = offset;
        after_end = false;
        return rc;
    }

    int truncate_here() {
        if (int rc = settle(); rc != 0) return rc;
        if (!positioned) return 0;
        if (file.truncate(pos) != 0) return iostat::write_error;
        size = pos;
        return 0;
    }

    // Reads n bytes at offset into p without moving the position (for backspace).
    bool peek(std::int64_t offset, char* p, std::size_t n) {
        std::size_t got = 0;
        return file.read_some(p, n, offset, true, got) == 0 && got == n;
    }

  private:
    enum class Mode { idle, reading, writing };
    Mode mode_ = Mode::idle;
    std::vector<char> buf_ = std::vector<char>(kBufferSize);
    std::int64_t start_ = 0;  // file offset of buf_[0]
    std::size_t len_ = 0;     // bytes held (read ahead, or pending output)
    std::size_t cur_ = 0;     // next byte to hand out when reading

    int begin_write() {
        if (!can_write) return iostat::permission_denied;
        if (mode_ == Mode::writing) return 0;
        mode_ = Mode::idle;
        len_ = cur_ = 0;
        // A sequential write makes the record written the last one of the file.
        if (access == Access::sequential && positioned && pos < size) {
            if (file.truncate(pos) != 0) return iostat::write_error;
            size = pos;
        }
        mode_ = Mode::writing;
        start_ = pos;
        return 0;
    }
    int begin_read() {
        if (!can_read) return iostat::permission_denied;
        if (mode_ == Mode::reading) return 0;
        if (int rc = settle(); rc != 0) return rc;
        mode_ = Mode::reading;
        start_ = pos;
        len_ = cur_ = 0;
        return 0;
    }
    int refill() {
        start_ = pos;
        cur_ = 0;
        if (file.read_some(buf_.data(), kBufferSize, pos, positioned, len_) != 0) {
            len_ = 0;
            return iostat::read_error;
        }
        return 0;
    }
    void advance_written(std::size_t n) {
        pos += static_cast<std::int64_t>(n);
        size = std::max(size, pos);
    }
    int fail_write() {
        mode_ = Mode::idle;
        len_ = 0;
        return iostat::write_error;
    }
};

// The unit table. One recursive lock guards it and every transfer, so that a stop raised from
// inside an error handler can still flush.
class UnitTable {
  public:
    std::recursive_mutex mutex;

    UnitTable() : direct_(kDirectUnits) {
        connect_stream(stderr_unit, 2, false, true);
        connect_stream(stdin_unit, 0, true, false);
        connect_stream(stdout_unit, 1, false, true);
    }

    Unit* find(int n) {
        if (n >= 0 && n < kDirectUnits) return direct_[static_cast<std::size_t>(n)].get();
        auto it = others_.find(n);
        return it == others_.end() ? nullptr : it->second.get();
    }
    Unit& insert(int n, std::unique_ptr<Unit> u) {
        Unit& r = *u;
        if (n >= 0 && n < kDirectUnits)
            direct_[static_cast<std::size_t>(n)] = std::move(u);
        else
            others_[n] = std::move(u);
        return r;
    }
    void erase(int n) {
        if (n >= 0 && n < kDirectUnits)
            direct_[static_cast<std::size_t>(n)].reset();
        else
            others_.erase(n);
    }
    template <class F>
    void for_each(F f) {
        for (std::size_t i = 0; i < direct_.size(); ++i)
            if (direct_[i]) f(static_cast<int>(i), *direct_[i]);
        for (auto& [n, u] : others_) f(n, *u);
    }

  private:
    std::vector<std::unique_ptr<Unit>> direct_;
    std::unordered_map<int, std::unique_ptr<Unit>> others_;

    void connect_stream(int n, int fd, bool read, bool write) {
        auto u = std::make_unique<Unit>();
        u->file.adopt(fd, false);
        u->can_read = read;
        u->can_write = write;
        u->positioned = false;
        u->flush_each_line = fd == 2 || (fd == 1 && u->file.isatty());
        insert(n, std::move(u));
    }
};

UnitTable& table() {
    static UnitTable* t = new UnitTable();  // never destroyed: units stay usable until _exit
    return *t;
}

using Lock = std::lock_guard<std::recursive_mutex>;

std::atomic<IoErrorHandler> g_handler{nullptr};
std::atomic<WriteFailureListener> g_listener{nullptr};
std::atomic<OpenForWritingListener> g_open_listener{nullptr};

// The first failure of the system to take what was written to a file. Caller code that checks the
// status reports it in its own words; for the rest the next transfer, open, close or flush of any
// unit reports it, so that no failure goes unnoticed whatever the caller does with the status.
// Set once, under the table lock, before g_failure_state becomes pending.
struct WriteFailure {
    int status = 0;
    int err = 0;
    std::string name;
};
WriteFailure g_failure;
enum FailureState { no_failure, failure_pending, failure_reported };
std::atomic<int> g_failure_state{no_failure};
// A stop is under way: failures are left to it.
std::atomic<bool> g_stopping{false};
// The listener is running on this thread: its own failures are not handed to it again.
thread_local bool t_in_listener = false;

// Tells the listener that output to file failed, keeping the thread's failure for the report.
void tell_listener(const std::string& file) {
    WriteFailureListener l = g_listener.load();
    if (!l || t_in_listener) return;
    const int status = t_failed_status, err = t_failed_errno;
    const std::string name = file;
    t_in_listener = true;
    l(name);
    t_in_listener = false;
    t_failed_status = status;
    t_failed_errno = err;
}

// Notes a failing write (or close) of u: the listener hears of every one, the first is kept for
// reporting. Returns rc.
int checked(Unit& u, int rc) {
    if (rc != iostat::write_error || !u.file.owned()) return rc;
    const int err = t_failed_errno;
    if (g_failure_state.load() == no_failure) {
        g_failure = {rc, err, u.name.empty() ? std::string("(scratch file)") : u.name};
        g_failure_state.store(failure_pending);
    }
    if (!u.name.empty()) tell_listener(u.name);
    return rc;
}

// Ends the run on the first failure not yet reported, naming its file and the system's reason.
void raise_pending() {
    if (g_failure_state.load() != failure_pending || g_stopping.load() || t_in_listener) return;
    int expected = failure_pending;
    if (!g_failure_state.compare_exchange_strong(expected, failure_reported)) return;
    t_failed_status = g_failure.status;
    t_failed_errno = g_failure.err;
    io_error(g_failure.status, "Error writing file: " + g_failure.name);
}

// raise_pending, but not for an operation on the failed file itself nor one that does nothing (a
// unit with no file open): a caller that closes, retries or cleans up the file that failed is
// about to report it in its own words; its next operation on anything else reports it otherwise.
void raise_pending_for(const std::string& file) {
    if (g_failure_state.load() != failure_pending || file == g_failure.name) return;
    raise_pending();
}
void raise_pending_for(int unit) {
    if (g_failure_state.load() != failure_pending) return;
    std::string name;
    {
        Lock lock(table().mutex);
        const Unit* u = table().find(unit);
        if (!u) return;
        name = u->name;
    }
    raise_pending_for(name);
}

int close_unit(UnitTable& t, int unit, bool keep) {
    Unit* u = t.find(unit);
    if (!u) return 0;
    int rc = 0;
    if (keep && !u->delete_at_close) {
        // The last buffer goes out now: its failure is the file's as much as any earlier write's.
        rc = checked(*u, u->settle());
        if (u->file.close() != 0 && rc == 0) rc = checked(*u, iostat::write_error);
    } else {
        // A file deleted at close needs none of its pending output.
        u->file.close();
        if (!u->name.empty()) ::unlink(u->name.c_str());
    }
    t.erase(unit);
    return rc;
}

int write_text(Unit& u, std::string_view text, bool end_line) {
    if (u.form != Form::formatted) return iostat::wrong_access;
    const std::string_view eol =
        u.line_end == LineEnd::crlf ? std::string_view("\r\n") : std::string_view("\n");
    std::size_t from = 0;
    for (;;) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string_view::npos) break;
        if (int rc = u.put(text.data() + from, nl - from); rc != 0) return rc;
        if (int rc = u.put(eol.data(), eol.size()); rc != 0) return rc;
        from = nl + 1;
    }
    if (int rc = u.put(text.data() + from, text.size() - from); rc != 0) return rc;
    if (end_line)
        if (int rc = u.put(eol.data(), eol.size()); rc != 0) return rc;
    if (u.flush_each_line) return u.settle();
    return 0;
}

int backspace_formatted(Unit& u) {
    // Step back over the line end that closes the previous line, then to the line end before it.
    std::int64_t p = u.pos;
    char c;
    if (p > 0 && u.peek(p - 1, &c, 1) && c == '\n') --p;
    char chunk[4096];
    while (p > 0) {
        std::int64_t from = std::max<std::int64_t>(0, p - static_cast<std::int64_t>(sizeof chunk));
        std::size_t n = static_cast<std::size_t>(p - from);
        if (!u.peek(from, chunk, n)) return iostat::read_error;
        const void* nl = nullptr;
        for (std::size_t i = n; i-- > 0;)
            if (chunk[i] == '\n') {
                nl = chunk + i;
                break;
            }
        if (nl) {
            p = from + (static_cast<const char*>(nl) - chunk) + 1;
            break;
        }
        p = from;
    }
    u.pos = p;
    return 0;
}

int backspace_unformatted(Unit& u) {
    // Walk back over the subrecords of the previous record: a negative trailing length marks a
    // subrecord that continues an earlier one.
    std::int64_t p = u.pos;
    for (;;) {
        if (p < 8) return iostat::read_error;
        unsigned char m[4];
        if (!u.peek(p - 4, reinterpret_cast<char*>(m), 4)) return iostat::read_error;
        std::int32_t len = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(m[0]) | (static_cast<std::uint32_t>(m[1]) << 8) |
            (static_cast<std::uint32_t>(m[2]) << 16) | (static_cast<std::uint32_t>(m[3]) << 24));
        if (len == INT32_MIN) return iostat::read_error;
        std::int64_t mag = len < 0 ? -static_cast<std::int64_t>(len) : len;
        if (p - 8 - mag < 0) return iostat::read_error;
        p -= 8 + mag;
        if (len >= 0) break;
    }
    u.pos = p;
    return 0;
}

}  // namespace

// Hook for the record layer: the counter of records passed on unit, or nullptr when not open.
namespace detail {
std::int64_t* record_counter(int unit) {
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    return u ? &u->record_no : nullptr;
}
}  // namespace detail

int open(int unit, const std::string& file, const OpenOptions& opt) {
    raise_pending_for(rtrim(file));
    UnitTable& t = table();
    Lock lock(t.mutex);
    const std::string name = rtrim(file);
    note_failure(0, 0);
    if (name.find('\0') != std::string::npos) return iostat::bad_name;
    if (name.empty() && opt.status != OpenStatus::scratch) return iostat::bad_name;

    if (Unit* u = t.find(unit)) {
        struct stat st;
        if (!name.empty() && !u->name.empty() && ::stat(name.c_str(), &st) == 0 && u->file.same_file(st))
            return 0;
        close_unit(t, unit, true);
    }

    bool reading_only = opt.action == Action::read;
    if (reading_only && opt.status != OpenStatus::old && opt.status != OpenStatus::unknown)
        return iostat::open_failed;  // a file created or emptied could never be read

    int create = 0;
    switch (opt.status) {
        case OpenStatus::old:
            break;
        case OpenStatus::new_file:
            create = O_CREAT | O_EXCL;
            break;
        case OpenStatus::replace:
        case OpenStatus::scratch:
            create = O_CREAT | O_TRUNC;
            break;
        case OpenStatus::unknown:
            create = reading_only ? 0 : O_CREAT;
            break;
    }

    auto u = std::make_unique<Unit>();
    Action action = opt.action;
    int err = 0;
    if (opt.status == OpenStatus::scratch && name.empty()) {
        const char* dir = std::getenv("TMPDIR");
        err = u->file.open_temporary(dir && *dir ? dir : "/tmp");
        action = Action::readwrite;
    } else {
        int mode = action == Action::read ? O_RDONLY : action == Action::write ? O_WRONLY : O_RDWR;
        err = u->file.open(name, mode | create);
        // Without an explicit action a file that may only be read (or only written) still opens.
        if (action == Action::readwrite &&
            (opt.status == OpenStatus::old || opt.status == OpenStatus::unknown) &&
            (err == EACCES || err == EROFS)) {
            const int first = err;
            err = u->file.open(name, O_RDONLY);
            action = Action::read;
            if (err == EACCES) {
                err = u->file.open(name, O_WRONLY | create);
                action = Action::write;
            }
            // When no way of opening works, the reason is the first refusal: a file that could
            // not be created in a folder without write permission is not "not found".
            if (err != 0) {
                err = first;
                note_failure(status_from_errno(first), first);
            }
        }
    }
    if (err != 0) {
        // A file that was to be written and cannot be is as lost as one whose writes fail.
        if (create != 0 && opt.status != OpenStatus::scratch) tell_listener(name);
        return status_from_errno(err);
    }
    if (u->file.directory()) {
        note_failure(iostat::open_failed, EISDIR);
        return iostat::open_failed;
    }

    u->name = name;
    u->form = opt.form;
    u->access = opt.access;
    u->line_end = opt.line_end;
    u->can_read = action != Action::write;
    u->can_write = action != Action::read;
    u->positioned = u->file.regular();
    u->delete_at_close = opt.status == OpenStatus::scratch;
    u->size = u->positioned ? u->file.size() : 0;
    u->pos = opt.position == Position::append ? u->size : 0;
    u->record_no = opt.position == Position::append ? -1 : 0;
    const bool written = u->can_write && !u->delete_at_close;
    t.insert(unit, std::move(u));
    // Under the table lock: the listener hears of one open at a time.
    if (OpenForWritingListener l = g_open_listener.load(); l && written) l(name);
    return 0;
}

int close(int unit, bool keep) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    return close_unit(table(), unit, keep);
}

bool is_open(int unit) {
    Lock lock(table().mutex);
    return table().find(unit) != nullptr;
}

bool file_exists(const std::string& name) {
    const std::string n = rtrim(name);
    struct stat st;
    return !n.empty() && ::stat(n.c_str(), &st) == 0;
}

std::string file_name(int unit) {
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    return u ? u->name : std::string();
}

Form unit_form(int unit) {
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    return u ? u->form : Form::formatted;
}

Access unit_access(int unit) {
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    return u ? u->access : Access::sequential;
}

int unit_of_file(const std::string& name) {
    const std::string n = rtrim(name);
    struct stat st;
    if (n.empty() || ::stat(n.c_str(), &st) != 0) return 0;
    Lock lock(table().mutex);
    int found = 0;
    bool any = false;
    table().for_each([&](int number, Unit& u) {
        if (!any && !u.name.empty() && u.file.same_file(st)) {
            found = number;
            any = true;
        }
    });
    return found;
}

int flush(int unit) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    return checked(*u, u->settle());
}

namespace {
void flush_every_unit() {
    UnitTable& t = table();
    Lock lock(t.mutex);
    t.for_each([](int, Unit& u) { checked(u, u.settle()); });
}
}  // namespace

void flush_all() {
    raise_pending();
    flush_every_unit();
    raise_pending();
}

void set_device_room(std::int64_t bytes) {
    g_device_room.store(bytes < 0 ? -1 : bytes);
}

void set_write_failure_listener(WriteFailureListener listener) {
    g_listener.store(listener);
}

void set_open_for_writing_listener(OpenForWritingListener listener) {
    g_open_listener.store(listener);
}

void begin_stop() {
    g_stopping.store(true);
}

void raise_pending_failure() {
    raise_pending();
}

void reset_failures() {
    g_failure_state.store(no_failure);
    g_stopping.store(false);
}

bool flush_at_stop(bool report) {
    begin_stop();
    flush_every_unit();
    int expected = failure_pending;
    if (!g_failure_state.compare_exchange_strong(expected, failure_reported)) return false;
    if (report) {
        // A failure as the last buffers went out, when no report is left to make it: said here.
        const std::string text =
            "Error writing file: " + g_failure.name + "\nReason: " + std::strerror(g_failure.err) + "\n";
        [[maybe_unused]] ssize_t w = ::write(2, text.data(), text.size());
    }
    return true;
}

std::string failure_reason(int status) {
    if (status == 0 || t_failed_errno == 0 || status != t_failed_status) return {};
    return std::strerror(t_failed_errno);
}

void set_io_error_handler(IoErrorHandler handler) {
    g_handler.store(handler);
}

[[noreturn]] void io_error(int status, const std::string& message) {
    if (IoErrorHandler h = g_handler.load()) h(status, message);
    // The default, and the end for a handler that returned against its contract.
    {
        Lock lock(table().mutex);
        if (Unit* u = table().find(stderr_unit); u && u->can_write && u->form == Form::formatted)
            write_text(*u, message, true);
        else
            ::write(2, (message + "\n").data(), message.size() + 1);
    }
    stop(1);
}

int write_line(int unit, std::string_view text) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    return checked(*u, write_text(*u, text, true));
}

int write_partial(int unit, std::string_view text) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    return checked(*u, write_text(*u, text, false));
}

int read_line(int unit, std::string& line) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    if (u->form != Form::formatted) return iostat::wrong_access;
    return checked(*u, u->read_line(line));
}

int rewind(int unit) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    if (!u->positioned) return iostat::wrong_access;
    int rc = checked(*u, u->reposition(0));
    u->record_no = 0;
    return rc;
}

int backspace(int unit) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    if (!u->positioned) return iostat::wrong_access;
    if (int rc = checked(*u, u->settle()); rc != 0) return rc;
    if (u->after_end) {
        // A read that met the end left the unit after the end of the file: step back to just
        // before it, that is after the last line or record.
        u->after_end = false;
        return 0;
    }
    if (u->pos == 0) return 0;
    int rc = u->form == Form::formatted ? backspace_formatted(*u) : backspace_unformatted(*u);
    if (rc == 0 && u->record_no > 0) --u->record_no;
    return rc;
}

int endfile(int unit) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    int rc = checked(*u, u->truncate_here());
    u->after_end = true;
    return rc;
}

int stream_write(int unit, const void* data, std::size_t nbytes) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    return checked(*u, u->put(static_cast<const char*>(data), nbytes));
}

int stream_read(int unit, void* data, std::size_t nbytes) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    std::size_t got = 0;
    return checked(*u, u->get(static_cast<char*>(data), nbytes, got));
}

std::int64_t tell(int unit) {
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    return u ? u->pos : -1;
}

int seek(int unit, std::int64_t offset) {
    raise_pending_for(unit);
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return iostat::not_connected;
    if (!u->positioned || offset < 0) return iostat::wrong_access;
    int rc = checked(*u, u->reposition(offset));
    u->record_no = offset == 0 ? 0 : -1;
    return rc;
}

std::int64_t file_size(int unit) {
    Lock lock(table().mutex);
    Unit* u = table().find(unit);
    if (!u) return -1;
    return u->positioned ? u->size : u->pos;
}

}  // namespace tnw::rt
