// Writers and readers of the binary array files: the text header record, then the values.

#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"

#include <algorithm>
#include <cstring>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::tnwbinaryfilemod {

namespace {

// Fills columns 56-60. isnewerfileformat and parsetnwbinfileheader compare exactly five characters
// with it, so its length is part of the layout.
constexpr std::string_view kMagic = "#!TNW";
// Used both for padding the header and for reading it back. The 88-byte buffer in read_prefix is
// this length plus two 4-byte length words, so the two must change together.
constexpr std::size_t kHeaderLength = 80;

// Length words are little-endian like the values, which are written exactly as held in memory.
void put_word(unsigned char* m, std::int32_t v) {
    // The bytes go out in the host's own order, so the little-endian layout rests on a
    // little-endian host. Copying with memcpy puts no alignment demand on m.
    std::memcpy(m, &v, 4);
}

std::int32_t get_word(const unsigned char* m) {
    std::int32_t v = 0;
    std::memcpy(&v, m, 4);
    return v;
}

// Writes bytes taken from n elements spaced stride apart, in one transfer when they are
// contiguous and through a small gathering block otherwise.
template <class T>
int put_elements(int unit, const T* p, std::int64_t n, std::int64_t stride) {
    // An empty transfer counts as success and p is not touched, so p may be null here.
    if (n <= 0) return 0;
    if (stride == 1) return rt::stream_write(unit, p, sizeof(T) * static_cast<std::size_t>(n));
    // The block lives on the stack. With n = 10000 the loop makes transfers of 4096, 4096 and 1808
    // elements, which lie back to back in the file because nothing is written between them.
    constexpr std::int64_t kBlock = 4096;
    T block[kBlock];
    for (std::int64_t done = 0; done < n;) {
        const std::int64_t k = std::min(kBlock, n - done);
        for (std::int64_t i = 0; i < k; ++i) block[i] = p[(done + i) * stride];
        if (int rc = rt::stream_write(unit, block, sizeof(T) * static_cast<std::size_t>(k)); rc != 0)
            return rc;
        done += k;
    }
    return 0;
}

// One unformatted sequential record of n values spaced stride apart. A record too long for one
// length word is written in the runtime's subrecord form.
template <class T>
int write_value_record(int unit, const T* p, std::int64_t n, std::int64_t stride) {
    // A negative count is treated as zero and still gives a record: two length words of 0 with
    // nothing between them.
    const std::int64_t count = std::max<std::int64_t>(n, 0);
    // Computed in 64 bits so that the size can be compared with the limit before it is narrowed.
    // For example, 1000 doubles give 8000 bytes, and 8000 is the number stored in both length
    // words.
    const std::int64_t bytes = count * static_cast<std::int64_t>(sizeof(T));
    // RecordWriter takes the values one at a time and splits the record itself. The branch below
    // writes the framing by hand so that contiguous data can go out in one transfer.
    if (bytes > rt::subrecord_limit()) {
        rt::RecordWriter w(unit);
        for (std::int64_t i = 0; i < count; ++i) w.put(p[i * stride]);
        int status = 0;
        w.end(&status);
        return status;
    }
    unsigned char marker[4];
    put_word(marker, static_cast<std::int32_t>(bytes));
    int rc = rt::stream_write(unit, marker, 4);
    if (rc == 0) rc = put_elements(unit, p, count, stride);
    // The closing word repeats the opening one. The first step that fails stops the later ones,
    // and its status is what the caller gets.
    if (rc == 0) rc = rt::stream_write(unit, marker, 4);
    return rc;
}

// Opens the file on a unit of the pool; a failed open stops the run.
int open_on_unit(std::string_view filename, rt::OpenStatus status, rt::Access access, rt::Action action) {
    // The caller owns the returned unit and hands it back with freeunit once its transfers are
    // done.
    const int unit = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = status;
    opt.form = rt::Form::unformatted;
    opt.access = access;
    opt.action = action;
    // The file is opened under its name without trailing blanks, while checkfileopen gets the name
    // as it was passed.
    checkfileopen(rt::open(unit, rt::rtrim(filename), opt), filename);
    return unit;
}

// Creates (or replaces) the file for writing records.
int create_file(std::string_view filename) {
    return open_on_unit(filename, rt::OpenStatus::replace, rt::Access::sequential, rt::Action::write);
}

// An empty range passes whatever its bounds are, for example 5..4 on an array of no elements. For
// n = 10 the range 3..10 passes and 3..11 does not.
void check_positions(int first, int last, std::int64_t n) {
    TNW_CHECK(last < first || (first >= 1 && last <= n), "binary array write: positions outside the array");
}

// writeformattedheader only hands back a status; this wrapper turns a non-zero one into a stop
// that names the file.
void write_header_or_stop(int unit, std::string_view filename, std::string_view description,
                          std::string_view typecode, int numcomponents, int numvalues) {
    int status = 0;
    writeformattedheader(unit, description, typecode, numcomponents, numvalues, status);
    if (status != 0) fatalerrorstat(status, "Error writing header to file " + rt::rtrim(filename));
}

[[noreturn]] void values_write_failed(int status, std::string_view filename) {
    fatalerrorstat(status, "Error writing values to file " + rt::rtrim(filename));
}

// Writes the header record and then a single value record. The positions are checked before
// create_file, because opening with the replace status gives up the old contents of the file.
template <class T>
void write_1d(std::string_view filename, std::string_view description, int first, int last, View1<T> v,
              std::string_view typecode) {
    check_positions(first, last, v.n);
    const int unit = create_file(filename);
    write_header_or_stop(unit, filename, description, typecode, 1, last - first + 1);
    // With first = 3 and last = 7 the count is 5 and start lies 2 strides past v.p.
    const std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
    // The offset is applied only when there is something to write, since an empty view may have a
    // null pointer or a first position outside the array.
    const T* start = count > 0 ? v.p + static_cast<std::int64_t>(first - 1) * v.stride : v.p;
    if (int rc = write_value_record(unit, start, count, v.stride); rc != 0) values_write_failed(rc, filename);
    newfileunitmod::freeunit(unit);
}

// Writes the same values in one of two record orders. For 3 items of 2 components the current
// layout gives 2 records of 3 values, and the legacy layout gives 3 records of 2 values.
template <class T>
void write_2d(std::string_view filename, std::string_view description, int first, int last, View2<T> v,
              std::string_view typecode) {
    check_positions(first, last, v.n1);
    // The component count comes from the second extent of the view, and a negative extent counts
    // as 0.
    const int ncomp = v.n2 > 0 ? static_cast<int>(v.n2) : 0;
    const int unit = create_file(filename);
    write_header_or_stop(unit, filename, description, typecode, ncomp, last - first + 1);
    const std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
    // Takes 1-based positions. In a 10 by 3 column-major array (stride1 = 1, stride2 = 10), item 2
    // of component 3 is at offset 1 + 20 = 21.
    auto at = [&](std::int64_t i, std::int64_t k) { return v.p + (i - 1) * v.stride1 + (k - 1) * v.stride2; };
    int rc = 0;
    // formattedheader tests the same flag, so it must not change between the header and the
    // values: readers choose the record order from the header alone.
    if (!writelegacybinformat) {
        // With an empty range this still writes one empty record per component, whereas the legacy
        // loop then writes no record after the header.
        for (int k = 1; k <= ncomp && rc == 0; ++k)
            rc = write_value_record(unit, count > 0 ? at(first, k) : v.p, count, v.stride1);
    } else {
        // The 64-bit index lets the loop end even when last is the largest int. Each record steps
        // across the components of one item, hence stride2.
        for (std::int64_t i = first; i <= last && rc == 0; ++i)
            rc = write_value_record(unit, ncomp > 0 ? at(i, 1) : v.p, ncomp, v.stride2);
    }
    if (rc != 0) values_write_failed(rc, filename);
    newfileunitmod::freeunit(unit);
}

// ---- reading ----

// An existing file read as records, or as a plain byte stream.
int open_records(std::string_view filename) {
    return open_on_unit(filename, rt::OpenStatus::old, rt::Access::sequential, rt::Action::read);
}
// Stream access makes the length words around each record visible as ordinary bytes, which
// read_prefix depends on. Sequential access consumes them itself.
int open_bytes(std::string_view filename) {
    return open_on_unit(filename, rt::OpenStatus::old, rt::Access::stream, rt::Action::read);
}

// The file name is appended directly to what, so each message passed in ends with its own blank.
[[noreturn]] void read_failed(int status, std::string_view what, std::string_view filename) {
    input_error_stat(status, std::string(what) + rt::rtrim(filename));
}

// A failure of a transfer that reported no status of its own still gets a non-zero number.
int failure_status(int status) {
    return status != 0 ? status : rt::iostat::end_of_record;
}

// With n below 1 any span passes, even a default one with a null pointer, because the readers then
// store nothing.
template <class T>
void check_room(const Span1<T>& s, int n) {
    TNW_CHECK(n < 1 || s.n >= n, "binary array read: the array is shorter than the values to read");
}

// Reads record 1 as 80 characters.
std::string read_header_record(int unit, std::string_view filename) {
    int status = 0;
    rt::RecordReader rec(unit, &status);
    std::string text;
    // The status is tested first, so no characters are requested from a record that could not be
    // started.
    if (status != 0 || !rec.get(text, kHeaderLength))
        read_failed(failure_status(rec.status()), "Error reading header from file ", filename);
    return text;
}

void give_header(std::string* header, const std::string& text) {
    if (header) *header = text;
}

// The next record into n places of dest; false on failure with status set.
template <class T>
bool read_into(int unit, T* p, std::int64_t n, std::int64_t stride, int& status) {
    // Each call makes its own reader and so takes one record. Values beyond n are left behind, and
    // the next call starts at the following record.
    rt::RecordReader rec(unit, &status);
    if (status != 0) return false;
    // Contiguous places are filled in one bulk call; spaced ones go through the strided form.
    const bool ok = stride == 1 ? rec.get_n(p, std::max<std::int64_t>(n, 0)) : rec.get_strided(p, n, stride);
    if (!ok) status = failure_status(rec.status());
    return ok;
}

// With n below 1 the file is still opened and its header read, so an unreadable file stops the run
// even when no values are wanted. The header's type code and counts are not compared with T or n;
// the caller must ask for the type the file holds.
template <class T>
void read_plain(std::string_view filename, int n, Span1<T> values, std::string* header) {
    check_room(values, n);
    const int unit = open_records(filename);
    const std::string text = read_header_record(unit, filename);
    give_header(header, text);
    if (n >= 1) {
        int status = 0;
        if (!read_into(unit, values.p, n, values.stride, status))
            read_failed(status, "Error reading values from file ", filename);
    }
    newfileunitmod::freeunit(unit);
}

// Components of a multi-component file into n places of each of comps; named tells whether a
// failure names the component.
template <class T>
void read_components(std::string_view filename, int n, const std::vector<Span1<T>*>& comps, bool named,
                     std::string* header) {
    // Every component is checked before the file is opened, so a short array is found before any
    // value is stored.
    for (auto* c : comps) check_room(*c, n);
    const int unit = open_records(filename);
    const std::string text = read_header_record(unit, filename);
    give_header(header, text);
    int status = 0;
    // The layout is recognised from the file's own header. writelegacybinformat governs writing
    // only, so both kinds of file can be read in one run.
    if (isnewerfileformat(text)) {
        // Records come in sequence: comps[0] is filled from record 2, comps[1] from record 3 and
        // so on. The order of comps must therefore be the component order of the file.
        for (std::size_t k = 0; k < comps.size(); ++k) {
            if (n < 1) continue;
            if (!read_into(unit, comps[k]->p, n, comps[k]->stride, status)) {
                if (named)
                    read_failed(status,
                                "Error reading component " + std::to_string(k + 1) + " values from file ",
                                filename);
                read_failed(status, "Error reading values from file ", filename);
            }
        }
    } else {
        // Here each record holds one item. For n = 2 and components x and y, record 2 gives x(1),
        // y(1) and record 3 gives x(2), y(2).
        for (int i = 1; i <= n; ++i) {
            rt::RecordReader rec(unit, &status);
            bool ok = status == 0;
            // One value is taken per component, stopping at the first that cannot be read.
            for (std::size_t k = 0; ok && k < comps.size(); ++k)
                ok = rec.get(comps[k]->p[static_cast<std::int64_t>(i - 1) * comps[k]->stride]);
            if (!ok) read_failed(failure_status(rec.status()), "Error reading values from file ", filename);
        }
    }
    newfileunitmod::freeunit(unit);
}

// Turns each column into a one-dimensional span and hands them to read_components. Failures are
// reported without a component number.
template <class T>
void read_2d(std::string_view filename, int n, Span2<T> v, std::string* header) {
    std::vector<Span1<T>> cols;
    for (std::int64_t k = 1; k <= v.n2; ++k) cols.emplace_back(v.p + (k - 1) * v.stride2, v.n1, v.stride1);
    std::vector<Span1<T>*> ptrs;
    // The pointers are taken only after cols is complete, because emplace_back may move the spans
    // to new storage while the vector grows.
    for (auto& c : cols) ptrs.push_back(&c);
    read_components(filename, n, ptrs, false, header);
}

// Reads the first 92 bytes: the framed header and the leading length word of the value record.
// Returns the length word.
std::int32_t read_prefix(int unit, std::string_view filename, std::string_view header_message,
                         std::string* header) {
    // 88 bytes are the 4-byte length word, the 80 characters and the closing 4-byte word; the text
    // therefore starts at offset 4.
    unsigned char head[88];
    if (int rc = rt::stream_read(unit, head, sizeof head); rc != 0) read_failed(rc, header_message, filename);
    if (header) header->assign(reinterpret_cast<const char*>(head) + 4, kHeaderLength);
    unsigned char word[4];
    if (int rc = rt::stream_read(unit, word, 4); rc != 0)
        read_failed(rc, "Error reading block size from file ", filename);
    // The unit is now positioned at byte 92, the first value, which is where read_safe continues.
    return get_word(word);
}

// Works on the byte stream so that the stored record length can be compared with n before any
// value is stored. The header has already been handed out by then.
template <class T>
void read_safe(std::string_view filename, int n, Span1<T> values, std::string* header) {
    check_room(values, n);
    const int unit = open_bytes(filename);
    const std::int32_t length = read_prefix(unit, filename, "Error reading header from file ", header);
    // A length word of 4000 means 500 values for double and 1000 for float, so a file of the other
    // value size normally shows up as a mismatch.
    const std::int32_t infile = length / static_cast<std::int32_t>(sizeof(T));
    if (infile != n)
        input_error("Size mismatch reading file " + rt::rtrim(filename) + "\nNum values in file: " +
                    std::to_string(infile) + "\nNum values to read: " + std::to_string(n));
    if (n >= 1) {
        int rc = 0;
        if (values.stride == 1) {
            rc = rt::stream_read(unit, values.p, sizeof(T) * static_cast<std::size_t>(n));
        } else {
            // Each stream read continues where the previous one ended, so the packed file values
            // land one by one in the spaced places.
            for (int i = 0; i < n && rc == 0; ++i)
                rc = rt::stream_read(unit, values.p + i * values.stride, sizeof(T));
        }
        if (rc != 0) read_failed(rc, "Error reading values from file ", filename);
    }
    newfileunitmod::freeunit(unit);
}

// An integer field of the header; a field that does not read as one stops the run.
int header_integer(std::string_view field, std::string_view what) {
    int value = 0;
    int status = 0;
    stringhelpersmod::str2i4(field, value, &status);
    if (status != 0)
        fatalerrorstat(status, "Failed to parse " + std::string(what) +
                                   " from binary file header. String: \"" + std::string(field) + "\"");
    return value;
}

}  // namespace

