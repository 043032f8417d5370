// UEFI and PI tables the driver reads, with their standard member order and
// widths: the system table and boot services, the SMM services table, the two
// SMM protocols of the start-up chain, the SMRAM descriptor, the HOB headers
// and the GUIDs the driver looks for. Members the driver never calls are kept
// as opaque pointer slots so that every offset stays right.
#pragma once

#include "smm/base/uefi_types.h"

// PoolAllocate passes EfiRuntimeServicesData as the pool type to the SMM pool.
typedef UINT32 EFI_MEMORY_TYPE;
constexpr EFI_MEMORY_TYPE EfiRuntimeServicesData = 6;
constexpr EFI_MEMORY_TYPE EfiMaxMemoryType = 16;

// The boot-services and SMM-services pool slots share these signatures; PoolFree picks between
// them by address.
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FREE_POOL)(VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_PROTOCOL)(const EFI_GUID* Protocol, VOID* Registration,
                                                VOID** Interface);

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
// The header takes 24 bytes, so the first member after it in each table below sits at offset 24.
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID* VendorTable;
};
// The 16-byte GUID puts the table pointer at 16 with no padding; FindHobList steps through an
// array of these.
static_assert(offsetof(EFI_CONFIGURATION_TABLE, VendorTable) == 16);
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);

struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  VOID* RaiseTPL;
  VOID* RestoreTPL;
  VOID* AllocatePages;
  VOID* FreePages;
  VOID* GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  VOID* CreateEvent;
  VOID* SetTimer;
  VOID* WaitForEvent;
  VOID* SignalEvent;
  VOID* CloseEvent;
  VOID* CheckEvent;
  VOID* InstallProtocolInterface;
  VOID* ReinstallProtocolInterface;
  VOID* UninstallProtocolInterface;
  VOID* HandleProtocol;
  VOID* Reserved;
  VOID* RegisterProtocolNotify;
  VOID* LocateHandle;
  VOID* LocateDevicePath;
  VOID* InstallConfigurationTable;
  VOID* LoadImage;
  VOID* StartImage;
  VOID* Exit;
  VOID* UnloadImage;
  VOID* ExitBootServices;
  VOID* GetNextMonotonicCount;
  VOID* Stall;
  VOID* SetWatchdogTimer;
  VOID* ConnectController;
  VOID* DisconnectController;
  VOID* OpenProtocol;
  VOID* CloseProtocol;
  VOID* OpenProtocolInformation;
  VOID* ProtocolsPerHandle;
  VOID* LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  VOID* InstallMultipleProtocolInterfaces;
  VOID* UninstallMultipleProtocolInterfaces;
  VOID* CalculateCrc32;
  VOID* CopyMem;
  VOID* SetMem;
  VOID* CreateEventEx;
};
// Every slot after the 24-byte header is 8 bytes: AllocatePool is the sixth slot, 24 + 5 * 8 =
// 0x40, and LocateProtocol the thirty-eighth, 24 + 37 * 8 = 0x140.
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x40);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePool) == 0x48);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
// 44 slots in all: 24 + 44 * 8 = 376.
static_assert(sizeof(EFI_BOOT_SERVICES) == 376);

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  // The 32-bit revision at offset 32 is followed by 4 bytes of padding, so the next handle aligns
  // to 40.
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  VOID* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  VOID* ConOut;
  EFI_HANDLE StandardErrorHandle;
  VOID* StdErr;
  VOID* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
// From 40 on, seven 8-byte members put BootServices at 40 + 7 * 8 = 0x60.
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 0x60);
static_assert(offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 0x68);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 0x70);
static_assert(sizeof(EFI_SYSTEM_TABLE) == 120);

// The CPU I/O protocol embedded in the SMM services table: four entries.
struct EFI_SMM_CPU_IO2_PROTOCOL {
  VOID* MemRead;
  VOID* MemWrite;
  VOID* IoRead;
  VOID* IoWrite;
};

struct EFI_SMM_SYSTEM_TABLE2 {
  EFI_TABLE_HEADER Hdr;
  CHAR16* SmmFirmwareVendor;
  // Padded like the system table: SmmInstallConfigurationTable sits at 40 and the embedded 32-byte
  // SmmIo at 0x30.
  UINT32 SmmFirmwareRevision;
  VOID* SmmInstallConfigurationTable;
  EFI_SMM_CPU_IO2_PROTOCOL SmmIo;
  // LocateSmst stores this table in DriverState.Smst; PoolAllocate, PoolFree and CacheSmramRanges
  // call these slots through it.
  EFI_ALLOCATE_POOL SmmAllocatePool;
  EFI_FREE_POOL SmmFreePool;
  VOID* SmmAllocatePages;
  VOID* SmmFreePages;
  VOID* SmmStartupThisAp;
  UINTN CurrentlyExecutingCpu;
  UINTN NumberOfCpus;
  UINTN* CpuSaveStateSize;
  VOID** CpuSaveState;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* SmmConfigurationTable;
  VOID* SmmInstallProtocolInterface;
  VOID* SmmUninstallProtocolInterface;
  VOID* SmmHandleProtocol;
  VOID* SmmRegisterProtocolNotify;
  VOID* SmmLocateHandle;
  VOID* SmmLocateProtocol;
  VOID* SmiManage;
  VOID* SmiHandlerRegister;
  VOID* SmiHandlerUnRegister;
};
static_assert(sizeof(EFI_SMM_CPU_IO2_PROTOCOL) == 32);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmIo) == 0x30);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmAllocatePool) == 0x50);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmFreePool) == 0x58);
// SmmLocateProtocol lies 15 slots past SmmFreePool, 0x58 + 15 * 8 = 0xD0, and three more slots end
// the table at 0xF0 = 240.
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmLocateProtocol) == 0xD0);
static_assert(sizeof(EFI_SMM_SYSTEM_TABLE2) == 240);

