// FlexIoPei platform interface: the module's base types, the PI tables and
// PPIs it calls, and hardware access by width.
//
// The module is a 32-bit PEI module. The same sources are compiled for the
// IA32 firmware image and for the 64-bit host, where the simulator supplies
// the PEI Foundation and the board. On the host pointers and UINTN are 8 bytes
// wide, but EFI_STATUS stays 32 bits so status values compare the same on both.
//
// Hardware access functions are plain functions bound at link time: the image
// links firmware/ia32 (port instructions, volatile MMIO, sidt); the host links
// the simulator in sim/pei.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------
// Base types
// ---------------------------------------------------------------------------
typedef uint8_t UINT8;
// Fixed-width types come straight from stdint.h, so UINT8 through UINT64 and INT8 through INT64
// have the same size on the IA32 image and on the 64-bit host.
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
// UINTN and INTN follow uintptr_t, so they are 4 bytes on IA32 and 8 on the host; every structure
// holding UINTN or a pointer changes layout between the two builds, which the layout checks below
// pin down.
typedef uintptr_t UINTN;
typedef intptr_t INTN;
// BOOLEAN is one byte, so any nonzero value reads as true in a condition, but only 1 compares
// equal to TRUE; code that compares against TRUE must store exactly 1.
typedef UINT8 BOOLEAN;
typedef char CHAR8;
// CHAR16 is char16_t, two bytes on both builds, the width of the variable names the read-only
// variable PPI takes.
typedef char16_t CHAR16;
typedef void VOID;

// Cast to BOOLEAN so functions returning BOOLEAN, such as GuidEqual, return them without
// conversion.
#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
// CONST expands to const, and IN, OUT and OPTIONAL expand to nothing; they only mark parameters in
// declarations.
#define CONST const
#define IN
#define OUT
#define OPTIONAL

#if defined(__x86_64__)
// On the 64-bit host every EFIAPI function and function pointer uses the Microsoft x64 calling
// convention, so the module and the simulator's services agree on argument passing; on IA32 the
// macro is empty and the default convention applies.
#define EFIAPI __attribute__((ms_abi))
#else
#define EFIAPI
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
// Chosen by pointer width rather than by a compiler target macro: a 4-byte uintptr_t gives 1,
// anything wider gives 0, and the IA32-only layout checks key on it.
#define FLEXIO_IA32 1
#else
#define FLEXIO_IA32 0
#endif

// ---------------------------------------------------------------------------
// Status codes (32-bit in this module on every build)
// ---------------------------------------------------------------------------
typedef UINT32 EFI_STATUS;

// A status is an error exactly when bit 31 is set: EFI_NOT_FOUND (0x8000000E) is an error, while
// EFI_SUCCESS and the warnings 1 to 7 are not. The cast truncates a wider argument to 32 bits
// first.
#define EFI_ERROR(Status) (((EFI_STATUS)(Status)) >= 0x80000000u)