// ---- writers ----

std::string formattedheader(std::string_view description, std::string_view typecode, int numcomponents,
                            int numvalues) {
    // For an empty or all-blank description the search returns npos. The minimum turns that into
    // the text's size, for which substr gives an empty text instead of throwing.
    const std::size_t lead = std::min(description.find_first_not_of(' '), description.size());
    // In the legacy layout this is the whole header, so the description may use all 80 columns.
    // Otherwise the fields placed below overwrite columns 56-80 and only the first 55 survive.
    std::string text = rt::padded(description.substr(lead), kHeaderLength);
    if (!writelegacybinformat) {
        // Replaces exactly width characters at a 1-based column by a text brought to that same
        // width, so the header keeps its 80 characters.
        auto place = [&text](std::size_t col, std::size_t width, std::string_view s) {
            text.replace(col - 1, width, rt::padded(s, width));
        };
        place(56, 5, kMagic);
        place(61, 3, "001");
        place(64, 2, "LE");
        place(66, 3, typecode);
        // 3 components give "03", and 1500 values give "0000001500" in the next field. Together
        // the six fields take 5 + 3 + 2 + 3 + 2 + 10 = 25 columns, 56 to 80.
        place(69, 2, stringhelpersmod::tostring_i4(numcomponents, "(I2.2)"));
        place(71, 10, stringhelpersmod::tostring_i4(numvalues, "(I10.10)"));
    }
    return text;
}

