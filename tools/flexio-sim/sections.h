// The sections of flexio-sim, one function per file; sections.cpp lists them.
#pragma once

#include "tools/flexio-sim/scenario.h"

namespace flexio_sim {

Section RunSection();              // "description" / report "pass"
Section OriginSection();           // "composed_from" (named in report "pass")
Section PpiSection();              // "ppis"
Section VariablesSection();        // "variables"
Section PciSection();              // "pci"
Section CmosSection();             // "cmos"
Section HobFaultSection();         // "hob_faults"
Section PlatformControlSection();  // "platform_control" (scenario and report)
Section ResetSection();            // "reset" / report "resets"
Section HobReportSection();        // report "hobs"
Section FaultReportSection();      // report "faults"
Section TimelineSection();         // report "timeline" (text with --trace)
Section ChipsetSection();          // "chipset" (scenario and report)
Section SuperIoSection();          // "super_io" (scenario and report)
Section SmbusSection();            // "smbus_devices" / report "smbus"
Section ResetDecisionSection();    // report "reset_decision"

Section DecisionsSection();         // report "decisions"

// The ordered timeline of a run (the report's "timeline"), and the pass's
// decisions read back from it (the report's "decisions").
json BuildTimeline(const sim::Board& board, const PassRun& run);
json AnalyseDecisions(const sim::Board& board, const json& timeline);
// Timeline index of the access at log position `access`, or null when the
// timeline does not hold it.
json TimelineIndexOfAccess(const json& timeline, uint64_t access);

HobDecoder FlexIoConfigHobDecoder();
HobDecoder RootPortDeviceHobDecoder();
HobDecoder PadUnlockHobDecoder();

}  // namespace flexio_sim