#define EFI_SUCCESS ((EFI_STATUS)0x00000000u)
#define EFI_LOAD_ERROR ((EFI_STATUS)0x80000001u)
#define EFI_INVALID_PARAMETER ((EFI_STATUS)0x80000002u)
#define EFI_UNSUPPORTED ((EFI_STATUS)0x80000003u)
#define EFI_BAD_BUFFER_SIZE ((EFI_STATUS)0x80000004u)
#define EFI_BUFFER_TOO_SMALL ((EFI_STATUS)0x80000005u)
#define EFI_NOT_READY ((EFI_STATUS)0x80000006u)
#define EFI_DEVICE_ERROR ((EFI_STATUS)0x80000007u)
#define EFI_WRITE_PROTECTED ((EFI_STATUS)0x80000008u)
#define EFI_OUT_OF_RESOURCES ((EFI_STATUS)0x80000009u)
#define EFI_VOLUME_CORRUPTED ((EFI_STATUS)0x8000000Au)
#define EFI_VOLUME_FULL ((EFI_STATUS)0x8000000Bu)
#define EFI_NO_MEDIA ((EFI_STATUS)0x8000000Cu)
#define EFI_MEDIA_CHANGED ((EFI_STATUS)0x8000000Du)
#define EFI_NOT_FOUND ((EFI_STATUS)0x8000000Eu)
#define EFI_ACCESS_DENIED ((EFI_STATUS)0x8000000Fu)
#define EFI_NO_RESPONSE ((EFI_STATUS)0x80000010u)
#define EFI_NO_MAPPING ((EFI_STATUS)0x80000011u)
#define EFI_TIMEOUT ((EFI_STATUS)0x80000012u)
#define EFI_NOT_STARTED ((EFI_STATUS)0x80000013u)
#define EFI_ALREADY_STARTED ((EFI_STATUS)0x80000014u)
#define EFI_ABORTED ((EFI_STATUS)0x80000015u)
#define EFI_ICMP_ERROR ((EFI_STATUS)0x80000016u)
#define EFI_TFTP_ERROR ((EFI_STATUS)0x80000017u)
#define EFI_PROTOCOL_ERROR ((EFI_STATUS)0x80000018u)
#define EFI_INCOMPATIBLE_VERSION ((EFI_STATUS)0x80000019u)
#define EFI_SECURITY_VIOLATION ((EFI_STATUS)0x8000001Au)
#define EFI_CRC_ERROR ((EFI_STATUS)0x8000001Bu)
#define EFI_END_OF_MEDIA ((EFI_STATUS)0x8000001Cu)
#define EFI_END_OF_FILE ((EFI_STATUS)0x8000001Fu)
#define EFI_INVALID_LANGUAGE ((EFI_STATUS)0x80000020u)
#define EFI_COMPROMISED_DATA ((EFI_STATUS)0x80000021u)
#define EFI_IP_ADDRESS_CONFLICT ((EFI_STATUS)0x80000022u)
#define EFI_HTTP_ERROR ((EFI_STATUS)0x80000023u)

// Warnings keep bit 31 clear, so EFI_ERROR treats them like success; a caller that must tell a
// warning from EFI_SUCCESS has to compare with EFI_SUCCESS directly.
#define EFI_WARN_UNKNOWN_GLYPH ((EFI_STATUS)0x00000001u)
#define EFI_WARN_DELETE_FAILURE ((EFI_STATUS)0x00000002u)
#define EFI_WARN_WRITE_FAILURE ((EFI_STATUS)0x00000003u)
#define EFI_WARN_BUFFER_TOO_SMALL ((EFI_STATUS)0x00000004u)
#define EFI_WARN_STALE_DATA ((EFI_STATUS)0x00000005u)
#define EFI_WARN_FILE_SYSTEM ((EFI_STATUS)0x00000006u)
#define EFI_WARN_RESET_REQUIRED ((EFI_STATUS)0x00000007u)

// ---------------------------------------------------------------------------
// GUIDs and table header
// ---------------------------------------------------------------------------
typedef struct {
  // Data1 to Data3 sit in memory in native little-endian order, so a GUID's bytes in memory differ
  // from the order its fields are written in source; word-wise memory comparisons still match
  // because both sides are stored the same way.
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
} EFI_GUID;

// Byte-wise comparison; the module has no library to call for it.
constexpr BOOLEAN GuidEqual(const EFI_GUID& A, const EFI_GUID& B) {
  // Fields are compared by value, the scalar ones first; the first mismatch returns FALSE, so two
  // GUIDs differing only in the last byte pass all three scalar checks and all eight Data4 bytes.
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) return FALSE;
  for (int i = 0; i < 8; ++i) {
    if (A.Data4[i] != B.Data4[i]) return FALSE;
  }
  return TRUE;
}

// The layout check keeps this header at 24 bytes, so the first service slot of EFI_PEI_SERVICES
// sits at offset 0x18 on both builds.
typedef struct {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
} EFI_TABLE_HEADER;

#define PEI_SERVICES_SIGNATURE 0x5652455320494550ull

// ---------------------------------------------------------------------------
// PEI services
// ---------------------------------------------------------------------------
struct EFI_PEI_SERVICES;
struct EFI_PEI_PPI_DESCRIPTOR;
struct EFI_PEI_NOTIFY_DESCRIPTOR;

typedef VOID* EFI_PEI_FILE_HANDLE;
typedef UINT32 EFI_BOOT_MODE;

