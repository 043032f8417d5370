// Flexible I/O port detection. Early in the pass each port's detect pins are
// configured and sampled into the current FlexIoDataRecord; after the board pins
// are programmed the ports are sampled again, published in FlexIoConfigHob and
// their output pads driven to the levels of the matching signal row.
#include "pei/flexio/flexio_config.h"

const PadConfig SensePadConfig = {0x010085E1, 0x00000001};
const PadConfig GroupPadConfig = {0x0D000583, 0x00000019};
const PadConfig DrivePadConfig = {0x090082E1, 0x00000001};
const GpioPadId PadGroupA[4] = {0x03040000, 0x03040001, 0x03040002, 0x03050000};
const GpioPadId PadGroupB[2] = {0x03050001, 0x03050002};

namespace {

bool IsInList(GpioPadId Pad, const GpioPadId* List, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i) {
    if (List[i] == Pad) {
      return true;
    }
  }
  return false;
}

// Samples Pin 1..3 in order. A chipset pad that cannot be read gives
// SIGNAL_READ_FAILED, which matches no signal row.
VOID SamplePort(const DetectPinRecord* Pins, UINT32 Signals[3]) {
  for (UINTN i = 0; i < 3; ++i) {
    const UINT32 pin = Pins->Pin[i];
    if (IsSioPin(pin)) {
      Signals[i] = SioPinRead(pin);
    } else {
      UINT32 level = SIGNAL_READ_FAILED;
      PadReadInput(pin, &level);
      Signals[i] = level;
    }
  }
}

const SignalRow* MatchSignals(const SignalRow* Rows, const UINT32 Signals[3]) {
  for (const SignalRow* row = Rows; row->Mode != kSignalRowEnd; ++row) {
    if (row->Signal0 == Signals[0] && row->Signal1 == Signals[1] && row->Signal2 == Signals[2]) {
      return row;
    }
  }
  return NULL;
}

}  // namespace

bool IsGroupPad(GpioPadId Pad) {
  return IsInList(Pad, PadGroupA, 4) || IsInList(Pad, PadGroupB, 2);
}

EFI_STATUS ConfigureDetectPad(GpioPadId Pad) {
  return PadApplyConfig(Pad, IsGroupPad(Pad) ? &GroupPadConfig : &SensePadConfig);
}

VOID DetectPortIn(const BoardTables* Tables, UINT8 Port, FlexIoDataRecord* Record) {
  // The record has a Mode and Level slot for ports 0..5 only.
  if (Port >= PORT_COUNT) {
    return;
  }
  const DetectPinRecord* pins = FindDetectPinsIn(Tables, Port);
  const OutputPadRecord* pads = FindOutputPadsIn(Tables, Port);
  const SignalRow* rows = FindSignalTableIn(Tables, Port);
  if (pins == NULL) {
    return;
  }
  for (UINTN i = 0; i < 3; ++i) {
    if (IsSioPin(pins->Pin[i])) {
      SioPinConfigure(pins->Pin[i], 0, 0);
    } else {
      ConfigureDetectPad(pins->Pin[i]);
    }
  }
  UINT32 signals[3];
  SamplePort(pins, signals);
  if (rows == NULL) {
    return;
  }
  const SignalRow* row = MatchSignals(rows, signals);
  if (row == NULL) {
    return;
  }
  Record->Mode[Port] = row->Mode;
  if (pads != NULL) {
    for (UINTN j = 0; j < 4; ++j) {
      Record->Port[Port].Level[j] = row->Level[j];
    }
  }
}

VOID ResolvePortIn(const BoardTables* Tables, FlexIoConfigHob* Hob, UINT8 Port, UINT8* Flags) {
  // The HOB has an entry for ports 0..5 only; another number is no port of the board.
  if (Port >= PORT_COUNT) {
    return;
  }
  const DetectPinRecord* pins = FindDetectPinsIn(Tables, Port);
  const OutputPadRecord* pads = FindOutputPadsIn(Tables, Port);
  const SignalRow* rows = FindSignalTableIn(Tables, Port);
  PortEntry* entry = Hob != NULL ? &Hob->Port[Port] : NULL;
  if (entry != NULL) {
    entry->Mode = PORT_MODE_UNRESOLVED;
  }
  if (pins == NULL || rows == NULL) {
    return;
  }
  UINT32 signals[3];
  SamplePort(pins, signals);
  if (entry != NULL) {
    entry->Signal0 = signals[0];
    entry->Signal1 = signals[1];
    entry->Signal2 = signals[2];
  }
  const SignalRow* row = MatchSignals(rows, signals);
  if (row == NULL) {
    return;
  }
  if (entry != NULL) {
    entry->Mode = row->Mode;
  }
  if (pads == NULL) {
    return;
  }
  // A level that cannot be read keeps the wanted value (PadReadOutput leaves it
  // untouched on failure), so it counts as right: a pad that fails its read on
  // every boot must not make every boot reset.
  UINT32 current[4];
  UINT32 wanted[4];
  for (UINTN j = 0; j < 4; ++j) {
    PadApplyConfig(pads->Pad[j], &DrivePadConfig);
    wanted[j] = row->Level[j];
    current[j] = wanted[j];
    PadReadOutput(pads->Pad[j], &current[j]);
  }
  for (UINTN j = 0; j < 4; ++j) {
    if (current[j] != wanted[j]) {
      if (wanted[j] <= 1) {
        PadWriteOutput(pads->Pad[j], wanted[j]);
      }
      PadReadOutput(pads->Pad[j], &current[j]);
      *Flags |= PadLevelChanged;
    }
  }
}

VOID DetectPort(UINT8 Port, FlexIoDataRecord* Record) { DetectPortIn(&ShippedBoardTables, Port, Record); }

VOID ResolvePort(FlexIoConfigHob* Hob, UINT8 Port, UINT8* Flags) {
  ResolvePortIn(&ShippedBoardTables, Hob, Port, Flags);
}
