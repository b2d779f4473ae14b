// Unformatted sequential records on top of the unit layer: framing with 4-byte little-endian
// lengths, subrecords for long records, whole-record reads with items taken in order, and the
// errors of damaged or short records, which name the unit, the file, the record and its offset.
#include "rt/records.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <utility>

#include "rt/units.h"

namespace tnw::rt {

namespace detail {
// Defined with the unit table: the count of records passed on unit (-1 when unknown), or nullptr.
std::int64_t* record_counter(int unit);
}  // namespace detail

namespace {

// A subrecord of this size with its two 4-byte markers comes to 2147483647 bytes, the largest
// signed 32-bit value, and its negated length still fits a marker.
constexpr std::int64_t kMaxSubrecord = 2147483639;  // 2^31 - 9

// Read once for each record in RecordWriter::end, so a change made meanwhile cannot split one
// record by two different limits.
std::atomic<std::int64_t> g_limit{kMaxSubrecord};

// Held while the sink runs, not only while it is replaced. A sink must therefore neither set the
// trace again nor let a RecordReader end on the same thread: the mutex is not recursive.
std::mutex g_trace_mutex;
std::function<void(const std::string&)> g_trace;

// Shifts the unsigned value, so the file order is the same on every host; -5 is stored as FB FF FF
// FF.
void put_le32(unsigned char* m, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    m[0] = static_cast<unsigned char>(u);
    m[1] = static_cast<unsigned char>(u >> 8);
    m[2] = static_cast<unsigned char>(u >> 16);
    m[3] = static_cast<unsigned char>(u >> 24);
}

// Each byte is widened to unsigned before its shift, which keeps the top byte from being shifted
// into the sign of an int.
std::int32_t get_le32(const unsigned char* m) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(m[0]) | (static_cast<std::uint32_t>(m[1]) << 8) |
        (static_cast<std::uint32_t>(m[2]) << 16) | (static_cast<std::uint32_t>(m[3]) << 24));
}

// "unit 12, file 'a.gen', record 3 at byte offset 120"
std::string where(int unit, std::int64_t record_no, std::int64_t offset) {
    // A record number of 0 means unknown and is left out of the text.
    std::string s = "unit " + std::to_string(unit) + ", file '" + file_name(unit) + "'";
    if (record_no > 0) s += ", record " + std::to_string(record_no);
    s += " at byte offset " + std::to_string(offset);
    return s;
}

struct ReadFailure {
    int status = 0;
    std::string message;
};

// Reads the record that starts at the current position. Its data are appended to *into, or
// skipped when into is nullptr.
ReadFailure read_record(int unit, std::vector<char>* into, std::int64_t& record_no, std::int64_t& offset) {
    // Both outputs are set before the first possible failure, because the callers keep them for
    // later messages.
    record_no = 0;
    offset = tell(unit);
    if (!is_open(unit)) return {iostat::not_connected, "Unit " + std::to_string(unit) + " is not connected"};
    if (unit_form(unit) != Form::unformatted)
        return {iostat::wrong_access, "Unformatted record read on formatted " + where(unit, 0, offset)};
    // Not null here, since the unit was found open above. A negative count is unknown, and the
    // record then goes by number 0.
    std::int64_t* counter = detail::record_counter(unit);
    record_no = *counter >= 0 ? *counter + 1 : 0;
    const std::int64_t size = file_size(unit);

    bool first = true;
    for (;;) {
        const std::int64_t p = tell(unit);
        unsigned char m[4];
        int rc = stream_read(unit, m, 4);
        // Only a read that starts exactly at the end, before any subrecord, is a normal end of
        // file. One to three stray bytes, or an end after a subrecord that promised another, are
        // damage.
        if (rc == iostat::end_of_file && first && p == size)
            return {iostat::end_of_file, "End of file on " + where(unit, record_no, offset)};
        if (rc == iostat::end_of_file)
            return {iostat::read_error, "Read error: file ends inside the record length at byte offset " +
                                            std::to_string(p) + ", " + where(unit, record_no, offset)};
        if (rc != 0) return {rc, "Read error on " + where(unit, record_no, offset)};
        const std::int32_t lead = get_le32(m);
        // Widened before it is negated, as the lowest 32-bit value has no positive counterpart in
        // 32 bits.
        const std::int64_t len = lead < 0 ? -static_cast<std::int64_t>(lead) : lead;
        // Counts both markers as well as the data: in a 20-byte file a record at offset 0 may hold
        // at most 12 bytes. The test comes before the resize below, so a damaged length cannot
        // cause a huge allocation.
        if (lead == INT32_MIN || p + 8 + len > size)
            return {iostat::read_error, "Read error: damaged record length " + std::to_string(lead) +
                                            " runs past the end of the file (" + std::to_string(size) +
                                            " bytes), " + where(unit, record_no, offset)};
        if (into) {
            // Appending joins the data of all subrecords, and the caller sees one continuous
            // record.
            const std::size_t old = into->size();
            into->resize(old + static_cast<std::size_t>(len));
            rc = stream_read(unit, into->data() + old, static_cast<std::size_t>(len));
        } else if (len > 65536) {
            // Long data are jumped over, which costs the unit its read-ahead and its record count;
            // the count is put back after the loop.
            rc = seek(unit, p + 4 + len);
        } else {
            // Short data are read through in pieces, 10000 bytes as 4096, 4096 and 1808, which
            // keeps the read-ahead in use.
            char scratch[4096];
            for (std::int64_t left = len; left > 0 && rc == 0;) {
                const auto k = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof scratch));
                rc = stream_read(unit, scratch, k);
                left -= static_cast<std::int64_t>(k);
            }
        }
        if (rc == 0) rc = stream_read(unit, m, 4);
        // Any failure here, even an end of file, becomes a read error: a caller that loops until
        // end of file must not take a cut-off record for a normal end.
        if (rc != 0)
            return {iostat::read_error, "Read error inside the record, " + where(unit, record_no, offset)};
        const std::int32_t trail = get_le32(m);
        // The trailing length is negative exactly when the subrecord continues an earlier one.
        const bool trail_ok = first ? trail == len : trail == -len;
        if (!trail_ok || (len == 0 && lead < 0))
            return {iostat::read_error, "Read error: damaged record, leading length " + std::to_string(lead) +
                                            " and trailing length " + std::to_string(trail) +
                                            " disagree at byte offset " + std::to_string(p) + ", " +
                                            where(unit, record_no, offset)};
        first = false;
        // A leading length that is not negative marks the last subrecord.
        if (lead >= 0) break;
    }
    // Looked up again: a seek above marks the counter unknown.
    *detail::record_counter(unit) = record_no > 0 ? record_no : -1;
    return {};
}

}  // namespace

