// Binary array files: one array of one or more components behind an 80-character text header.
//
// Layout: unformatted sequential records (a 4-byte little-endian byte count before and after each
// record). Record 1 is the header: columns 1-55 the description (the first word of which is the
// file's time stamp), then "#!TNW", the version "001", the byte order "LE", the value type "I04",
// "R04" or "R08", the component count in two digits and the value count in ten digits. Records 2
// to c+1 hold the values of component 1 to c, item after item. In the legacy layout, chosen by
// writelegacybinformat, the header is the description alone and a c-component file holds one
// record of c values per item.
//
// Every writer and reader opens, transfers and closes its own file on a unit of the file-unit pool;
// every failure stops the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/array.h"
#include "rt/check.h"

namespace tnw::tnwbinaryfilemod {

// Write the legacy layout (set once by the model file reader from the general model file).
inline bool writelegacybinformat = false;

// Read-only view of n values spaced `stride` elements apart: a whole array or a section of one.
// Position i (1-based) is p[(i - 1) * stride].
template <class T>
struct View1 {
    const T* p = nullptr;
    std::int64_t n = 0;
    std::int64_t stride = 1;

    View1() = default;
    View1(const T* data, std::int64_t count, std::int64_t step = 1) : p(data), n(count), stride(step) {}
    View1(const rt::Array<T>& a) : p(a.data()), n(a.size()) {}
    View1(const std::vector<T>& a) : p(a.data()), n(static_cast<std::int64_t>(a.size())) {}
    View1(std::span<const T> a) : p(a.data()), n(static_cast<std::int64_t>(a.size())) {}
};

// Read-only view of an items-by-components array: element (i, k) is
// p[(i - 1) * stride1 + (k - 1) * stride2].
template <class T>
struct View2 {
    const T* p = nullptr;
    std::int64_t n1 = 0;  // items
    std::int64_t n2 = 0;  // components
    std::int64_t stride1 = 1;
    std::int64_t stride2 = 0;

    View2() = default;
    View2(const T* data, std::int64_t items, std::int64_t comps, std::int64_t s1, std::int64_t s2)
        : p(data), n1(items), n2(comps), stride1(s1), stride2(s2) {}
    View2(const rt::Array2<T>& a)
        : p(a.data()), n1(a.size(1)), n2(a.size(2)), stride1(1), stride2(a.size(1)) {}
};

// Writable view of n places spaced `stride` apart.
template <class T>
struct Span1 {
    T* p = nullptr;
    std::int64_t n = 0;
    std::int64_t stride = 1;

    Span1() = default;
    Span1(T* data, std::int64_t count, std::int64_t step = 1) : p(data), n(count), stride(step) {}
    Span1(rt::Array<T>& a) : p(a.data()), n(a.size()) {}
    Span1(std::vector<T>& a) : p(a.data()), n(static_cast<std::int64_t>(a.size())) {}
    Span1(std::span<T> a) : p(a.data()), n(static_cast<std::int64_t>(a.size())) {}
};

// Writable items-by-components view.
template <class T>
struct Span2 {
    T* p = nullptr;
    std::int64_t n1 = 0;
    std::int64_t n2 = 0;
    std::int64_t stride1 = 1;
    std::int64_t stride2 = 0;

