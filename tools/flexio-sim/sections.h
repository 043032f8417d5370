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
// The run's timeline and decisions: the ones its report shares (PassRun),
// or built into *Built when the run has none.
const json& TimelineOf(const sim::Board& board, const PassRun& run, json* Built);
const json& DecisionsOf(const sim::Board& board, const PassRun& run, json* Built);
// Timeline index of the access at log position `access`, or null when the
// timeline does not hold it.
json TimelineIndexOfAccess(const json& timeline, uint64_t access);

// ----- A pass that hung: the image ran past its instruction budget ---------
// The timeline of a run that hung ends in a "hang" entry. The pass's phases,
// in order: "entry" (the module's entry point), "callback" (FlexIoConfigure
// before its first step), then the timeline's phases from "sense" to "SMBus".

// Where the run hung ("Function+0xOFFSET"), or "" when it did not.
std::string HangLocation(const json& timeline);
// The phase the run hung in, or "" when it did not hang.
std::string HangPhase(const json& timeline);
// Whether the pass got to `phase`: always, unless the run hung before the
// phase began (in a first pass: a pass that ran before reached them all).
bool PhaseReached(const json& timeline, const std::string& phase);
// A report part the pass never got to: {"code": "not_reached", "hung_at":
// where, "text": "not reached: the pass hung at `where`"}.
json NotReachedJson(const std::string& where);
bool IsNotReached(const json& part);

HobDecoder FlexIoConfigHobDecoder();
HobDecoder RootPortDeviceHobDecoder();
HobDecoder PadUnlockHobDecoder();

}  // namespace flexio_sim