void set_subrecord_limit(std::int64_t bytes) {
    // The lower bound of 1 makes each pass of the writing loop advance; the upper one keeps every
    // length within its marker.
    g_limit.store(std::clamp<std::int64_t>(bytes, 1, kMaxSubrecord));
}

std::int64_t subrecord_limit() {
    return g_limit.load();
}

void set_record_trace(std::function<void(const std::string&)> sink) {
    // Waits for a sink that is running. An empty function turns the trace off.
    std::lock_guard<std::mutex> lock(g_trace_mutex);
    g_trace = std::move(sink);
}

// Only gathers bytes in memory, in the host's own representation; the file is untouched until
// end().
RecordWriter& RecordWriter::put_bytes(const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    buf_.insert(buf_.end(), c, c + n);
    return *this;
}

RecordWriter& RecordWriter::put_logicals(const bool* p, std::int64_t n) {
    // Goes through the bool overload of put, so three logicals add 12 bytes and not 3.
    for (std::int64_t i = 0; i < n; ++i) put(p[i]);
    return *this;
}

int RecordWriter::end(int* status) {
    int rc = 0;
    std::string message;
    const std::int64_t offset = tell(unit_);
    if (!is_open(unit_)) {
        rc = iostat::not_connected;
        message = "Unit " + std::to_string(unit_) + " is not connected";
    } else if (unit_form(unit_) != Form::unformatted) {
        rc = iostat::wrong_access;
        message = "Unformatted record write on formatted " + where(unit_, 0, offset);
    } else {
        const std::int64_t limit = subrecord_limit();
        const auto total = static_cast<std::int64_t>(buf_.size());
        std::int64_t done = 0;
        bool first = true;
        // The body runs at least once, so an empty record is still written, as two zero markers.
        do {
            const std::int64_t len = std::min(limit, total - done);
            const bool more = done + len < total;
            unsigned char lead[4], trail[4];
            // With a limit of 10, a record of 25 bytes gets leading lengths -10, -10, 5 and
            // trailing lengths 10, -10, -5. Reading forward uses the leading signs, backspace the
            // trailing ones.
            put_le32(lead, static_cast<std::int32_t>(more ? -len : len));
            put_le32(trail, static_cast<std::int32_t>(first ? len : -len));
            rc = stream_write(unit_, lead, 4);
            if (rc == 0 && len > 0)
                rc = stream_write(unit_, buf_.data() + done, static_cast<std::size_t>(len));
            if (rc == 0) rc = stream_write(unit_, trail, 4);
            done += len;
            first = false;
        } while (rc == 0 && done < total);
        std::int64_t* counter = detail::record_counter(unit_);
        // The count moves only after the whole record is written, and an unknown count stays
        // unknown.
        if (rc != 0) {
            message = "Write error on " + where(unit_, *counter >= 0 ? *counter + 1 : 0, offset);
        } else if (*counter >= 0) {
            ++*counter;
        }
    }
    // Emptied on failure too, and before the error handler is called: the writer starts its next
    // record clean, and a failed one is not kept for a retry.
    buf_.clear();
    if (status)
        *status = rc;
    else if (rc != 0)
        io_error(rc, message);
    return rc;
}