void writeformattedheader(int unit, std::string_view description, std::string_view typecode,
                          int numcomponents, int numvalues, int& status) {
    rt::RecordWriter w(unit);
    w.put(formattedheader(description, typecode, numcomponents, numvalues));
    w.end(&status);
}

// The type code must agree with the element type of the view, since the code in the header is the
// only record of the type in the file.
void write_i4_1d(std::string_view filename, std::string_view description, int first, int last,
                 View1<std::int32_t> values) {
    write_1d(filename, description, first, last, values, "I04");
}
void write_r4_1d(std::string_view filename, std::string_view description, int first, int last,
                 View1<float> values) {
    write_1d(filename, description, first, last, values, "R04");
}
void write_r8_1d(std::string_view filename, std::string_view description, int first, int last,
                 View1<double> values) {
    write_1d(filename, description, first, last, values, "R08");
}
void write_r4_2d(std::string_view filename, std::string_view description, int first, int last,
                 View2<float> values) {
    write_2d(filename, description, first, last, values, "R04");
}
void write_r8_2d(std::string_view filename, std::string_view description, int first, int last,
                 View2<double> values) {
    write_2d(filename, description, first, last, values, "R08");
}

// ---- readers ----

void read_i4_1d(std::string_view filename, int n, Span1<std::int32_t> values, std::string* header) {
    read_plain(filename, n, values, header);
}
void read_r4_1d(std::string_view filename, int n, Span1<float> values, std::string* header) {
    read_plain(filename, n, values, header);
}
void read_r8_1d(std::string_view filename, int n, Span1<double> values, std::string* header) {
    read_plain(filename, n, values, header);
}

