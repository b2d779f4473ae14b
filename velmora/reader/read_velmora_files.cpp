// The model file reader: the array-size file, the porous-medium mesh and the general model file
// with the further files it names, read once per run into the global model state.
#include "velmora/reader/read_velmora_files.h"

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "rt/records.h"
#include "rt/units.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/utils/utils_geometry.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/after_gmf.h"
#include "velmora/reader/coordinate_checks.h"
#include "velmora/reader/generalmodelfile.h"
#include "velmora/reader/index_checks.h"
#include "velmora/reader/modelfiles.h"
#include "velmora/reader/readerstate.h"
#include "velmora/transport/transport_coefficient_functions.h"
#include "velmora/transport/transport_series.h"
#include "velmora/update/preprocess_all.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// No record of the model files has a use for a NaN or an infinity: a damaged or mistyped value
// stops the run where it is read, before anything is computed from it.
[[noreturn]] void refuse_non_finite(const rt::NonFiniteReal& r) {
    const char* value = std::isnan(r.value) ? "nan" : r.value > 0.0 ? "inf" : "-inf";
    std::string record =
        r.record > 0 ? "record " + std::to_string(r.record) + " " : std::string("the record ");
    input_error("Input error reading file " + rt::file_name(r.unit) + ": the real at byte " +
                std::to_string(r.position) + " of " + record + "(at byte offset " + std::to_string(r.offset) +
                ", " + std::to_string(r.length) + " bytes) is " + value + ", not a finite number");
}

}  // namespace

void read_velmora_files() {
    const rt::RefuseNonFiniteReals finite_reals(refuse_non_finite);
    if (const char* t = std::getenv("TNW_TRACE_RECORDS"); t != nullptr && *t != '\0')
        readerstate::trace_records = true;
    if (readerstate::trace_records)
        rt::set_record_trace([](const std::string& line) { rt::write_line(rt::stderr_unit, line); });

    // Short records and damaged files of the model end the run as fatal errors naming the file.
    install_io_error_handler();
    readarraymaxsizes();
    readpmmeshfiles();
    check_node_coordinates();
    // Point location works on prisms and blocks; a tetrahedral mesh has none.
    if (vd::nln == 6 || vd::nln == 8)
        elementsearchmod::initelementsearch(vd::ne, vd::ne2d, vd::nln, vd::nz, vd::in, vd::x, vd::y, vd::z);
    const auto n = static_cast<std::size_t>(std::max(vd::nn, 0));
    utilsmod::getboundingbox3d(std::span<const double>(vd::x.data(), n),
                               std::span<const double>(vd::y.data(), n),
                               std::span<const double>(vd::z.data(), n), std::span<double>(vd::meshaabb));
    generalmodelfile::general_model_file(modelarchive::Direction::read);
    check_model_indices();
    check_element_geometry();
    after_general_model_file();
    check_element_modifiers();
    check_transport_input();
    checktransportseriesinput();

    if (readerstate::trace_records) rt::set_record_trace(nullptr);
}

}  // namespace tnw