// Each service takes the services table as a pointer to pointer first, the same value
// PeiServicesFromIdt returns, and is called as (*Services)->Member(Services, ...).
typedef EFI_STATUS(EFIAPI* EFI_PEI_INSTALL_PPI)(CONST EFI_PEI_SERVICES** PeiServices,
                                               CONST EFI_PEI_PPI_DESCRIPTOR* PpiList);
typedef EFI_STATUS(EFIAPI* EFI_PEI_REINSTALL_PPI)(CONST EFI_PEI_SERVICES** PeiServices,
                                                 CONST EFI_PEI_PPI_DESCRIPTOR* OldPpi,
                                                 CONST EFI_PEI_PPI_DESCRIPTOR* NewPpi);
typedef EFI_STATUS(EFIAPI* EFI_PEI_LOCATE_PPI)(CONST EFI_PEI_SERVICES** PeiServices,
                                              CONST EFI_GUID* Guid, UINTN Instance,
                                              EFI_PEI_PPI_DESCRIPTOR** PpiDescriptor, VOID** Ppi);
typedef EFI_STATUS(EFIAPI* EFI_PEI_NOTIFY_PPI)(CONST EFI_PEI_SERVICES** PeiServices,
                                              CONST EFI_PEI_NOTIFY_DESCRIPTOR* NotifyList);
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_BOOT_MODE)(CONST EFI_PEI_SERVICES** PeiServices,
                                                 EFI_BOOT_MODE* BootMode);
typedef EFI_STATUS(EFIAPI* EFI_PEI_SET_BOOT_MODE)(CONST EFI_PEI_SERVICES** PeiServices,
                                                 EFI_BOOT_MODE BootMode);
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_HOB_LIST)(CONST EFI_PEI_SERVICES** PeiServices, VOID** HobList);
// Length is the whole HOB including its header as a 16-bit value, so one HOB cannot exceed 65535
// bytes; CreateUnlockHob narrows its computed length to UINT16 before passing it.
typedef EFI_STATUS(EFIAPI* EFI_PEI_CREATE_HOB)(CONST EFI_PEI_SERVICES** PeiServices, UINT16 Type,
                                              UINT16 Length, VOID** Hob);
typedef VOID(EFIAPI* EFI_PEI_COPY_MEM)(VOID* Destination, VOID* Source, UINTN Length);
// The fill value comes last, after the size; swapping the two compiles silently since both are
// integers.
typedef VOID(EFIAPI* EFI_PEI_SET_MEM)(VOID* Buffer, UINTN Size, UINT8 Value);

// Services the module never calls keep their slot with an untyped pointer.
typedef VOID* EFI_PEI_UNUSED_SERVICE;

// Slot order follows the PI services table: every member, used or not, takes one pointer-sized
// slot after the 24-byte header, so removing or reordering an unused slot moves every later
// service, which the offset checks below catch.
struct EFI_PEI_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_PEI_INSTALL_PPI InstallPpi;
  EFI_PEI_REINSTALL_PPI ReInstallPpi;
  EFI_PEI_LOCATE_PPI LocatePpi;
  EFI_PEI_NOTIFY_PPI NotifyPpi;
  EFI_PEI_GET_BOOT_MODE GetBootMode;
  EFI_PEI_SET_BOOT_MODE SetBootMode;
  EFI_PEI_GET_HOB_LIST GetHobList;
  EFI_PEI_CREATE_HOB CreateHob;
  // Unused services are untyped pointers, which cannot be called without a cast while still
  // holding their slot.
  EFI_PEI_UNUSED_SERVICE FfsFindNextVolume;
  EFI_PEI_UNUSED_SERVICE FfsFindNextFile;
  EFI_PEI_UNUSED_SERVICE FfsFindSectionData;
  EFI_PEI_UNUSED_SERVICE InstallPeiMemory;
  EFI_PEI_UNUSED_SERVICE AllocatePages;
  EFI_PEI_UNUSED_SERVICE AllocatePool;
  EFI_PEI_COPY_MEM CopyMem;
  EFI_PEI_SET_MEM SetMem;
  EFI_PEI_UNUSED_SERVICE ReportStatusCode;
  EFI_PEI_UNUSED_SERVICE ResetSystem;
  // CpuIo and PciCfg hold PPI pointers rather than services; both stay untyped, and hardware is
  // reached through the width functions at the end of this header instead.
  VOID* CpuIo;   // EFI_PEI_CPU_IO_PPI*
  VOID* PciCfg;  // EFI_PEI_PCI_CFG2_PPI*
  EFI_PEI_UNUSED_SERVICE FfsFindFileByName;
  EFI_PEI_UNUSED_SERVICE FfsGetFileInfo;
  EFI_PEI_UNUSED_SERVICE FfsGetVolumeInfo;
  EFI_PEI_UNUSED_SERVICE RegisterForShadow;
  EFI_PEI_UNUSED_SERVICE FindSectionData3;
  EFI_PEI_UNUSED_SERVICE FfsGetFileInfo2;
  EFI_PEI_UNUSED_SERVICE ResetSystem2;
  // FreePages is the 28th slot, at 24 + 27 pointers: 0x84 on IA32, giving a table size of 0x88,
  // and 0xF0 on the host, giving 0xF8.
  EFI_PEI_UNUSED_SERVICE FreePages;
};