    Span2() = default;
    Span2(T* data, std::int64_t items, std::int64_t comps, std::int64_t s1, std::int64_t s2)
        : p(data), n1(items), n2(comps), stride1(s1), stride2(s2) {}
    Span2(rt::Array2<T>& a) : p(a.data()), n1(a.size(1)), n2(a.size(2)), stride1(1), stride2(a.size(1)) {}
};

// ---- writers ----
// Create (or replace) the file and write positions first..last of the array; the header's value
// count is last - first + 1 as computed. The 2-D forms write one record per component (legacy:
// one record per item) with the component count taken from the array's second extent.
void write_i4_1d(std::string_view filename, std::string_view description, int first, int last,
                 View1<std::int32_t> values);
void write_r4_1d(std::string_view filename, std::string_view description, int first, int last,
                 View1<float> values);
void write_r8_1d(std::string_view filename, std::string_view description, int first, int last,
                 View1<double> values);
void write_r4_2d(std::string_view filename, std::string_view description, int first, int last,
                 View2<float> values);
void write_r8_2d(std::string_view filename, std::string_view description, int first, int last,
                 View2<double> values);

// Writes the 80-character header record on an open unformatted unit; status receives the I/O
// status (0 on success). Reports nothing.
void writeformattedheader(int unit, std::string_view description, std::string_view typecode,
                          int numcomponents, int numvalues, int& status);
// The 80 characters of a header as writeformattedheader writes them.
std::string formattedheader(std::string_view description, std::string_view typecode, int numcomponents,
                            int numvalues);

// ---- readers ----
// The optional header receives the file's 80-character header.
// Plain readers: n values of record 2 into positions 1..n (surplus values are skipped).
void read_i4_1d(std::string_view filename, int n, Span1<std::int32_t> values, std::string* header = nullptr);
void read_r4_1d(std::string_view filename, int n, Span1<float> values, std::string* header = nullptr);
void read_r8_1d(std::string_view filename, int n, Span1<double> values, std::string* header = nullptr);

// Multi-component readers: n items into positions 1..n of each component, from either layout.
void read_r4_vec2(std::string_view filename, int n, Span1<float> x, Span1<float> y,
                  std::string* header = nullptr);
void read_r8_vec2(std::string_view filename, int n, Span1<double> x, Span1<double> y,
                  std::string* header = nullptr);
void read_r4_vec3(std::string_view filename, int n, Span1<float> x, Span1<float> y, Span1<float> z,
                  std::string* header = nullptr);
void read_r8_vec3(std::string_view filename, int n, Span1<double> x, Span1<double> y, Span1<double> z,
                  std::string* header = nullptr);
void read_r4_tensor(std::string_view filename, int n, Span1<float> xx, Span1<float> yy, Span1<float> zz,
                    Span1<float> xy, Span1<float> yz, Span1<float> zx, std::string* header = nullptr);
void read_r8_tensor(std::string_view filename, int n, Span1<double> xx, Span1<double> yy, Span1<double> zz,
                    Span1<double> xy, Span1<double> yz, Span1<double> zx, std::string* header = nullptr);
// Rows 1..n of every column of the array (the component count is its second extent).
void read_r4_2d(std::string_view filename, int n, Span2<float> values, std::string* header = nullptr);
void read_r8_2d(std::string_view filename, int n, Span2<double> values, std::string* header = nullptr);

// Checked readers: as the plain readers, but the value count stored in the file must equal n.
void read_safe_i4_1d(std::string_view filename, int n, Span1<std::int32_t> values,
                     std::string* header = nullptr);
void read_safe_r4_1d(std::string_view filename, int n, Span1<float> values, std::string* header = nullptr);
void read_safe_r8_1d(std::string_view filename, int n, Span1<double> values, std::string* header = nullptr);

// Number of values of the first value record for the given value size in bytes.
int numvalswork_1d(std::string_view filename, int valuesize);
int numvals_i4_1d(std::string_view filename);
int numvals_r4_1d(std::string_view filename);
int numvals_r8_1d(std::string_view filename);

// ---- header services ----
// The parsed header. timestamp and description are the header's columns without trailing blanks;
// magic, byteorder and datatype are the columns as they stand.
struct BinaryFileHeader {
    bool islegacy = true;
    std::string timestamp;
    std::string description;
    std::string magic = "     ";
    int version = -1;
    std::string byteorder = "UK";
    std::string datatype = "UNK";
    int numcomponents = 0;
    int numvalues = 0;
};

// The 80-character header of the file.
std::string readtnwbinfileheader(std::string_view filename);
// True when the text has at least 60 characters and "#!TNW" in columns 56-60.
bool isnewerfileformat(std::string_view header);
// Parses a header text of at least 80 characters; a malformed header stops the run.
BinaryFileHeader parsetnwbinfileheader(std::string_view header);

}  // namespace tnw::tnwbinaryfilemod
