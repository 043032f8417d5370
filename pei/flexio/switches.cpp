// Board switches steered by Setup: two Super I/O pins chosen by a three-way
// option (overridden by two gate pads), and one chipset pad switched on or off.
// Each step compares the switch state found on entry with the state it
// programs; a difference raises SwitchChanged, which leads to the reset path.
#include "pei/flexio/flexio_config.h"

namespace {

constexpr UINT32 kSwitchPinA = 0x81;
constexpr UINT32 kSwitchPinB = 0x83;
constexpr GpioPadId kGatePad1 = 0x03020014;
constexpr GpioPadId kGatePad2 = 0x0302000E;
constexpr GpioPadId kSwitchPad = 0x03060003;
constexpr UINT32 kForcedSwitchMode = 2;

struct SwitchLevels {
  UINT8 PinA;
  UINT8 PinB;
};

// Levels of pins 0x81 and 0x83 by SioSwitchMode.
constexpr SwitchLevels kSwitchLevels[3] = {{1, 1}, {0, 1}, {0, 0}};

// Levels the two switch pins drive. A pin that is not a driving GPIO counts
// as high.
SwitchLevels ReadSwitchPins() {
  SwitchLevels found = {(UINT8)SioPinRead(kSwitchPinA), (UINT8)SioPinRead(kSwitchPinB)};
  if (SioPinIsOutput(kSwitchPinA) == 0) {
    found.PinA = 1;
  }
  if (SioPinIsOutput(kSwitchPinB) == 0) {
    found.PinB = 1;
  }
  return found;
}

// A switch counts as changed only when the level it asked for differs from
// the one found and actually took. A write the hardware refused (a chip that
// does not answer, a locked pad) leaves the old level, so the next boot would
// find the same difference and reset again, for ever.
bool SwitchTookNewLevel(UINT32 Found, UINT32 Wanted, UINT32 Now) {
  return Found != Wanted && Now == Wanted;
}

}  // namespace

EFI_STATUS ApplySioSwitch(const EFI_PEI_SERVICES** PeiServices, UINT8* Flags) {
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI* variable = NULL;
  if (EFI_ERROR(LocateVariablePpi(PeiServices, &variable))) {
    return EFI_NOT_FOUND;
  }
  UINT8 setup[SETUP_VARIABLE_SIZE];
  const UINTN setupSize = ReadSetupVariable(PeiServices, variable, setup);

  const SwitchLevels found = ReadSwitchPins();

  // Either gate pad low forces mode 2; a gate pad that cannot be read counts as high.
  UINT32 gate1 = 1;
  UINT32 gate2 = 1;
  PadReadInput(kGatePad1, &gate1);
  PadReadInput(kGatePad2, &gate2);

  UINT32 mode;
  if (gate1 == 0 || gate2 == 0) {
    mode = kForcedSwitchMode;
  } else if (setupSize > SetupSioSwitchMode) {
    mode = setup[SetupSioSwitchMode];
  } else {
    // Option not delivered by the variable store: the switch stays as found.
    return EFI_SUCCESS;
  }
  if (mode >= sizeof(kSwitchLevels) / sizeof(kSwitchLevels[0])) {
    // An option value without levels programs nothing, so nothing changed.
    return EFI_SUCCESS;
  }

  const SwitchLevels& levels = kSwitchLevels[mode];
  SioPinConfigure(kSwitchPinA, 1, levels.PinA);
  SioPinConfigure(kSwitchPinB, 1, levels.PinB);
  const SwitchLevels now = ReadSwitchPins();
  if (SwitchTookNewLevel(found.PinA, levels.PinA, now.PinA) ||
      SwitchTookNewLevel(found.PinB, levels.PinB, now.PinB)) {
    *Flags |= SwitchChanged;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ApplyPadSwitch(const EFI_PEI_SERVICES** PeiServices, UINT8* Flags) {
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI* variable = NULL;
  if (EFI_ERROR(LocateVariablePpi(PeiServices, &variable))) {
    return EFI_NOT_FOUND;
  }
  UINT8 setup[SETUP_VARIABLE_SIZE];
  const UINTN setupSize = ReadSetupVariable(PeiServices, variable, setup);
  if (setupSize <= SetupPadSwitchEnable) {
    // Option not delivered by the variable store: the pad stays as found.
    return EFI_SUCCESS;
  }

  PadApplyConfig(kSwitchPad, &DrivePadConfig);
  const UINT32 level = setup[SetupPadSwitchEnable] != 0 ? 1 : 0;
  // An output level that cannot be read counts as already right (PadReadOutput
  // leaves it untouched), so a failing read cannot make every boot reset.
  UINT32 found = level;
  PadReadOutput(kSwitchPad, &found);
  // A write the pad's output-state lock refused leaves the level as found;
  // the read-back shows whether it took.
  UINT32 now = found;
  if (!EFI_ERROR(PadWriteOutput(kSwitchPad, level))) {
    PadReadOutput(kSwitchPad, &now);
  }
  if (SwitchTookNewLevel(found, level, now)) {
    *Flags |= SwitchChanged;
  }
  return EFI_SUCCESS;
}