// ---------------------------------------------------------------------------
// PPI and notify descriptors
// ---------------------------------------------------------------------------
#define EFI_PEI_PPI_DESCRIPTOR_PIC 0x00000001u
#define EFI_PEI_PPI_DESCRIPTOR_PPI 0x00000010u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK 0x00000020u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH 0x00000040u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES 0x00000060u
// Set on the last descriptor of a list together with PPI or a notify type; NOTIFY_TYPES is
// CALLBACK and DISPATCH combined, 0x20 | 0x40.
#define EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST 0x80000000u

// Flags is UINTN, so on IA32 the descriptor is three 4-byte fields (12 bytes) and on the host 24
// bytes; the notify descriptor has the same shape with Notify in place of Ppi.
struct EFI_PEI_PPI_DESCRIPTOR {
  UINTN Flags;
  EFI_GUID* Guid;
  VOID* Ppi;
};

// A notify callback receives a services pointer without CONST, unlike the entry point, so the same
// table reaches code with two different qualifications.
typedef EFI_STATUS(EFIAPI* EFI_PEIM_NOTIFY_ENTRY_POINT)(EFI_PEI_SERVICES** PeiServices,
                                                       EFI_PEI_NOTIFY_DESCRIPTOR* NotifyDescriptor,
                                                       VOID* Ppi);

struct EFI_PEI_NOTIFY_DESCRIPTOR {
  UINTN Flags;
  EFI_GUID* Guid;
  EFI_PEIM_NOTIFY_ENTRY_POINT Notify;
};

// The entry point is handed the services pointer directly; code reached later without it obtains
// the same pointer through PeiServicesFromIdt.
typedef EFI_STATUS(EFIAPI* EFI_PEIM_ENTRY_POINT2)(EFI_PEI_FILE_HANDLE FileHandle,
                                                 CONST EFI_PEI_SERVICES** PeiServices);

// ---------------------------------------------------------------------------
// HOBs
// ---------------------------------------------------------------------------
#define EFI_HOB_TYPE_HANDOFF 0x0001u
#define EFI_HOB_TYPE_MEMORY_ALLOCATION 0x0002u
#define EFI_HOB_TYPE_RESOURCE_DESCRIPTOR 0x0003u
#define EFI_HOB_TYPE_GUID_EXTENSION 0x0004u
#define EFI_HOB_TYPE_FV 0x0005u
#define EFI_HOB_TYPE_CPU 0x0006u
#define EFI_HOB_TYPE_MEMORY_POOL 0x0007u
#define EFI_HOB_TYPE_FV2 0x0009u
#define EFI_HOB_TYPE_UNUSED 0xFFFEu
// A HOB list walk ends at the first HOB of this type; the walk in unlock_hob.cpp also stops, as
// unwalkable, at any HOB shorter than the 8-byte generic header.
#define EFI_HOB_TYPE_END_OF_HOB_LIST 0xFFFFu

#define EFI_HOB_HANDOFF_TABLE_VERSION 0x0009u

typedef UINT64 EFI_PHYSICAL_ADDRESS;

// HobLength counts the whole HOB including this header, so the next HOB starts at the current
// address plus HobLength, and a length below 8 cannot advance a walk.
typedef struct {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
} EFI_HOB_GENERIC_HEADER;

