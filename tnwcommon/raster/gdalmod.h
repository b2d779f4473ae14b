// Small helpers at the boundary with the GDAL C API: C texts into program texts, handle tests and
// the names of GDAL's band data types.
#pragma once

#include <string>

namespace tnw::gdalmod {

// The C text up to its first NUL, at most maxlen characters; "null" for a null pointer or an
// empty text.
std::string ctofstring(const char* s, int maxlen);

// True when the handle is not null.
inline bool gdalassociated(const void* p) {
    return p != nullptr;
}

// GDAL's name of a band data type code ("Byte", "Int16", ..., "Unknown" for codes it has none for).
std::string gdalgetdatatypename(int code);

}  // namespace tnw::gdalmod
