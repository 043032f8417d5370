// flexio-sim --trace-events FILE: the timeline in the Trace Event Format (the
// JSON object form that trace viewers open). Each boot is a process; each
// device is a track of it (the pass and its phases, PPIs and services, PCI,
// pads, sideband, Super I/O, CMOS, SMBus, reset and control registers); the
// pass and its phases are spans that hold the entries they cover. Time is the
// timeline index: one microsecond per entry, so the viewer's order is the
// pass's order and an entry's "index" argument is its place in the report.
#pragma once

#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

// The trace of a RunBoots result (one boot or several).
json TraceEvents(const json& result);

}  // namespace flexio_sim