// An 8-byte header, two 32-bit fields and five 64-bit addresses give 8 + 4 + 4 + 5 * 8 = 56 bytes,
// as checked below; the addresses stay 64-bit even on IA32.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32 Version;
  EFI_BOOT_MODE BootMode;
  EFI_PHYSICAL_ADDRESS EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiEndOfHobList;
} EFI_HOB_HANDOFF_INFO_TABLE;

// A GUID HOB's data starts right after Name, 24 bytes in, so a payload of N bytes needs a
// HobLength of 24 + N.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
  // Data follows at offset 24.
} EFI_HOB_GUID_TYPE;

// ---------------------------------------------------------------------------
// Read-only variable PPI
// ---------------------------------------------------------------------------
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI;

// In the PI convention DataSize goes in as the size of Data and comes back as the variable's size.
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_VARIABLE2)(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI* This,
                                                 CONST CHAR16* VariableName,
                                                 CONST EFI_GUID* VariableGuid, UINT32* Attributes,
                                                 UINTN* DataSize, VOID* Data);
typedef EFI_STATUS(EFIAPI* EFI_PEI_GET_NEXT_VARIABLE_NAME2)(
    CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI* This, UINTN* VariableNameSize, CHAR16* VariableName,
    EFI_GUID* VariableGuid);

struct EFI_PEI_READ_ONLY_VARIABLE2_PPI {
  EFI_PEI_GET_VARIABLE2 GetVariable;
  EFI_PEI_GET_NEXT_VARIABLE_NAME2 NextVariableName;
};

// ---------------------------------------------------------------------------
// SMBus2 PPI
// ---------------------------------------------------------------------------
// Bits 6:0 hold the 7-bit device address, the rest is reserved (0).
typedef UINTN EFI_SMBUS_DEVICE_ADDRESS;
// The device address and command are UINTN, so they widen to 8 bytes on the host while the address
// still uses only bits 6:0.
typedef UINTN EFI_SMBUS_DEVICE_COMMAND;
typedef UINT32 EFI_SMBUS_OPERATION;

// Operation codes follow the PI SMBus operation enumeration, 0 through 11, and are passed as
// EFI_SMBUS_OPERATION.
#define EfiSmbusQuickRead 0u
#define EfiSmbusQuickWrite 1u
#define EfiSmbusReceiveByte 2u
#define EfiSmbusSendByte 3u
#define EfiSmbusReadByte 4u
#define EfiSmbusWriteByte 5u
#define EfiSmbusReadWord 6u
#define EfiSmbusWriteWord 7u
#define EfiSmbusReadBlock 8u
#define EfiSmbusWriteBlock 9u
#define EfiSmbusProcessCall 10u
#define EfiSmbusBWBRProcessCall 11u

struct EFI_PEI_SMBUS2_PPI;

typedef EFI_STATUS(EFIAPI* EFI_PEI_SMBUS2_PPI_EXECUTE_OPERATION)(
    CONST EFI_PEI_SMBUS2_PPI* This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress,
    EFI_SMBUS_DEVICE_COMMAND Command, EFI_SMBUS_OPERATION Operation, BOOLEAN PecCheck,
    UINTN* Length, VOID* Buffer);

// Four pointer-sized members precede Identifier, putting it at offset 16 on IA32 and 32 on the
// host, as the two layout checks state.
struct EFI_PEI_SMBUS2_PPI {
  EFI_PEI_SMBUS2_PPI_EXECUTE_OPERATION Execute;
  VOID* ArpDevice;
  VOID* GetArpMap;
  VOID* Notify;
  EFI_GUID Identifier;
};

// ---------------------------------------------------------------------------
// Platform control PPI
// ---------------------------------------------------------------------------
// An interface is a table of 32-bit slots on the target: slot 0 holds the
// context word passed first to every entry, the command entry sits at byte
// offset 0x10, the settings-block write at 0x4C and the read at 0x50. The host
// keeps the same slot positions with pointer-sized slots.
typedef struct {
  // Sixteen opaque bytes exchanged whole through SettingsWrite and SettingsRead; the layout check
  // keeps the size at 16 on both builds.
  UINT8 Bytes[16];
} SETTINGS_BLOCK;

