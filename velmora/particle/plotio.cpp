// Legacy VTK polydata writer behind the plot-file calls of the particle trace file.
#include "velmora/particle/plotio.h"

#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"

namespace tnw::plotio {

namespace {

constexpr int type_float = 1;
constexpr int type_int32 = 3;
constexpr std::size_t title_limit = 255;

struct Zone {
    std::int64_t npoints = 0;
    std::vector<int> vartypes;
    double solutiontime = 0.0;
    int strand = 0;
    // One column of values per variable.
    std::vector<std::vector<double>> real;
    // Both outer vectors have one entry per variable, but only the one matching the variable's
    // type holds values; the other entry stays empty.
    std::vector<std::vector<std::int32_t>> integer;
};

struct PlotFile {
    std::string filename;
    std::string title;
    std::vector<std::string> varnames;
    std::vector<std::pair<std::string, std::string>> aux;
    std::vector<Zone> zones;
};

// These codes share the int result with the status of the file calls, so callers can rely only on
// zero against non-zero.
enum Status { ok = 0, bad_handle = 1, bad_zone = 2, bad_variable = 3, bad_count = 4, unsupported = 5 };

void bigendian(std::string& out, std::uint32_t w) {
    // Legacy VTK binary data is big-endian, so the bytes are swapped on little-endian machines.
    // The integer 1 is written as the bytes 0, 0, 0, 1.
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
    char b[4];
    std::memcpy(b, &w, 4);
    out.append(b, 4);
}
void putfloat(std::string& out, double v) {
    bigendian(out, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
}
void putint(std::string& out, std::int64_t v) {
    // The value is narrowed to 32 bits, so point counts and point indices must fit in that range.
    bigendian(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
}

std::string arrayname(std::string_view name) {
    std::string s(name);
    // The header line is split at blanks, so a blank inside a name would be read as the start of
    // the type.
    for (char& c : s)
        if (c == ' ') c = '_';
    return s;
}

// One line of the header: no line ends inside.
std::string oneline(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

std::string titleline(const PlotFile& f) {
    std::string t = f.title;
    std::string last;
    for (const auto& [name, value] : f.aux) {
        const std::string pair = name + "=" + value;
        // The prefix is held back until the other pairs are in place. Title "Run" with A=1 and
        // Model_Prefix=m gives "Run A=1; Model_Prefix=m". If the name was added more than once,
        // the last value counts.
        if (name == "Model_Prefix")
            last = pair;
        else
            t += " " + pair + ";";
    }
    if (!last.empty()) t += " " + last;
    t = oneline(t);
    // With its line end the title fills at most the 256 characters that the legacy format allows.
    // The cut comes after the line ends are replaced, so it applies to the final text.
    if (t.size() > title_limit) t.resize(title_limit);
    return t;
}

std::string render(const PlotFile& f) {
    std::int64_t n = 0;
    for (const Zone& z : f.zones) n += z.npoints;
    std::string s = "# vtk DataFile Version 3.0\n" + titleline(f) + "\nBINARY\nDATASET POLYDATA\n";
    s += "POINTS " + std::to_string(n) + " float\n";
    for (const Zone& z : f.zones)
        for (std::int64_t k = 0; k < z.npoints; ++k)
            for (int v = 0; v < 3; ++v) putfloat(s, v < static_cast<int>(z.real.size()) ? z.real[v][k] : 0.0);
    s += "\nLINES " + std::to_string(f.zones.size()) + " " + std::to_string(f.zones.size() + n) + "\n";
    std::int64_t first = 0;
    for (const Zone& z : f.zones) {
        putint(s, z.npoints);
        for (std::int64_t k = 0; k < z.npoints; ++k) putint(s, first + k);
        // Points of all zones form one list numbered from 0, so each zone's indices start after
        // the points of the zones before it. The point loops above and below must therefore visit
        // the zones in the same order.
        first += z.npoints;
    }
    s += "\nPOINT_DATA " + std::to_string(n) + "\n";
    const int nvars = static_cast<int>(f.varnames.size());
    for (int v = 3; v < nvars; ++v) {
        // An array has a single type in its header, taken from the first zone, so a variable must
        // have the same type in each zone. With no zones yet it is declared float.
        const bool isint = !f.zones.empty() && f.zones.front().vartypes[v] == type_int32;
        s += "SCALARS " + arrayname(f.varnames[v]) + (isint ? " int" : " float") +
             " 1\nLOOKUP_TABLE default\n";
        for (const Zone& z : f.zones)
            for (std::int64_t k = 0; k < z.npoints; ++k) {
                if (z.vartypes[v] == type_int32)
                    putint(s, z.integer[v][k]);
                else
                    putfloat(s, z.real[v][k]);
            }
        s += "\n";
    }
    s += "SCALARS Particle_ID int 1\nLOOKUP_TABLE default\n";
    for (const Zone& z : f.zones)
        for (std::int64_t k = 0; k < z.npoints; ++k) putint(s, z.strand);
    s += "\nSCALARS Solution_Time float 1\nLOOKUP_TABLE default\n";
    for (const Zone& z : f.zones)
        for (std::int64_t k = 0; k < z.npoints; ++k) putfloat(s, z.solutiontime);
    s += "\n";
    return s;
}

// Writes the whole file anew.
int writefile(const PlotFile& f) {
    const std::string bytes = render(f);
    const int unit = newfileunitmod::getunit();
    rt::OpenOptions o;
    o.status = rt::OpenStatus::replace;
    o.form = rt::Form::unformatted;
    o.access = rt::Access::stream;
    o.action = rt::Action::write;
    int st = rt::open(unit, f.filename, o);
    // Each step runs only if the one before it worked, but the unit is closed and given back in
    // any case. The first failure is the one returned; a failing close counts only if nothing
    // failed earlier.
    if (st == 0) st = rt::stream_write(unit, bytes.data(), bytes.size());
    if (st == 0) st = rt::flush(unit);
    const int cst = rt::close(unit);
    if (st == 0) st = cst;
    newfileunitmod::freeunit(unit);
    return st;
}

PlotFile* file(void* h) {
    return static_cast<PlotFile*>(h);
}

// Zone numbers start at 1. The pointer is good only until another zone is created, since the
// vector may then move its elements.
Zone* zoneof(void* h, int zone) {
    PlotFile* f = file(h);
    if (f == nullptr || zone < 1 || zone > static_cast<int>(f->zones.size())) return nullptr;
    return &f->zones[static_cast<std::size_t>(zone - 1)];
}

}  // namespace

int plotFileWriterOpen(std::string_view filename, std::string_view title, std::string_view variables, int,
                       int filetype, int, const void* gridfilehandle, void** filehandle) {
    if (filehandle == nullptr) return bad_handle;
    if (filetype != 0 || gridfilehandle != nullptr) return unsupported;
    auto f = new PlotFile;
    f->filename = std::string(filename);
    f->title = std::string(title);
    std::size_t a = 0;
    // The bound includes the end position so that the last name, which no comma follows, is taken
    // too. For "X,Y,Z" a runs through 0, 2 and 4 and ends at 6. Blanks around a name are kept, and
    // an empty list gives one empty name, which the count check below refuses.
    while (a <= variables.size()) {
        const std::size_t b = std::min(variables.find(',', a), variables.size());
        f->varnames.emplace_back(variables.substr(a, b - a));
        a = b + 1;
    }
    if (f->varnames.size() < 3) {
        delete f;
        return bad_variable;
    }
    // Writing the file without zones right away reports a path that cannot be written at opening
    // time. From success on, the caller owns the handle until plotFileWriterClose.
    const int st = writefile(*f);
    if (st != 0) {
        delete f;
        return st;
    }
    *filehandle = f;
    return ok;
}

int plotDataSetAddAuxData(void* h, std::string_view name, std::string_view value) {
    if (file(h) == nullptr) return bad_handle;
    file(h)->aux.emplace_back(std::string(name), std::string(value));
    return ok;
}

int plotVarAddAuxData(void* h, int var, std::string_view, std::string_view) {
    // Legacy VTK has no place for per-variable texts such as units; they are accepted and dropped.
    if (file(h) == nullptr) return bad_handle;
    if (var < 1 || var > static_cast<int>(file(h)->varnames.size())) return bad_variable;
    return ok;
}

int plotZoneCreateIJK(void* h, std::string_view, std::int64_t imax, std::int64_t jmax, std::int64_t kmax,
                      const int* vartypes, const int*, const int*, const int*, int, std::int64_t, int,
                      int* zone) {
    PlotFile* f = file(h);
    if (f == nullptr || zone == nullptr) return bad_handle;
    // Only a one-dimensional row of points can become a polyline. A zone of zero points is
    // accepted.
    if (imax < 0 || jmax != 1 || kmax != 1) return bad_count;
    Zone z;
    z.npoints = imax;
    const std::size_t nv = f->varnames.size();
    z.vartypes.assign(nv, type_float);
    if (vartypes != nullptr)
        for (std::size_t v = 0; v < nv; ++v) {
            // vartypes must hold one entry per variable of the file; a null pointer makes them all
            // float.
            if (vartypes[v] != type_float && vartypes[v] != type_int32) return unsupported;
            z.vartypes[v] = vartypes[v];
        }
    z.real.resize(nv);
    z.integer.resize(nv);
    // Columns start at full length with zeros, so a variable that is never written still yields
    // one value per point when the file is rendered.
    for (std::size_t v = 0; v < nv; ++v) {
        if (z.vartypes[v] == type_int32)
            z.integer[v].assign(static_cast<std::size_t>(imax), 0);
        else
            z.real[v].assign(static_cast<std::size_t>(imax), 0.0);
    }
    f->zones.push_back(std::move(z));
    *zone = static_cast<int>(f->zones.size());
    return ok;
}

int plotZoneSetUnsteadyOptions(void* h, int zone, double solutiontime, int strand) {
    Zone* z = zoneof(h, zone);
    if (z == nullptr) return bad_zone;
    z->solutiontime = solutiontime;
    z->strand = strand;
    return ok;
}

int plotZoneVarWriteDoubleValues(void* h, int zone, int var, int, std::int64_t count, const double* values) {
    Zone* z = zoneof(h, zone);
    if (z == nullptr) return bad_zone;
    if (var < 1 || var > static_cast<int>(z->vartypes.size()) || z->vartypes[var - 1] == type_int32)
        return bad_variable;
    // A call replaces the whole column. The length must match because rendering reads npoints
    // values from it.
    if (count != z->npoints) return bad_count;
    z->real[var - 1].assign(values, values + count);
    return ok;
}

int plotZoneVarWriteInt32Values(void* h, int zone, int var, int, std::int64_t count,
                                const std::int32_t* values) {
    Zone* z = zoneof(h, zone);
    if (z == nullptr) return bad_zone;
    if (var < 1 || var > static_cast<int>(z->vartypes.size()) || z->vartypes[var - 1] != type_int32)
        return bad_variable;
    if (count != z->npoints) return bad_count;
    z->integer[var - 1].assign(values, values + count);
    return ok;
}

int plotFileWriterFlush(void* h, int, const int*) {
    if (file(h) == nullptr) return bad_handle;
    // The list of zones to retain is ignored: all zones stay in memory and are part of the next
    // write.
    return writefile(*file(h));
}

int plotFileWriterClose(void** h) {
    if (h == nullptr || *h == nullptr) return bad_handle;
    PlotFile* f = file(*h);
    const int st = writefile(*f);
    // The handle is released even if the last write failed, so a failed close cannot be repeated;
    // a second call gets bad_handle.
    delete f;
    *h = nullptr;
    return st;
}

}  // namespace tnw::plotio
