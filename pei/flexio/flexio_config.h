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
static_assert(offsetof(FlexIoDataRecord, Mode) == 4);
static_assert(offsetof(FlexIoDataRecord, Port) == 132);
static_assert(offsetof(FlexIoDataRecord, Port[0].Level) == 148);
static_assert(offsetof(FlexIoDataRecord, Port[1].Level) == 180);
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
static_assert(offsetof(FlexIoConfigHob, Header.Name) == 8);
static_assert(offsetof(FlexIoConfigHob, Port) == 24);
static_assert(sizeof(PortEntry) == 16 && offsetof(PortEntry, Mode) == 12);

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

#include "pei/gpio/chipset_gpio.h"

// ---------------------------------------------------------------------------
// Board side of the pass: Super I/O pins, flexible-port tables and detection,
// Setup switches, board pins, reset path, SMBus device tuning.
// ---------------------------------------------------------------------------

// Pin values 17..150 are Super I/O pin codes (set in bits 7:4, bit in 3:0);
// every other value is a chipset GpioPadId.
constexpr UINT32 kSioPinFirst = 17;
constexpr UINT32 kSioPinLast = 150;
constexpr bool IsSioPin(UINT32 Pin) { return Pin >= kSioPinFirst && Pin <= kSioPinLast; }

// Marker of the board tables: port / tag byte, and the Mode of a signal row.
constexpr UINT8 kTableEnd = 0xFF;
constexpr UINT32 kSignalRowEnd = 0xFF;

struct SignalRow {
  UINT32 Signal0;
  UINT32 Signal1;
  UINT32 Signal2;
  UINT32 Mode;  // PortMode; 0xFF ends the table
  UINT32 Level[4];
};

struct PortTableEntry {
  UINT32 Port;
  const SignalRow* Signals;
};

struct DetectPinRecord {
  UINT8 Port;  // 0xFF ends the table
  UINT32 Pin[3];
};

struct OutputPadRecord {
  UINT8 Port;  // 0xFF ends the table
  UINT32 Pad[4];
};

struct BoardPinRecord {
  UINT8 Tag;  // only 0xFF (end of table) has a meaning
  UINT32 Pin[3];
};

extern const PortTableEntry PortTable[6];
extern const DetectPinRecord DetectPinTable[];
extern const OutputPadRecord OutputPadTable[];
extern const BoardPinRecord BoardPinTable[];

// One set of board tables; the shipped set is the board's. The "In" forms of the
// operations below take a set, so another board description can be exercised.
struct BoardTables {
  const PortTableEntry* Ports;
  UINTN PortCount;
  const DetectPinRecord* DetectPins;
  const OutputPadRecord* OutputPads;
  const BoardPinRecord* BoardPins;
};
extern const BoardTables ShippedBoardTables;

// The whole configuration pass over a set of board tables; FlexIoConfigure
// runs it over the shipped tables and reports success.
VOID RunConfigurationPassIn(const BoardTables* Tables, CONST EFI_PEI_SERVICES** PeiServices);

// Pad configurations of the board's pins.
extern const PadConfig SensePadConfig;  // detect and board pins outside the two groups
extern const PadConfig GroupPadConfig;  // pads of PadGroupA and PadGroupB
extern const PadConfig DrivePadConfig;  // output pads, before their level is read or written
extern const GpioPadId PadGroupA[4];
extern const GpioPadId PadGroupB[2];

// Super I/O GPIO pins (ports 0x2E/0x2F, logical device 7, levels at 0xA00 + set - 1).
// Mode 0 senses, 1 drives Level; other modes leave the direction bit as it is.
VOID SioPinConfigure(UINT32 Pin, UINT8 Mode, UINT8 Level);
// 1 when the pin's multiplex, enable and direction bits are all set, else 0.
UINT8 SioPinIsOutput(UINT32 Pin);
// Level of the pin (0 or 1) from its set's level port; bit numbers 8..15 read 0.
UINT32 SioPinRead(UINT32 Pin);

// Table look-ups; NULL when the port has no entry (walks stop at the end marker).
const SignalRow* FindSignalTable(UINT8 Port);
const DetectPinRecord* FindDetectPins(UINT8 Port);
const OutputPadRecord* FindOutputPads(UINT8 Port);
const SignalRow* FindSignalTableIn(const BoardTables* Tables, UINT8 Port);
const DetectPinRecord* FindDetectPinsIn(const BoardTables* Tables, UINT8 Port);
const OutputPadRecord* FindOutputPadsIn(const BoardTables* Tables, UINT8 Port);