// Both entry types take the context as a 32-bit value, which callers take from the low 32 bits of
// the interface's Context slot.
typedef EFI_STATUS(EFIAPI* PLATFORM_CONTROL_COMMAND)(UINT32 Context, UINT32* Code);
typedef EFI_STATUS(EFIAPI* PLATFORM_CONTROL_SETTINGS)(UINT32 Context, SETTINGS_BLOCK* Block);

// The Reserved arrays pad the slots between used entries: on IA32 slot indices 4, 19 and 20 give
// 0x10, 0x4C and 0x50, and on the host the same indices give 0x20, 0x98 and 0xA0.
typedef struct {
  UINTN Context;                             // slot 0: the low 32 bits are the context word
  VOID* Reserved1[3];                        // slots 1-3
  PLATFORM_CONTROL_COMMAND Command;          // slot 4 (0x10)
  VOID* Reserved5[14];                       // slots 5-18
  PLATFORM_CONTROL_SETTINGS SettingsWrite;   // slot 19 (0x4C)
  PLATFORM_CONTROL_SETTINGS SettingsRead;    // slot 20 (0x50)
} PLATFORM_CONTROL_INTERFACE;

struct PLATFORM_CONTROL_PPI;

// Index takes one of the interface numbers defined below and selects which table comes back
// through Interface.
typedef EFI_STATUS(EFIAPI* PLATFORM_CONTROL_GET_INTERFACE)(PLATFORM_CONTROL_PPI* This,
                                                          PLATFORM_CONTROL_INTERFACE** Interface,
                                                          UINT32 Index);

struct PLATFORM_CONTROL_PPI {
  PLATFORM_CONTROL_GET_INTERFACE GetInterface;
};

#define PLATFORM_CONTROL_COMMAND_INTERFACE 3u
#define PLATFORM_CONTROL_SETTINGS_INTERFACE 6u

// ---------------------------------------------------------------------------
// GUIDs of the PPIs the module uses
// ---------------------------------------------------------------------------
alignas(8) inline constexpr EFI_GUID gEfiPeiReadOnlyVariable2PpiGuid = {
    0x2ab86ef5, 0xecb5, 0x4134, {0xb5, 0x56, 0x38, 0x54, 0xca, 0x1f, 0xe1, 0xb4}};
// inline constexpr makes each GUID a single object shared by every translation unit, so its
// address is the same wherever it is passed as a PPI GUID pointer.
alignas(8) inline constexpr EFI_GUID gEfiPeiSmbus2PpiGuid = {
    0x9ca93627, 0xb65b, 0x4324, {0xa2, 0x02, 0xc0, 0xb4, 0x61, 0x76, 0x45, 0x43}};
alignas(8) inline constexpr EFI_GUID gPlatformControlPpiGuid = {
    0x8d5339e3, 0x05c5, 0x4b2a, {0xb9, 0x30, 0x18, 0x48, 0x53, 0xde, 0x60, 0x57}};
alignas(8) inline constexpr EFI_GUID gConfigTriggerPpiGuid = {
    0x6a8bf33a, 0x3cfd, 0x4ba2, {0x81, 0xd3, 0xda, 0xd8, 0x83, 0x6c, 0xbb, 0xc8}};

// ---------------------------------------------------------------------------
// Layout checks
// ---------------------------------------------------------------------------
static_assert(sizeof(EFI_GUID) == 16);
// These checks fail the build rather than the boot when a field width or slot position drifts; the
// unconditional ones hold on both builds, the IA32 block pins absolute firmware offsets.
static_assert(sizeof(EFI_TABLE_HEADER) == 24);
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);
static_assert(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) == 56);
static_assert(sizeof(EFI_STATUS) == 4);
static_assert(sizeof(SETTINGS_BLOCK) == 16);
static_assert(offsetof(PLATFORM_CONTROL_INTERFACE, Command) == 4 * sizeof(VOID*));
static_assert(offsetof(PLATFORM_CONTROL_INTERFACE, SettingsWrite) == 19 * sizeof(VOID*));
static_assert(offsetof(PLATFORM_CONTROL_INTERFACE, SettingsRead) == 20 * sizeof(VOID*));
static_assert(offsetof(EFI_PEI_SERVICES, FreePages) == 24 + 27 * sizeof(VOID*));