struct EFI_SMM_BASE2_PROTOCOL;
// Writes its answer through InSmram; QuerySmmState points it at DriverState.InSmm.
typedef EFI_STATUS(EFIAPI* EFI_SMM_INSIDE_OUT2)(const EFI_SMM_BASE2_PROTOCOL* This, BOOLEAN* InSmram);
// LocateSmst has this write the table address straight into DriverState.Smst.
typedef EFI_STATUS(EFIAPI* EFI_SMM_GET_SMST_LOCATION2)(const EFI_SMM_BASE2_PROTOCOL* This,
                                                       EFI_SMM_SYSTEM_TABLE2** Smst);
struct EFI_SMM_BASE2_PROTOCOL {
  EFI_SMM_INSIDE_OUT2 InSmm;
  EFI_SMM_GET_SMST_LOCATION2 GetSmstLocation;
};
static_assert(offsetof(EFI_SMM_BASE2_PROTOCOL, GetSmstLocation) == 8);

struct EFI_SMRAM_DESCRIPTOR {
  // SmramContains checks an address against CpuStart and PhysicalSize only.
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_PHYSICAL_ADDRESS CpuStart;
  UINT64 PhysicalSize;
  UINT64 RegionState;
};
static_assert(offsetof(EFI_SMRAM_DESCRIPTOR, CpuStart) == 8);
static_assert(offsetof(EFI_SMRAM_DESCRIPTOR, PhysicalSize) == 16);
// Four 8-byte fields make each descriptor 32 bytes, which is why CacheSmramRanges turns the map
// size into a count with size >> 5: a 96-byte map holds 3 descriptors.
static_assert(sizeof(EFI_SMRAM_DESCRIPTOR) == 32);

struct EFI_SMM_ACCESS2_PROTOCOL;
typedef EFI_STATUS(EFIAPI* EFI_SMM_OPEN2)(EFI_SMM_ACCESS2_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_SMM_CLOSE2)(EFI_SMM_ACCESS2_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_SMM_LOCK2)(EFI_SMM_ACCESS2_PROTOCOL* This);
// SmramMapSize is in bytes; CacheSmramRanges calls this first with no map to learn the size, then
// again with a buffer of that size.
typedef EFI_STATUS(EFIAPI* EFI_SMM_CAPABILITIES2)(const EFI_SMM_ACCESS2_PROTOCOL* This,
                                                  UINTN* SmramMapSize, EFI_SMRAM_DESCRIPTOR* SmramMap);
struct EFI_SMM_ACCESS2_PROTOCOL {
  EFI_SMM_OPEN2 Open;
  EFI_SMM_CLOSE2 Close;
  EFI_SMM_LOCK2 Lock;
  EFI_SMM_CAPABILITIES2 GetCapabilities;
  BOOLEAN LockState;
  BOOLEAN OpenState;
};
static_assert(offsetof(EFI_SMM_ACCESS2_PROTOCOL, GetCapabilities) == 0x18);
static_assert(offsetof(EFI_SMM_ACCESS2_PROTOCOL, LockState) == 0x20);
static_assert(offsetof(EFI_SMM_ACCESS2_PROTOCOL, OpenState) == 0x21);
// The two BOOLEANs at 0x20 and 0x21 are padded to 40 bytes by the 8-byte alignment of the
// pointers.
static_assert(sizeof(EFI_SMM_ACCESS2_PROTOCOL) == 40);

// HOBs: every HOB starts with the generic header; the list ends with a HOB of
// type EFI_HOB_TYPE_END_OF_HOB_LIST.
struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  // A 16-bit length caps each HOB at 65535 bytes; HobListHasGuidHob advances by it and stops when
  // it is below 8.
  UINT16 HobLength;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);

struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
};
static_assert(offsetof(EFI_HOB_GUID_TYPE, Name) == 8);
// A GUID HOB needs at least these 24 bytes before the name at offset 8 can be compared.
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);

constexpr UINT16 EFI_HOB_TYPE_HANDOFF = 0x0001;
constexpr UINT16 EFI_HOB_TYPE_MEMORY_ALLOCATION = 0x0002;
// HobListHasGuidHob matches only this type, and ends its walk at EFI_HOB_TYPE_END_OF_HOB_LIST.
constexpr UINT16 EFI_HOB_TYPE_GUID_EXTENSION = 0x0004;
constexpr UINT16 EFI_HOB_TYPE_END_OF_HOB_LIST = 0xFFFF;

alignas(8) inline constexpr EFI_GUID gEfiSmmBase2ProtocolGuid = {
    0xF4CCBFB7, 0xF6E0, 0x47FD, {0x9D, 0xD4, 0x10, 0xA8, 0xF1, 0x50, 0xC1, 0x91}};
// CacheSmramRanges gets the SMRAM map through the protocol with this GUID.
alignas(8) inline constexpr EFI_GUID gEfiSmmAccess2ProtocolGuid = {
    0xC2702B74, 0x800C, 0x4131, {0x87, 0x46, 0x8F, 0xB5, 0xB8, 0x9C, 0xE4, 0xAC}};
// FindHobList matches each configuration-table entry of the system table against this GUID.
alignas(8) inline constexpr EFI_GUID gEfiHobListGuid = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
// Left by the platform when it has already calibrated its timers; its
// presence makes the start-up wait unnecessary.
alignas(8) inline constexpr EFI_GUID gTimerInfoHobGuid = {
    0x3FCA54F6, 0xE1A2, 0x4B20, {0xBE, 0x76, 0x92, 0x6B, 0x4B, 0x48, 0xBF, 0xAA}};
