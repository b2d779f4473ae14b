// Reader of legacy VTK polydata files for the tests.
#include "support/vtkreader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tnw::testing {

namespace {

// Builds the word most significant byte first, so the result does not depend on the byte order of
// the machine: 00 00 01 02 gives 258. The cast to unsigned char keeps a byte of 0x80 or more from
// spreading its sign into the higher bits, and s.at throws at the end of a truncated file.
std::uint32_t be(const std::string& s, std::size_t& pos) {
    std::uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w = (w << 8) | static_cast<unsigned char>(s.at(pos++));
    return w;
}

std::string nextline(const std::string& s, std::size_t& pos) {
    const std::size_t e = s.find('\n', pos);
    std::string l = s.substr(pos, e - pos);
    pos = e + 1;
    return l;
}

}  // namespace

VtkFile readvtk(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VtkFile f;
    std::size_t pos = 0;
    EXPECT_EQ(nextline(s, pos), "# vtk DataFile Version 3.0");
    f.title = nextline(s, pos);
    EXPECT_EQ(nextline(s, pos), "BINARY");
    EXPECT_EQ(nextline(s, pos), "DATASET POLYDATA");
    std::istringstream h(nextline(s, pos));
    std::string word, type;
    std::size_t n = 0;
    h >> word >> n >> type;
    EXPECT_EQ(word + type, "POINTSfloat");
    for (std::size_t k = 0; k < 3 * n; ++k) f.points.push_back(std::bit_cast<float>(be(s, pos)));
    // A line end follows the binary block; unless it is consumed here, the next call would return
    // an empty line instead of the LINES header.
    nextline(s, pos);
    std::istringstream l(nextline(s, pos));
    std::size_t nl = 0, size = 0;
    l >> word >> nl >> size;
    EXPECT_EQ(word, "LINES");
    // The size counts every integer of the block: one length per polyline plus its indices. It
    // equals nl + n when the lines together hold as many indices as there are points, so 2 lines
    // over 5 points give 7.
    EXPECT_EQ(size, nl + n);
    for (std::size_t k = 0; k < nl; ++k) {
        std::vector<int> idx(be(s, pos));
        for (int& i : idx) i = static_cast<int>(be(s, pos));
        f.lines.push_back(idx);
    }
    nextline(s, pos);
    EXPECT_EQ(nextline(s, pos), "POINT_DATA " + std::to_string(n));
    while (pos < s.size()) {
        std::istringstream a(nextline(s, pos));
        std::string name;
        a >> word >> name >> type;
        EXPECT_EQ(word, "SCALARS");
        EXPECT_EQ(nextline(s, pos), "LOOKUP_TABLE default");
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t w = be(s, pos);
            // The word is already in host order; the type named in the array's header decides only
            // how its bits are kept, and whatever is not "int" is taken as a float.
            if (type == "int")
                f.ints[name].push_back(static_cast<std::int32_t>(w));
            else
                f.reals[name].push_back(std::bit_cast<float>(w));
        }
        nextline(s, pos);
    }
    return f;
}

}  // namespace tnw::testing
