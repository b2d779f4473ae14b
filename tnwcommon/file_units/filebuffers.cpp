// Output held back until a time step is accepted.
#include "tnwcommon/file_units/filebuffers.h"

#include <algorithm>
#include <functional>
#include <new>
#include <unordered_map>
#include <vector>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"

namespace tnw::filebuffermod {

namespace {

// Length of the scratch field a value is formatted into.
constexpr std::size_t kScratch = 64;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// For the one value a buffer formats at a time, an unlimited group "*(...)" edits like the plain
// group "(...)", which is what the formatter is given.
std::string single_value_form(std::string_view format) {
    std::string out;
    out.reserve(format.size());
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '*' && i + 1 < format.size() && format[i + 1] == '(') {
            continue;
        }
        out += c;
    }
    return out;
}

// Formats are parsed once and reused: the writers pass the same few format texts every step.
const rt::Format& parsed(std::string_view format) {
    static std::unordered_map<std::string, rt::Format, TextHash, std::equal_to<>> cache;
    auto it = cache.find(format);
    if (it == cache.end())
        it = cache.emplace(std::string(format), rt::Format(single_value_form(format))).first;
    return it->second;
}

// The value's text as a field of the 64-character scratch: empty when it would not fit there.
template <class T>
bool format_value(T value, std::string_view format, std::string& text) {
    text = format.empty() ? rt::list_text(value) : rt::fmt(parsed(format), value);
    return text.size() <= kScratch && text.find('\n') == std::string::npos;
}

template <class T>
void write_value(FileBuffer& fb, T value, std::string_view format, std::string_view kind) {
    std::string text;
    if (!format_value(value, format, text)) {
        if (format.empty())
            fatalerrorstat(rt::iostat::end_of_record,
                           "Error writing unformatted " + std::string(kind) + " to file buffer.");
        fatalerrorstat(rt::iostat::end_of_record, "Error writing formatted " + std::string(kind) +
                                                      " to file buffer with format: " + rt::rtrim(format));
    }
    fb.appendtobuffer(text, kind);
}

}  // namespace

void FileBuffer::openfilebuf(int u, int cap) {
    if (u < 1) fatalerror("File buffer expects file unit > 0");
    unit = u;
    pos = 1;
    std::string().swap(buf);
    int status = 0;
    try {
        buf.assign(static_cast<std::size_t>(std::max(cap, 0)), ' ');
    } catch (const std::bad_alloc&) {
        status = rt::iostat::no_memory;
    }
    check_alloc(status, "File buffer");
}

void FileBuffer::closefilebuf() {
    flushfilebuf();
    unit = 0;
    pos = 1;
    std::string().swap(buf);
}

void FileBuffer::writereal8(double value, std::string_view format) {
    write_value(*this, value, format, "real(8)");
}
void FileBuffer::writereal4(float value, std::string_view format) {
    write_value(*this, value, format, "real(4)");
}
void FileBuffer::writeint4(std::int32_t value, std::string_view format) {
    write_value(*this, value, format, "integer(4)");
}
void FileBuffer::writestring(std::string_view text) {
    appendtobuffer(text, "string");
}

void FileBuffer::appendtobuffer(std::string_view text, std::string_view kind) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    const int cap = capacity();
    if (n > static_cast<std::size_t>(cap))
        fatalerror("Writing " + std::string(kind) + " overflows file buffer, MAXBUF: " + std::to_string(cap));
    if (n == 0) return;
    // A text that would end on the last character also flushes first.
    if (pos + static_cast<int>(n) > cap) flushfilebuf();
    buf.replace(static_cast<std::size_t>(pos - 1), n, text.substr(0, n));
    pos += static_cast<int>(n);
}

void FileBuffer::clearfilebuf() {
    pos = 1;
}

void FileBuffer::flushfilebuf() {
    if (unit < 1 || pos <= 1) return;
    int rc = rt::write_line(unit, std::string_view(buf).substr(0, static_cast<std::size_t>(pos - 1)));
    if (rc == 0) rc = rt::flush(unit);
    if (rc != 0) fatalerrorstat(rc, "Error flushing file buffer to file.\nFile: " + rt::file_name(unit));
    pos = 1;
}

}  // namespace tnw::filebuffermod