// The order in the braces is the component order in the file and gives the number used in error
// messages. T has to be spelled out because it cannot be deduced from a braced list.
void read_r4_vec2(std::string_view filename, int n, Span1<float> x, Span1<float> y, std::string* header) {
    read_components<float>(filename, n, {&x, &y}, true, header);
}
void read_r8_vec2(std::string_view filename, int n, Span1<double> x, Span1<double> y, std::string* header) {
    read_components<double>(filename, n, {&x, &y}, true, header);
}
void read_r4_vec3(std::string_view filename, int n, Span1<float> x, Span1<float> y, Span1<float> z,
                  std::string* header) {
    read_components<float>(filename, n, {&x, &y, &z}, true, header);
}
void read_r8_vec3(std::string_view filename, int n, Span1<double> x, Span1<double> y, Span1<double> z,
                  std::string* header) {
    read_components<double>(filename, n, {&x, &y, &z}, true, header);
}
// Component 4 is xy, 5 is yz and 6 is zx. A file written with another order of the shear terms
// would be read without an error.
void read_r4_tensor(std::string_view filename, int n, Span1<float> xx, Span1<float> yy, Span1<float> zz,
                    Span1<float> xy, Span1<float> yz, Span1<float> zx, std::string* header) {
    read_components<float>(filename, n, {&xx, &yy, &zz, &xy, &yz, &zx}, true, header);
}
void read_r8_tensor(std::string_view filename, int n, Span1<double> xx, Span1<double> yy, Span1<double> zz,
                    Span1<double> xy, Span1<double> yz, Span1<double> zx, std::string* header) {
    read_components<double>(filename, n, {&xx, &yy, &zz, &xy, &yz, &zx}, true, header);
}
void read_r4_2d(std::string_view filename, int n, Span2<float> values, std::string* header) {
    read_2d(filename, n, values, header);
}
void read_r8_2d(std::string_view filename, int n, Span2<double> values, std::string* header) {
    read_2d(filename, n, values, header);
}