#if FLEXIO_IA32
static_assert(sizeof(UINTN) == 4);
// On IA32 the header takes 0x18 bytes and each later slot adds 4, so InstallPpi (slot 0) lands at
// 0x18 and LocatePpi (slot 2) at 0x20.
static_assert(offsetof(EFI_PEI_SERVICES, InstallPpi) == 0x18);
static_assert(offsetof(EFI_PEI_SERVICES, LocatePpi) == 0x20);
static_assert(offsetof(EFI_PEI_SERVICES, NotifyPpi) == 0x24);
static_assert(offsetof(EFI_PEI_SERVICES, GetHobList) == 0x30);
static_assert(offsetof(EFI_PEI_SERVICES, CreateHob) == 0x34);
static_assert(offsetof(EFI_PEI_SERVICES, SetMem) == 0x54);
static_assert(sizeof(EFI_PEI_SERVICES) == 0x88);
static_assert(sizeof(EFI_PEI_PPI_DESCRIPTOR) == 12);
static_assert(sizeof(EFI_PEI_NOTIFY_DESCRIPTOR) == 12);
static_assert(offsetof(EFI_PEI_SMBUS2_PPI, Identifier) == 16);
static_assert(sizeof(EFI_SMBUS_DEVICE_ADDRESS) == 4);
static_assert(offsetof(PLATFORM_CONTROL_INTERFACE, Command) == 0x10);
static_assert(offsetof(PLATFORM_CONTROL_INTERFACE, SettingsWrite) == 0x4C);
static_assert(offsetof(PLATFORM_CONTROL_INTERFACE, SettingsRead) == 0x50);
#else
// On the host each slot adds 8: LocatePpi at 0x18 + 2 * 8 = 0x28, CreateHob at 0x18 + 7 * 8 =
// 0x50.
static_assert(offsetof(EFI_PEI_SERVICES, LocatePpi) == 0x28);
static_assert(offsetof(EFI_PEI_SERVICES, CreateHob) == 0x50);
static_assert(offsetof(EFI_PEI_SERVICES, SetMem) == 0x90);
static_assert(sizeof(EFI_PEI_SERVICES) == 0xF8);
static_assert(offsetof(EFI_PEI_SMBUS2_PPI, Identifier) == 32);
#endif

// ---------------------------------------------------------------------------
// Hardware access by width, in program order, never merged or cached.
// ---------------------------------------------------------------------------
UINT8 IoRead8(UINT16 Port);
// Ports are 16-bit, covering I/O space 0 to 0xFFFF; each width is a separate function rather than
// one call with a size argument.
UINT16 IoRead16(UINT16 Port);
UINT32 IoRead32(UINT16 Port);
VOID IoWrite8(UINT16 Port, UINT8 Value);
VOID IoWrite16(UINT16 Port, UINT16 Value);
VOID IoWrite32(UINT16 Port, UINT32 Value);

// Addresses are UINTN, which on IA32 covers the 32-bit space holding the configuration addresses
// PciEcamAddress builds.
UINT8 MmioRead8(UINTN Address);
UINT16 MmioRead16(UINTN Address);
UINT32 MmioRead32(UINTN Address);
VOID MmioWrite8(UINTN Address, UINT8 Value);
VOID MmioWrite16(UINTN Address, UINT16 Value);
VOID MmioWrite32(UINTN Address, UINT32 Value);

// Base address of the interrupt descriptor table (sidt on the target).
UINTN ReadIdtBase(VOID);

// The PEI services pointer the Foundation keeps in the 32-bit word just below
// the IDT base, for code that is not handed the pointer as an argument.
CONST EFI_PEI_SERVICES** PeiServicesFromIdt(VOID);

// Memory-mapped PCI configuration address of (bus, device, function, register).
constexpr UINTN PciEcamAddress(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  // Bus takes bits 27:20, device 19:15, function 14:12 and register 11:0, with device, function
  // and register masked so an oversized value cannot spill into a neighbouring field; for example
  // (0, 31, 1, 0) gives 0xE0000000 + 0xF8000 + 0x1000 = 0xE00F9000, the sideband bridge base.
  return (UINTN)0xE0000000u + ((UINTN)Bus << 20) + ((UINTN)(Device & 0x1F) << 15) +
         ((UINTN)(Function & 0x7) << 12) + (UINTN)(Register & 0xFFF);
}