namespace tnw::filebufferbinarymod {

void FileBufferBinary::openfilebufb(int u) {
    if (u <= 0) fatalerror("File buffer expects file unit > 0");
    unit = u;
    committed = 0;
    current = 0;
}

void FileBufferBinary::closefilebufb() {
    unit = -1;
    committed = 0;
    current = 0;
}

bool FileBufferBinary::validfilebufb() const {
    // The unit layer keeps the action of a connection to itself; a unit open for unformatted
    // transfers is taken as fit for the records.
    if (unit < 1) return false;
    return rt::is_open(unit) && rt::unit_form(unit) == rt::Form::unformatted;
}

void FileBufferBinary::writebytes(const void* data, std::size_t nbytes) {
    if (rt::is_open(unit) && rt::unit_access(unit) == rt::Access::stream) {
        if (int rc = rt::stream_write(unit, data, nbytes); rc != 0)
            rt::io_error(
                rc, "Write error on unit " + std::to_string(unit) + ", file '" + rt::file_name(unit) + "'");
        return;
    }
    rt::RecordWriter w(unit);
    w.put_bytes(data, nbytes);
    w.end();
}

void FileBufferBinary::writefilebufb_s(std::string_view text) {
    writebytes(text.data(), text.size());
}
void FileBufferBinary::writefilebufb_l(bool value) {
    const std::int32_t v = value ? 1 : 0;
    writebytes(&v, sizeof v);
}
void FileBufferBinary::writefilebufb_i4(std::int32_t value) {
    writebytes(&value, sizeof value);
}
void FileBufferBinary::writefilebufb_i8(std::int64_t value) {
    writebytes(&value, sizeof value);
}
void FileBufferBinary::writefilebufb_r4(float value) {
    writebytes(&value, sizeof value);
}
void FileBufferBinary::writefilebufb_r8(double value) {
    writebytes(&value, sizeof value);
}
void FileBufferBinary::writefilebufb_lvec(std::span<const bool> values) {
    std::vector<std::int32_t> items(values.size());
    std::transform(values.begin(), values.end(), items.begin(), [](bool b) { return b ? 1 : 0; });
    writebytes(items.data(), items.size() * sizeof(std::int32_t));
}
void FileBufferBinary::writefilebufb_i4vec(std::span<const std::int32_t> values) {
    writebytes(values.data(), values.size_bytes());
}
void FileBufferBinary::writefilebufb_i8vec(std::span<const std::int64_t> values) {
    writebytes(values.data(), values.size_bytes());
}
void FileBufferBinary::writefilebufb_r4vec(std::span<const float> values) {
    writebytes(values.data(), values.size_bytes());
}
void FileBufferBinary::writefilebufb_r8vec(std::span<const double> values) {
    writebytes(values.data(), values.size_bytes());
}

void FileBufferBinary::clearfilebufb() {
    if (unit < 1) return;
    current = rt::tell(unit);
    if (current == committed) return;
    // Leaving the records of a failed step in the file would corrupt the series: a rollback
    // that cannot be made stops the run.
    // The file is cut at the commit too, so that it never holds a step that was not accepted,
    // whatever the records written after the rollback.
    int rc = rt::seek(unit, committed);
    if (rc == 0) rc = rt::endfile(unit);
    if (rc != 0)
        fatalerrorstat(rc, "Error rolling back file buffer to byte " + std::to_string(committed) +
                               " of file " + rt::file_name(unit));
    current = committed;
}

void FileBufferBinary::flushfilebufb() {
    if (unit < 1) return;
    // A commit the system did not take would count records as kept that are not in the file.
    if (int rc = rt::flush(unit); rc == rt::iostat::write_error)
        fatalerrorstat(rc, "Error flushing file buffer to file.\nFile: " + rt::file_name(unit));
    committed = current = rt::tell(unit);
}

}  // namespace tnw::filebufferbinarymod
