// Output held back until a time step is accepted.
//
// FileBuffer keeps the text of one line of a formatted file in memory: the writer of a time series
// clears it, composes the step's line value by value, and the accepted step flushes it as one
// record. FileBufferBinary writes unformatted records straight to its file and remembers the file
// position of its last commit, so that the records of a failed step can be rolled back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tnw::filebuffermod {

// Capacity of a buffer whose binder asks for none.
inline constexpr int default_capacity = 4096;

class FileBuffer {
  public:
    // Unit the text goes to; 0 while the buffer is not bound.
    int unit = 0;
    // 1-based position of the next free character of buf: pos - 1 characters are pending.
    int pos = 1;
    // The pending text; its size is the capacity.
    std::string buf;

    // Binds the buffer to unit (>= 1) with the given capacity, dropping any pending text. The file
    // itself is neither opened nor checked.
    void openfilebuf(int unit, int capacity = default_capacity);
    // Flushes, then unbinds and releases the text. The file stays open.
    void closefilebuf();
    // Append one value formatted with a format text such as "(ES23.15e3)", or in free form when the
    // format is empty. The field's leading blanks are kept, its trailing blanks dropped.
    void writereal8(double value, std::string_view format = {});
    void writereal4(float value, std::string_view format = {});
    void writeint4(std::int32_t value, std::string_view format = {});
    void writestring(std::string_view text);
    // Appends text without its trailing blanks; kind names the value in the overflow message.
    // Text that would not fit behind the pending text first flushes that as a line of its own.
    void appendtobuffer(std::string_view text, std::string_view kind);
    // Drops the pending text.
    void clearfilebuf();
    // Writes the pending text as one record and flushes the unit; nothing when empty or unbound.
    void flushfilebuf();

    int capacity() const { return static_cast<int>(buf.size()); }

  private:
    void appendformatted(const std::string& text, std::string_view kind, std::string_view format);
};

}  // namespace tnw::filebuffermod

namespace tnw::filebufferbinarymod {

class FileBufferBinary {
  public:
    // Unformatted unit written to; -1 while not bound.
    int unit = -1;
    // Byte offset of the file at the last commit.
    std::int64_t committed = 0;
    // Byte offset last taken from the file by a rollback or commit.
    std::int64_t current = 0;

    // Binds the buffer to unit (> 0) with both positions at the start of the file.
    void openfilebufb(int unit);
    // Unbinds without committing or closing the file.
    void closefilebufb();
    // True when the unit is open for unformatted output.
    bool validfilebufb() const;

    // One record each, framed as the unit was opened (length words on sequential units).
    void writefilebufb_s(std::string_view text);
    void writefilebufb_l(bool value);
    void writefilebufb_i4(std::int32_t value);
    void writefilebufb_i8(std::int64_t value);
    void writefilebufb_r4(float value);
    void writefilebufb_r8(double value);
    void writefilebufb_lvec(std::span<const bool> values);
    void writefilebufb_i4vec(std::span<const std::int32_t> values);
    void writefilebufb_i8vec(std::span<const std::int64_t> values);
    void writefilebufb_r4vec(std::span<const float> values);
    void writefilebufb_r8vec(std::span<const double> values);

    // Rolls the file back to the last commit.
    void clearfilebufb();
    // Commits what has been written.
    void flushfilebufb();

  private:
    void writebytes(const void* data, std::size_t nbytes);
};

}  // namespace tnw::filebufferbinarymod
