// File connections by unit number: the table of open files, opening and closing with the usual
// statuses, inquiries, and the formatted-sequential and stream transfers. Unformatted records are
// in records.h, edit-descriptor formatting in format.h, list-directed text in listio.h.
//
// Every operation that can fail returns an I/O status: 0 success, -1 end of file, -2 end of record,
// a positive number for an error (see namespace iostat). Output is buffered and flushed at close,
// at flush()/flush_all() and at rt::stop().
//
// A file that the system refuses output (a full device, a size limit, an I/O error; the last
// buffer's flush at close included) is never left at that: the failing call returns its status,
// so that a caller may report it in its own words, and the next open, close, flush or transfer on
// another file (flush_all and a normal stop included) ends the run through io_error with "Error
// writing file: " and the file's name (the system's reason through failure_reason). Closing or
// rewriting the failed file itself is left to its caller. Only the first failure is reported; the
// process's standard streams are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tnw::rt {

// Preconnected units: standard input, output and error.
inline constexpr int stdin_unit = 5;
inline constexpr int stdout_unit = 6;
inline constexpr int stderr_unit = 0;

// A write call to a file takes at most this many bytes. The system sizes the pages it takes into a
// file's cache by the length of each write: calls of 2 MiB and more get huge pages, which on a
// virtual machine that hands its free memory back to its host are mostly pages the host must
// supply afresh, one by one. Smaller calls get smaller pages, taken first from free memory the
// machine still holds: the particle trace files of a steady step (565 MB into an empty folder)
// took 0.13 s in calls of 1 MiB against 0.5-0.6 s in calls of ~6 MiB. Calls of 64 KiB were no
// faster there, and slower over files just emptied.
inline constexpr std::size_t write_call_bytes = std::size_t{1} << 20;

namespace iostat {
inline constexpr int ok = 0;
inline constexpr int end_of_file = -1;
inline constexpr int end_of_record = -2;
inline constexpr int permission_denied = 9;
inline constexpr int eof_during_read = 24;
inline constexpr int not_found = 29;
inline constexpr int open_failed = 30;
inline constexpr int write_error = 38;
inline constexpr int read_error = 39;
inline constexpr int no_memory = 41;
inline constexpr int bad_name = 43;
inline constexpr int bad_list_input = 59;
inline constexpr int bad_character = 64;
inline constexpr int too_many_files = 603;
inline constexpr int not_connected = 104;  // operation on a unit with no file open
inline constexpr int already_exists = 17;  // status new on an existing file
inline constexpr int wrong_access = 105;   // e.g. a record read on a formatted unit
}  // namespace iostat

enum class Form { formatted, unformatted };
enum class Access { sequential, stream };
enum class OpenStatus { old, new_file, replace, unknown, scratch };
enum class Position { asis, rewind, append };
enum class Action { readwrite, read, write };
enum class LineEnd { lf, crlf };

struct OpenOptions {
    OpenStatus status = OpenStatus::unknown;
    Form form = Form::formatted;
    Access access = Access::sequential;
    Position position = Position::asis;
    Action action = Action::readwrite;
    LineEnd line_end = LineEnd::lf;  // formatted files only: "\r\n" after every line when crlf
};

// Opens file on unit. A unit already open on the same file keeps its connection (position
// unchanged); a unit open on another file is closed first. Statuses: old (must exist),
// new_file (must not exist), replace (truncate or create), unknown (open existing unchanged, or
// create), scratch (a temporary deleted at close). Returns an I/O status.
int open(int unit, const std::string& file, const OpenOptions& opt = {});

// Closes the unit, keeping or deleting its file. Closing a unit with no file open does nothing.
int close(int unit, bool keep = true);

bool is_open(int unit);
bool file_exists(const std::string& name);
// Name of the file open on unit ("" when none), as given at open.
std::string file_name(int unit);
Form unit_form(int unit);
Access unit_access(int unit);
// The unit on which file is open (compared by canonical path), or 0 when it is not open.
int unit_of_file(const std::string& name);

int flush(int unit);
void flush_all();

// Installs the handler for I/O failures of callers that did not ask for the status (the functions
// below that take `int* status` with nullptr, and the record and list-directed transfers). The
// handler gets the status and a message naming the file, record and byte offset; it must not
// return. The default prints the message on standard error and calls rt::stop(1).
using IoErrorHandler = void (*)(int status, const std::string& message);
void set_io_error_handler(IoErrorHandler handler);
[[noreturn]] void io_error(int status, const std::string& message);

// Installs the listener told the name of every file whose output the system refuses, as the
// failure happens and before anything reports it (the output catalogue takes the file out of its
// list). What the listener writes itself is not handed back to it. nullptr removes it.
using WriteFailureListener = void (*)(const std::string& file);
void set_write_failure_listener(WriteFailureListener listener);

// Installs the listener told the name of every file opened for writing (a scratch file aside), as
// the open succeeds; opens are told one at a time. nullptr removes it.
using OpenForWritingListener = void (*)(const std::string& file);
void set_open_for_writing_listener(OpenForWritingListener listener);

// ---- the stop's side (rt::stop and the reports that end in it) ----

// A stop is under way: from now on failures are the stop's to handle and none is raised.
void begin_stop();
// Reports the first failure not yet reported, as the next transfer would (does not return then).
void raise_pending_failure();
// Begins the stop and flushes every unit; true when a failure was left unreported (when report
// is true it is written to standard error, naming the file and the reason).
bool flush_at_stop(bool report);
// Forgets the failures noted and the stop begun (fuzz builds, which take the next input after a
// stop).
void reset_failures();

// Test hook: the bytes that writes to files may still add, after which they fail as on a full
// device ("No space left on device"); a negative count (the default) sets no limit.
void set_device_room(std::int64_t bytes);

// ---- formatted sequential ----

// Writes text as one or more lines: each '\n' inside it ends a line, and the text itself ends one.
int write_line(int unit, std::string_view text);
// Writes text without ending the line (non-advancing output).
int write_partial(int unit, std::string_view text);
// Reads the next line without its line end ("\n" or "\r\n"). Returns -1 at end of file.
int read_line(int unit, std::string& line);
int rewind(int unit);
int backspace(int unit);
// Ends the file at the current position (everything after it is removed).
int endfile(int unit);

// ---- unformatted stream and positioning (any unit) ----

int stream_write(int unit, const void* data, std::size_t nbytes);
int stream_read(int unit, void* data, std::size_t nbytes);
// Byte offset of the current position from the start of the file (0 = first byte), -1 when not open.
std::int64_t tell(int unit);
int seek(int unit, std::int64_t offset);
// Size of the open file in bytes, counting what is still buffered.
std::int64_t file_size(int unit);

}  // namespace tnw::rt
