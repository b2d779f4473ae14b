// Reading and writing one record of a serialised type in the form of the file open on the unit.

#include "tnwcommon/serial/serialrecords.h"

#include "rt/text.h"
#include "tnwcommon/error/error.h"

namespace tnw::serialrecords {

FileForm formof(int unit) {
    // The open test comes first, since only a connected unit has a form to ask for. Any form other
    // than unformatted counts as formatted.
    if (!rt::is_open(unit)) return FileForm::undefined;
    return rt::unit_form(unit) == rt::Form::unformatted ? FileForm::unformatted : FileForm::formatted;
}

FileForm checkedform(int unit, std::string_view message) {
    const FileForm form = formof(unit);
    if (form == FileForm::undefined) input_error(message);
    return form;
}

void write_text(int unit, FileForm form, const std::string& s, bool whole_line) {
    // Only the characters are written, not their number: the caller has to store the length itself
    // and hand it to read_text as n.
    if (form == FileForm::unformatted) {
        rt::RecordWriter w(unit);
        w.put(s);
        w.end();
    } else if (whole_line) {
        rt::write_line(unit, s);
    } else {
        rt::write_list(unit, s);
    }
}

void read_text(int unit, FileForm form, std::string& s, std::int32_t n, bool whole_line) {
    // A negative n counts as zero, so the conversion to an unsigned size cannot turn it into a
    // huge length.
    std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (form == FileForm::unformatted) {
        rt::RecordReader r(unit);
        r.get(s, len);
    } else if (whole_line) {
        std::string line;
        int st = rt::read_line(unit, line);
        if (st != 0) rt::io_error(st, "Error reading a text line from file " + rt::file_name(unit));
        // The text is padded to its length; a length beyond what the file could hold is damage.
        if (static_cast<std::int64_t>(len) > static_cast<std::int64_t>(line.size()) + rt::bytes_left(unit))
            input_error("Input error reading file " + rt::file_name(unit) +
                        ": text length = " + std::to_string(n) + " is more than the rest of the file holds");
        // Brought to the requested length, whatever the length of the line read.
        s = rt::padded(line, len);
    } else {
        std::string tok;
        int st = rt::read_list(unit, tok);
        if (st != 0) rt::io_error(st, "list-directed read failed on file " + rt::file_name(unit));
        // The same bound as for a whole line, with the item in place of the line. It is tested
        // before padding, so a damaged length does not lead to a huge allocation.
        if (static_cast<std::int64_t>(len) > static_cast<std::int64_t>(tok.size()) + rt::bytes_left(unit))
            input_error("Input error reading file " + rt::file_name(unit) +
                        ": text length = " + std::to_string(n) + " is more than the rest of the file holds");
        s = rt::padded(tok, len);
    }
}

void check_count(int unit, FileForm form, std::int64_t count, std::int64_t unformatted_bytes,
                 std::int64_t formatted_chars, std::string_view what) {
    const std::string why =
        rt::count_error(unit, count, 0, form == FileForm::unformatted ? unformatted_bytes : formatted_chars);
    // count_error returns an empty text for an acceptable count and otherwise the end of the
    // message, which then reads as name, count and reason.
    if (why.empty()) return;
    input_error("Input error reading file " + rt::file_name(unit) + ": " + std::string(what) + " = " +
                std::to_string(count) + " " + why);
}

}  // namespace tnw::serialrecords