// True for the pads of PadGroupA and PadGroupB.
bool IsGroupPad(GpioPadId Pad);
// GroupPadConfig for a pad of PadGroupA/PadGroupB, SensePadConfig otherwise.
EFI_STATUS ConfigureDetectPad(GpioPadId Pad);
// Early detection: configures and samples the port's detect pins and stores the
// matching row's Mode (and Levels, for a port with output pads) in Record.
// Port numbers of 6 and above are not ports of the board: nothing is done.
VOID DetectPort(UINT8 Port, FlexIoDataRecord* Record);
// Late resolution: samples the port into its FlexIoConfigHob entry (Hob may be
// NULL), stores the Mode and drives the row's output levels; a level that had to
// change sets PadLevelChanged in *Flags. Port numbers of 6 and above: nothing
// is done (the HOB has no entry for them).
VOID ResolvePort(FlexIoConfigHob* Hob, UINT8 Port, UINT8* Flags);
VOID DetectPortIn(const BoardTables* Tables, UINT8 Port, FlexIoDataRecord* Record);
VOID ResolvePortIn(const BoardTables* Tables, FlexIoConfigHob* Hob, UINT8 Port, UINT8* Flags);

// Option bytes of the Setup variable that the pass reads.
constexpr UINTN SetupSmbusDeviceControl = 0x6D0;
constexpr UINTN SetupSmbusGroup1Override = 0x6D1;
constexpr UINTN SetupSmbusGroup1FieldHigh = 0x6D2;
constexpr UINTN SetupSmbusGroup1FieldMid = 0x6D3;
constexpr UINTN SetupSmbusGroup1FieldLow = 0x6D4;
constexpr UINTN SetupSmbusGroup2Override = 0x6D5;
constexpr UINTN SetupSmbusGroup2FieldHigh = 0x6D6;
constexpr UINTN SetupSmbusGroup2FieldMid = 0x6D7;
constexpr UINTN SetupSmbusGroup2FieldLow = 0x6D8;
constexpr UINTN SetupSioSwitchMode = 0x6E4;
constexpr UINTN SetupPadSwitchEnable = 0x6E7;
// LocatePpi of EFI_PEI_READ_ONLY_VARIABLE2_PPI; its status.
EFI_STATUS LocateVariablePpi(const EFI_PEI_SERVICES** PeiServices,
                             const EFI_PEI_READ_ONLY_VARIABLE2_PPI** Variable);
// Reads Setup into Buffer (SETUP_VARIABLE_SIZE bytes, zero-filled first) and
// returns how many bytes the store delivered: 0 when GetVariable failed.
UINTN ReadSetupVariable(const EFI_PEI_SERVICES** PeiServices,
                        const EFI_PEI_READ_ONLY_VARIABLE2_PPI* Variable, UINT8* Buffer);

// Setup switches. EFI_NOT_FOUND without the variable PPI (nothing touched), else 0.
EFI_STATUS ApplySioSwitch(const EFI_PEI_SERVICES** PeiServices, UINT8* Flags);
EFI_STATUS ApplyPadSwitch(const EFI_PEI_SERVICES** PeiServices, UINT8* Flags);

// Working configuration of every detect pin and board pin.
VOID ProgramBoardPins(VOID);
VOID ProgramBoardPinsIn(const BoardTables* Tables);

// Command codes 3, 4, 0, 2 through interface 3 of PlatformControlPpi; always 0.
EFI_STATUS SendControlSequence(const EFI_PEI_SERVICES** PeiServices);
// Reset (port 0xCF9) or reset request (PlatformControlPpi) after a configuration
// change; a request the settings interface refuses (read or write) falls back
// to the reset port. Returns only when the platform did not reset.
VOID ResetOnConfigChange(const EFI_PEI_SERVICES** PeiServices);

// SMBus device tuning (CMOS 0x68 gate is the caller's). EFI_UNSUPPORTED when Setup
// cannot be read, the first failing transfer's status, else 0.
EFI_STATUS TuneSmbusDevices(const EFI_PEI_SERVICES** PeiServices);
// One byte transfer with an 8-bit device address; locates EFI_PEI_SMBUS2_PPI anew.
EFI_STATUS SmbusByteRead(UINT8 Address, UINT8 Register, UINT8* Value);
EFI_STATUS SmbusByteWrite(UINT8 Address, UINT8 Register, UINT8 Value);
// Tuning value of a group: ((High << 2) | Mid) << 2 | Low, in 8 bits.
UINT8 SmbusTuningValue(UINT8 High, UINT8 Mid, UINT8 Low);
