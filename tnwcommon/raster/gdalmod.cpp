// Text conversion, handle tests and band type names at the boundary with the raster library's C API.

#include "tnwcommon/raster/gdalmod.h"

#include <cstring>

namespace tnw::gdalmod {

std::string ctofstring(const char* s, int maxlen) {
    if (s == nullptr || s[0] == '\0') return "null";
    std::size_t n = 0;
    const std::size_t lim = maxlen > 0 ? static_cast<std::size_t>(maxlen) : 0;
    while (n < lim && s[n] != '\0') ++n;
    return std::string(s, n);
}

std::string gdalgetdatatypename(int code) {
    // The codes of GDAL's data type enumeration; Int8 (14) is named even where the installed GDAL
    // predates it, so the names do not depend on the library version.
    static const char* const names[] = {"Unknown",  "Byte",     "UInt16",  "Int16",  "UInt32",
                                        "Int32",    "Float32",  "Float64", "CInt16", "CInt32",
                                        "CFloat32", "CFloat64", "UInt64",  "Int64",  "Int8"};
    if (code < 0 || code > 14) return "Unknown";
    return names[code];
}

}  // namespace tnw::gdalmod
