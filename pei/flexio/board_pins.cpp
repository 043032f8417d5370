// Working configuration of the board's pins, before the ports are resolved:
// every detect pin of the flexible ports, then the further board pin list.
// A pad named more than once is configured again each time.
#include "pei/flexio/flexio_config.h"

namespace {

bool IsInGroup(GpioPadId Pad, const GpioPadId* Group, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i) {
    if (Group[i] == Pad) {
      return true;
    }
  }
  return false;
}

VOID ConfigurePlainPin(UINT32 Pin) {
  if (IsSioPin(Pin)) {
    SioPinConfigure(Pin, 0, 0);
  } else {
    PadApplyConfig(Pin, &SensePadConfig);
  }
}

VOID ConfigureWholeGroup(const GpioPadId* Group, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i) {
    PadApplyConfig(Group[i], &GroupPadConfig);
  }
}

}  // namespace

VOID ProgramBoardPinsIn(const BoardTables* Tables) {
  // Detect pins: a group pad in the third position brings its whole group into
  // the group configuration.
  for (const DetectPinRecord* r = Tables->DetectPins; r->Port != kTableEnd; ++r) {
    ConfigurePlainPin(r->Pin[0]);
    ConfigurePlainPin(r->Pin[1]);
    if (IsInGroup(r->Pin[2], PadGroupA, 4)) {
      ConfigureWholeGroup(PadGroupA, 4);
    } else if (IsInGroup(r->Pin[2], PadGroupB, 2)) {
      ConfigureWholeGroup(PadGroupB, 2);
    } else {
      ConfigurePlainPin(r->Pin[2]);
    }
  }
  // Board pins: a group pad in the third position is configured alone.
  for (const BoardPinRecord* r = Tables->BoardPins; r->Tag != kTableEnd; ++r) {
    ConfigurePlainPin(r->Pin[0]);
    ConfigurePlainPin(r->Pin[1]);
    if (IsGroupPad(r->Pin[2])) {
      PadApplyConfig(r->Pin[2], &GroupPadConfig);
    } else {
      ConfigurePlainPin(r->Pin[2]);
    }
  }
}

VOID ProgramBoardPins(VOID) { ProgramBoardPinsIn(&ShippedBoardTables); }