void read_safe_i4_1d(std::string_view filename, int n, Span1<std::int32_t> values, std::string* header) {
    read_safe(filename, n, values, header);
}
void read_safe_r4_1d(std::string_view filename, int n, Span1<float> values, std::string* header) {
    read_safe(filename, n, values, header);
}
void read_safe_r8_1d(std::string_view filename, int n, Span1<double> values, std::string* header) {
    read_safe(filename, n, values, header);
}

// Reads only the first 92 bytes, so the cost does not depend on the file size. A length word of
// 8000 with valuesize 8 gives 1000. In a legacy multi-component file the first value record is a
// single item, so the result is the component count there.
int numvalswork_1d(std::string_view filename, int valuesize) {
    const int unit = open_bytes(filename);
    const std::int32_t length = read_prefix(unit, filename, "Error reading header data from file ", nullptr);
    newfileunitmod::freeunit(unit);
    return length / valuesize;
}
int numvals_i4_1d(std::string_view filename) {
    return numvalswork_1d(filename, 4);
}
int numvals_r4_1d(std::string_view filename) {
    return numvalswork_1d(filename, 4);
}
int numvals_r8_1d(std::string_view filename) {
    return numvalswork_1d(filename, 8);
}

// ---- header services ----

std::string readtnwbinfileheader(std::string_view filename) {
    const int unit = open_records(filename);
    std::string text = read_header_record(unit, filename);
    newfileunitmod::freeunit(unit);
    return text;
}

