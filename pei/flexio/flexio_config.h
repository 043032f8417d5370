// FlexIoPei board configuration: the module entry, the configuration pass run
// when the trigger PPI arrives, the HOBs it publishes and the steps of the pass.
#pragma once

#include "pei/platform/pei_platform.h"

// ---------------------------------------------------------------------------
// Entry and pass
// ---------------------------------------------------------------------------

// Module entry: reads PCI 0:31.4 register 0x20 (value unused) and arms the
// notification on ConfigTriggerPpi. Returns EFI_SUCCESS in every case.
extern "C" EFI_STATUS EFIAPI FlexIoPeiEntry(EFI_PEI_FILE_HANDLE FileHandle,
                                            CONST EFI_PEI_SERVICES** PeiServices);

// The configuration pass, called by the Foundation when ConfigTriggerPpi is
// installed. Runs every step in its fixed order; returns EFI_SUCCESS always.
EFI_STATUS EFIAPI FlexIoConfigure(EFI_PEI_SERVICES** PeiServices,
                                  EFI_PEI_NOTIFY_DESCRIPTOR* NotifyDescriptor, VOID* Ppi);

// The one-entry notify list the entry registers (callback on ConfigTriggerPpi).
extern EFI_PEI_NOTIFY_DESCRIPTOR gFlexIoNotifyDescriptor;

#define FLEXIO_NOTIFY_FLAGS \
  (EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST)

// Register read (and discarded) by the entry: PCI 0:31.4, offset 0x20.
#define FLEXIO_ENTRY_PROBE_ADDRESS 0xE00FC020u

// ---------------------------------------------------------------------------
// Pass state
// ---------------------------------------------------------------------------

// ChangeFlags: written by port resolution and the switch steps, read by the
// reset path.
#define PadLevelChanged 0x01u
#define SwitchChanged 0x02u

#define PORT_COUNT 6u

// ---------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------
alignas(8) inline constexpr EFI_GUID gFlexIoDataVariableGuid = {
    0x98744b1b, 0xd66d, 0x41fd, {0x8e, 0x89, 0x80, 0xad, 0xbd, 0x66, 0x81, 0x40}};
alignas(8) inline constexpr EFI_GUID gSetupVariableGuid = {
    0xec87d643, 0xeba4, 0x4bb5, {0xa1, 0xe5, 0x3f, 0x3e, 0x36, 0xb2, 0x0d, 0xa9}};

#define FLEXIO_DATA_VARIABLE_NAME u"FlexIoData"
#define SETUP_VARIABLE_NAME u"Setup"
#define FLEXIO_DATA_RECORD_SIZE 332u
#define SETUP_VARIABLE_SIZE 3561u

// FlexIoData variable layout (332 bytes). Only Mode and Level are written by
// the module; the other bytes are carried as they are.
typedef struct {
  UINT32 Header;                 // 0
  UINT32 Mode[PORT_COUNT];       // 4 + 4p
  UINT8 Reserved28[104];         // 28
  struct {
    UINT8 Reserved[16];          // 132 + 32p
    UINT32 Level[4];             // 148 + 32p
  } Port[PORT_COUNT];
  UINT8 DetectCode[PORT_COUNT];  // 324 + p
  UINT8 Reserved330[2];          // 330
} FlexIoDataRecord;

static_assert(sizeof(FlexIoDataRecord) == FLEXIO_DATA_RECORD_SIZE);
static_assert(offsetof(FlexIoDataRecord, Port) == 132);
static_assert(offsetof(FlexIoDataRecord, DetectCode) == 324);

// ---------------------------------------------------------------------------
// FlexIoConfigHob: per-port signals and mode (120 bytes)
// ---------------------------------------------------------------------------
alignas(8) inline constexpr EFI_GUID gFlexIoConfigHobGuid = {
    0x2426c0db, 0xf184, 0x44c6, {0xaa, 0xbf, 0x24, 0xfa, 0xb9, 0x79, 0x29, 0x88}};

#define PORT_MODE_UNRESOLVED 0xFFFFu
#define SIGNAL_READ_FAILED 0xFFFFu

typedef struct {
  UINT32 Signal0;
  UINT32 Signal1;
  UINT32 Signal2;
  UINT32 Mode;
} PortEntry;

typedef struct {
  EFI_HOB_GUID_TYPE Header;      // HobType 4, HobLength, GUID
  PortEntry Port[PORT_COUNT];    // 24 + 16p
} FlexIoConfigHob;

#define FLEXIO_CONFIG_HOB_LENGTH 120u
static_assert(sizeof(FlexIoConfigHob) == FLEXIO_CONFIG_HOB_LENGTH);

// ---------------------------------------------------------------------------
// RootPortDeviceHob: identity of the endpoint behind each root port (44 bytes)
// ---------------------------------------------------------------------------
alignas(8) inline constexpr EFI_GUID gRootPortDeviceHobGuid = {
    0xc588c760, 0x0258, 0x4d07, {0x94, 0x00, 0xf9, 0x6c, 0x6d, 0x7b, 0x6a, 0xc1}};

#define ROOT_PORT_COUNT 3u
#define ROOT_PORT_DEVICE_HOB_LENGTH 44u
// Bus number given to a root port's link while its endpoint is probed.
#define ROOT_PORT_PROBE_BUS 0x20u

typedef struct {
  UINT8 VendorId[2];  // UINT16 at entry offset 0 (entries are 6 bytes, so unaligned)
  UINT8 DeviceId[2];  // UINT16 at entry offset 2
  UINT8 BaseClass;
  UINT8 SubClass;
} RootPortEntry;

static_assert(sizeof(RootPortEntry) == 6);

typedef struct {
  UINT8 Bus;
  UINT8 Device;
  UINT8 Function;
} RootPortLocation;

// Root ports in HOB entry order: 0:29.0, 0:27.0, 0:27.4.
extern const RootPortLocation kRootPorts[ROOT_PORT_COUNT];

// Creates RootPortDeviceHob and fills one entry per present root port by
// giving its link bus 0x20 for the duration of the probe. Returns the
// CreateHob status on failure (nothing touched), else EFI_SUCCESS.
EFI_STATUS RecordRootPortDevices(CONST EFI_PEI_SERVICES** PeiServices);

// ---------------------------------------------------------------------------
// CMOS gate of the SMBus device step
// ---------------------------------------------------------------------------
#define CMOS_INDEX_PORT 0x70u
#define CMOS_DATA_PORT 0x71u
#define CMOS_SMBUS_TUNING_INDEX 0x68u

// Selects CMOS byte 0x68 and reads it up to three times; TRUE when the second
// read gives 1 or else the third gives 2.
BOOLEAN SmbusTuningRequested(VOID);

// ---------------------------------------------------------------------------
// Steps provided with the board-side code
// ---------------------------------------------------------------------------