RecordReader::RecordReader(int unit, int* status) : unit_(unit), status_out_(status) {
    // A failed read can leave part of the data in buf_; the nonzero status is what keeps the gets
    // from handing it out.
    ReadFailure f = read_record(unit, &buf_, record_no_, offset_);
    status_ = f.status;
    if (status_out_)
        *status_out_ = status_;
    else if (status_ != 0)
        io_error(status_, f.message);
}

bool RecordReader::get(std::string& s, std::size_t n) {
    if (n > static_cast<std::size_t>(remaining())) {
        // A short record: reported without first allocating a text of the length asked for
        // (get_bytes fails before it copies anything).
        char none = 0;
        return get_bytes(&none, n);
    }
    // Needed although the length fits: the bytes may be left from a record that failed to read.
    if (status_ != 0) return false;
    s.assign(buf_.data() + pos_, n);
    pos_ += n;
    return true;
}

bool RecordReader::get_bytes(void* p, std::size_t n) {
    if (status_ != 0) return false;
    // Since pos_ never exceeds the size, the subtraction cannot wrap, and a huge n cannot overflow
    // as it could in pos_ + n.
    if (n > buf_.size() - pos_) {
        const std::string message = "Short record on " + where(unit_, record_no_, offset_) +
                                    ": the record holds " + std::to_string(buf_.size()) + " bytes, " +
                                    std::to_string(pos_ + n) + " requested";
        // The status stays set, so later gets fail too, even for items that would fit. Without a
        // status pointer io_error ends the call, and the store after it is reached only with a
        // valid pointer.
        status_ = iostat::short_record;
        if (!status_out_) io_error(iostat::short_record, message);
        *status_out_ = status_;
        return false;
    }
    // An empty item may come with a null pointer, which memcpy does not allow even for zero bytes.
    if (n > 0) std::memcpy(p, buf_.data() + pos_, n);
    pos_ += n;
    return true;
}

bool RecordReader::get_logicals(bool* p, std::int64_t n) {
    // Taken into a temporary first, so p is unchanged on failure. A negative n counts as 0.
    std::vector<std::int32_t> items(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    if (!get_bytes(items.data(), sizeof(std::int32_t) * items.size())) return false;
    // Only the lowest bit decides: 1 and -1 are true, 0 and 2 are false.
    for (std::size_t i = 0; i < items.size(); ++i) p[i] = (items[i] & 1) != 0;
    return true;
}

RecordReader::~RecordReader() {
    // A record that could not be read has no trace line; one that was read but proved too short
    // has.
    if (status_ != 0 && status_ != iostat::short_record) return;
    std::lock_guard<std::mutex> lock(g_trace_mutex);
    if (!g_trace) return;
    g_trace("Record " + std::to_string(record_no_) + " of unit " + std::to_string(unit_) + ", file '" +
            file_name(unit_) + "' at byte offset " + std::to_string(offset_) + ": expected " +
            std::to_string(pos_) + " bytes, actual " + std::to_string(buf_.size()) + " bytes");
}

int skip_record(int unit) {
    std::int64_t record_no = 0, offset = 0;
    // The same framing checks apply as in a full read, but the message is dropped and the caller
    // has only the status.
    return read_record(unit, nullptr, record_no, offset).status;
}

std::int64_t bytes_left(int unit) {
    if (!is_open(unit)) return 0;
    // A seek may place the unit beyond the end of its file, which would make the difference
    // negative.
    return std::max<std::int64_t>(file_size(unit) - tell(unit), 0);
}

std::int64_t records_passed(int unit) {
    const std::int64_t* counter = detail::record_counter(unit);
    // A closed unit, an unknown count and a unit still at its start all give 0.
    return counter && *counter > 0 ? *counter : 0;
}

std::string count_error(int unit, std::int64_t count, std::int64_t lo, std::int64_t item_bytes,
                        const RecordReader* record, std::int64_t spare) {
    if (count < lo) return "is below " + std::to_string(lo);
    // A count of zero or less that passed the lower bound needs no storage.
    if (item_bytes <= 0 || count <= 0) return {};
    // With 624 bytes left, 8-byte items pass up to a count of 78, and 79 is refused as needing
    // 632. With 5 characters left, 2 per item and a spare of 1, three items pass, as in "1 2 3".
    const std::int64_t left = record ? record->remaining() : bytes_left(unit);
    // Divided rather than multiplied: a damaged count must not overflow the product.
    if (count <= (left + spare) / item_bytes) return {};
    // The product is formed for the message only where it fits 64 bits.
    const std::string need = count > INT64_MAX / item_bytes ? std::string("more than 2^63")
                                                            : std::to_string(count * item_bytes - spare);
    return "needs " + need + (record || spare == 0 ? " bytes" : " characters") + " but " +
           std::to_string(left) + " remain in the " + (record ? "record" : "file");
}

}  // namespace tnw::rt