bool isnewerfileformat(std::string_view header) {
    // The size is tested first because substr throws when its start lies beyond the end of the
    // text.
    return header.size() >= 60 && header.substr(55, 5) == kMagic;
}

// Splits the header by fixed columns, except that the border between time stamp and description is
// the first blank after the first word. Numeric fields are parsed only when the magic text is
// present.
BinaryFileHeader parsetnwbinfileheader(std::string_view header) {
    BinaryFileHeader h;
    const std::size_t length = header.size();
    if (length < kHeaderLength)
        fatalerror("Binary file header is too short. Expected at least 80 characters but found only " +
                   std::to_string(length) + ".");
    // Columns are 1-based below; only the part up to the last non-blank character is searched.
    const int trimmed = stringhelpersmod::trimmed_length(header);
    // p becomes the column of the first non-blank character and q that of the blank ending the
    // first word, or one past the last non-blank character.
    int p = 1;
    while (p <= trimmed && header[p - 1] == ' ') ++p;
    if (p >= 55) fatalerror("Invalid binary file header format. Timestamp missing or malformed.");
    int q = p;
    while (q <= trimmed && header[q - 1] != ' ') ++q;
    // An all-blank header gives trimmed = 0 and p = q = 1, and is caught here by q <= 1. A first
    // word that reaches column 54 or beyond gives q >= 55.
    if (q <= 1 || q >= 55)
        fatalerror("Invalid binary file header format. Timestamp not terminated by space.");
    // With q = 20 the time stamp is columns 1-19 and the description columns 21-55; column 20 is
    // the separating blank. As q is 2 to 54 here, the limits of 54 do not cut anything.
    h.timestamp = rt::rtrim(header.substr(0, std::min(q - 1, 54)));
    h.description = rt::rtrim(header.substr(q, std::min(55 - q, 54)));
    h.magic = std::string(header.substr(55, 5));
    h.islegacy = h.magic != kMagic;
    // A legacy header keeps the defaults for the remaining fields: version -1, byte order "UK",
    // type "UNK" and counts of 0.
    if (h.islegacy) return h;
    h.version = header_integer(header.substr(60, 3), "file version number");
    h.byteorder = std::string(header.substr(63, 2));
    h.datatype = std::string(header.substr(65, 3));
    h.numcomponents = header_integer(header.substr(68, 2), "number of components");
    if (h.numcomponents < 1)
        fatalerror("Invalid number of components in binary file header: " + std::to_string(h.numcomponents));
    h.numvalues = header_integer(header.substr(70, 10), "number of values");
    // An empty domain or continuum is written with a count of 0, which reads back as no values.
    if (h.numvalues < 0)
        fatalerror("Invalid number of values in binary file header: " + std::to_string(h.numvalues));
    return h;
}

}  // namespace tnw::tnwbinaryfilemod
