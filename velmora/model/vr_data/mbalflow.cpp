// Fluid mass balance of a converged step: the exchange totals between the flow domains, the in/out
// totals of the held-node rows of the balance report, and the row buffer of the whole-model water
// balance series (bound to its file by the output-file opening).
#include "velmora/model/vr_data/mbalflow.h"

#include "velmora/model/vr_data/traveltime.h"

namespace tnw::vr_data {

filebuffermod::FileBuffer waterbalbuf;
rt::Array<filebuffermod::FileBuffer> hydrographbuf;
filebuffermod::FileBuffer fluxnodebuf;
filebuffermod::FileBuffer fluxnodeswgwbuf;
filebufferbinarymod::FileBufferBinary fluxnodebinbuf;
rt::Array<filebuffermod::FileBuffer> resspillbuf;
rt::Array<filebuffermod::FileBuffer> reservoirbuf;
filebuffermod::FileBuffer snowbalbuf;
filebuffermod::FileBuffer rainsnowbalbuf;
filebuffermod::FileBuffer soilbalbuf;
filebuffermod::FileBuffer watervolzonepmbuf;
filebuffermod::FileBuffer watervolzoneolfbuf;
filebuffermod::FileBuffer watervolareapmbuf;
filebuffermod::FileBuffer watervolareaolfbuf;
filebuffermod::FileBuffer fluidexcholfbuf;
rt::Array<filebuffermod::FileBuffer> zonedmbalbuf;
rt::Array<filebuffermod::FileBuffer> csvfluxnodebuf;
rt::Array<double> rsnodearea;
rt::Array<filebuffermod::FileBuffer> excholfbuf;
rt::Array<filebuffermod::FileBuffer> exchchanbuf;
rt::Array<filebuffermod::FileBuffer> areambalbuf;
rt::Array<filebuffermod::FileBuffer> slicefluxbuf;

}  // namespace tnw::vr_data
