// The configuration pass: every step in its fixed order. A failing step never
// stops the pass, and the callback always reports success.
#include "pei/flexio/flexio_config.h"

// Reads the stored FlexIoData record when the variable PPI is there. Nothing
// later consults it; reading it is part of the boot's fixed sequence.
static VOID ReadStoredRecord(CONST EFI_PEI_SERVICES** PeiServices, FlexIoDataRecord* Stored) {
  EFI_PEI_READ_ONLY_VARIABLE2_PPI* Variables = nullptr;
  EFI_STATUS Status = (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiReadOnlyVariable2PpiGuid, 0,
                                                nullptr, (VOID**)&Variables);
  if (EFI_ERROR(Status) || Variables == nullptr) return;
  (*PeiServices)->SetMem(Stored, sizeof(*Stored), 0);
  UINTN Size = sizeof(*Stored);
  (VOID) Variables->GetVariable(Variables, FLEXIO_DATA_VARIABLE_NAME, &gFlexIoDataVariableGuid,
                                nullptr, &Size, Stored);
}

// Creates FlexIoConfigHob and names it; NULL when the HOB cannot be created.
static FlexIoConfigHob* CreateFlexIoConfigHob(CONST EFI_PEI_SERVICES** PeiServices) {
  VOID* Hob = nullptr;
  EFI_STATUS Status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION,
                                                FLEXIO_CONFIG_HOB_LENGTH, &Hob);
  if (EFI_ERROR(Status) || Hob == nullptr) return nullptr;
  FlexIoConfigHob* Config = (FlexIoConfigHob*)Hob;
  Config->Header.Name = gFlexIoConfigHobGuid;
  return Config;
}

EFI_STATUS EFIAPI FlexIoConfigure(EFI_PEI_SERVICES** MutableServices,
                                  EFI_PEI_NOTIFY_DESCRIPTOR* NotifyDescriptor, VOID* Ppi) {
  RunConfigurationPassIn(&ShippedBoardTables, (CONST EFI_PEI_SERVICES**)MutableServices);
  return EFI_SUCCESS;
}

VOID RunConfigurationPassIn(const BoardTables* Tables, CONST EFI_PEI_SERVICES** PeiServices) {
  FlexIoDataRecord Current;
  FlexIoDataRecord Stored;

  // Step 1: fresh pass state, including a sideband bridge that may have
  // timed out in an earlier pass.
  UINT8 ChangeFlags = 0;
  SidebandStartPass();
  (*PeiServices)->SetMem(&Current, sizeof(Current), 0);
  (*PeiServices)->SetMem(&Stored, sizeof(Stored), 0);

  // Step 2: early detection of every port.
  for (UINT8 Port = 0; Port < PORT_COUNT; ++Port) DetectPortIn(Tables, Port, &Current);

  // Step 3: Setup-driven switches; their statuses are not needed.
  (VOID) ApplySioSwitch(PeiServices, &ChangeFlags);
  (VOID) ApplyPadSwitch(PeiServices, &ChangeFlags);

  // Step 4: the stored record.
  ReadStoredRecord(PeiServices, &Stored);

  // Step 5: board pins.
  ProgramBoardPinsIn(Tables);

  // Step 6: the configuration HOB; NULL when it could not be created.
  FlexIoConfigHob* Hob = CreateFlexIoConfigHob(PeiServices);

  // Step 7: per-port resolution into the HOB.
  for (UINT8 Port = 0; Port < PORT_COUNT; ++Port) ResolvePortIn(Tables, Hob, Port, &ChangeFlags);

  // Step 8: reset on configuration change. The reset path either resets the
  // platform (nothing below runs) or hands the request over and returns.
  if (ChangeFlags != 0) {
    ResetOnConfigChange(PeiServices);
  }

  // Step 9: endpoints behind the root ports.
  (VOID) RecordRootPortDevices(PeiServices);

  // Step 10: CMOS byte 0x68 gates the SMBus device tuning.
  if (SmbusTuningRequested()) {
    (VOID) TuneSmbusDevices(PeiServices);
  }
}
