// The output-file catalogue: a text file with one comma-separated line per data file of the run,
//   name,plot ascii,<zone type>,<data packing>                          for a plot file
//   name,binary,<value location>,<int4|real4|real8>,<components>,<values>,"<unit>"   for an array file
// written as each file is registered. While no catalogue is open every registration is ignored,
// so a run without one behaves the same otherwise. A file whose output the system refuses (a full
// device) is taken out of the list at once: the catalogue lists only files written whole.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tnw::outfiletrackermod {

// Zone types, data packings and value locations: one numbering 0..5.
inline constexpr int plot_zone_ordered = 0;
inline constexpr int plot_zone_fem = 1;
inline constexpr int plot_data_point = 2;
inline constexpr int plot_data_block = 3;
inline constexpr int var_location_nodal = 4;
inline constexpr int var_location_cell = 5;

// "ordered", "fem", otherwise "plot_zone_type_unknown".
std::string plotzone2str(int zonetype);
// "point", "block", otherwise "plot_data_packing_unknown".
std::string tecdata2str(int datapacking);
// "nodal", "cell-centered", otherwise "var_location_unknown".
std::string varloc2str(int location);
// The unit text as the catalogue shows it: parentheses stripped from both ends, trailing blanks
// removed, and "-" (dimensionless) shown as the empty text.
std::string getunitstr(std::string_view units);

namespace detail {
// Element type of the values handed to a registration: the type itself for a scalar, the element
// type of an array otherwise.
template <class V>
struct value_type {
    using type = std::remove_cvref_t<decltype(*std::data(std::declval<const V&>()))>;
};
template <class V>
requires std::is_arithmetic_v<V>
struct value_type<V> {
    using type = V;
};
template <class V>
using value_type_t = typename value_type<std::remove_cvref_t<V>>::type;
}  // namespace detail

class OutFileTracker {
  public:
    // Unit of the open catalogue; 0 while none is open.
    int unit = 0;
    // The catalogue's name as given to init, without trailing blanks; empty while none is open.
    std::string filename;

    OutFileTracker() = default;
    // A catalogue that goes away is no longer told of failed files (its file stays open).
    ~OutFileTracker();
    OutFileTracker(const OutFileTracker&) = delete;
    OutFileTracker& operator=(const OutFileTracker&) = delete;

    // Opens the catalogue afresh (closing one already open). With append true and the file
    // present, new lines follow the old ones. A failed open stops the run.
    void init(std::string_view name, std::optional<bool> append = std::nullopt);
    // Opens the catalogue afresh for a run that continues the run which wrote it: the lines of that
    // run naming files still on disk are written first, so that the catalogue lists every file of
    // the continued run. A file registered again takes the place of its earlier line (which stays
    // where it is when the two are the same).
    void initcontinued(std::string_view name);
    // Closes the catalogue.
    void destroy();
    bool isopen() const { return unit > 0; }
    int fileunit() const { return unit; }

    void addplotfile(std::string_view name, int zonetype, int datapacking);

    // Register a binary array file. The values only select the value type (a single value of the
    // type will do); the counts are those handed to the array writer.
    template <class V>
    void binaryfileint4(std::string_view name, int location, const V& values, int numcomponents,
                        int numvalues, std::optional<std::string_view> units = std::nullopt) {
        static_assert(std::is_same_v<detail::value_type_t<V>, std::int32_t>, "int4 values expected");
        binaryline(name, location, "int4", numcomponents, numvalues, units);
    }
    template <class V>
    void binaryfilereal4(std::string_view name, int location, const V& values, int numcomponents,
                         int numvalues, std::optional<std::string_view> units = std::nullopt) {
        static_assert(std::is_same_v<detail::value_type_t<V>, float>, "real4 values expected");
        binaryline(name, location, "real4", numcomponents, numvalues, units);
    }
    template <class V>
    void binaryfilereal8(std::string_view name, int location, const V& values, int numcomponents,
                         int numvalues, std::optional<std::string_view> units = std::nullopt) {
        static_assert(std::is_same_v<detail::value_type_t<V>, double>, "real8 values expected");
        binaryline(name, location, "real8", numcomponents, numvalues, units);
    }

    // Takes every line naming file out of the catalogue (the lines after them move up); for the
    // catalogue's own name, cuts it after its last whole line.
    void dropfile(const std::string& file);

  private:
    // A line this catalogue wrote: the file it names and where in the catalogue it starts.
    struct Entry {
        std::string file;
        std::int64_t offset = 0;
        std::string line;
        // Written from the catalogue of the run this one continues, not registered by this run.
        bool earlier = false;
    };
    std::vector<Entry> entries_;
    // Lines of the continued run not registered again yet.
    std::size_t earlier_left_ = 0;
    // Where the catalogue ends on disk after its last whole line.
    std::int64_t durable_ = 0;

    void binaryline(std::string_view name, int location, std::string_view type, int numcomponents,
                    int numvalues, std::optional<std::string_view> units);
    void writeline(const std::string& file, const std::string& line);
    void putline(const std::string& file, const std::string& line);
};

}  // namespace tnw::outfiletrackermod
