// BoardSmm shell: UEFI base types of the 64-bit driver, driver state, start-up
// chain, saved register context and pool services routed by SMRAM range.
#pragma once

#include <stdint.h>
#include <stddef.h>

#if defined(__x86_64__)
#define EFIAPI __attribute__((ms_abi))
#else
#error "BoardSmm is a 64-bit x86 module"
#endif

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
typedef uint64_t UINTN;
typedef int64_t INTN;
typedef uint8_t BOOLEAN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef VOID* EFI_HANDLE;

// 64-bit status: top bit marks an error, error n is (top bit | n), warning n is n.
typedef UINT64 EFI_STATUS;
constexpr EFI_STATUS EFI_ERROR_BIT = 0x8000000000000000ull;
constexpr bool EFI_ERROR(EFI_STATUS s) { return (s & EFI_ERROR_BIT) != 0; }
constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EFI_ERROR_BIT | 1;
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2;
constexpr EFI_STATUS EFI_UNSUPPORTED = EFI_ERROR_BIT | 3;
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EFI_ERROR_BIT | 5;
constexpr EFI_STATUS EFI_DEVICE_ERROR = EFI_ERROR_BIT | 7;
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9;
constexpr EFI_STATUS EFI_NOT_FOUND = EFI_ERROR_BIT | 14;

constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// Overlap-safe copy: forwards in quadwords then bytes, or backwards byte by
// byte when the source starts below an overlapping destination. Returns dst.
VOID* MemCopy(VOID* Destination, const VOID* Source, UINTN Length);
// Zero fill in quadwords then bytes. Returns the buffer.
VOID* MemZero(VOID* Buffer, UINTN Length);

// ---------------------------------------------------------------------------
// UEFI and PI tables the driver reads, with their standard member order and
// widths. Members the driver never calls are kept as opaque pointer slots so
// that every offset stays right.

typedef UINT32 EFI_MEMORY_TYPE;
constexpr EFI_MEMORY_TYPE EfiRuntimeServicesData = 6;
constexpr EFI_MEMORY_TYPE EfiMaxMemoryType = 16;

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
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID* VendorTable;
};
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
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x40);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePool) == 0x48);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
static_assert(sizeof(EFI_BOOT_SERVICES) == 376);

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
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
  UINT32 SmmFirmwareRevision;
  VOID* SmmInstallConfigurationTable;
  EFI_SMM_CPU_IO2_PROTOCOL SmmIo;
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
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmLocateProtocol) == 0xD0);
static_assert(sizeof(EFI_SMM_SYSTEM_TABLE2) == 240);

struct EFI_SMM_BASE2_PROTOCOL;
typedef EFI_STATUS(EFIAPI* EFI_SMM_INSIDE_OUT2)(const EFI_SMM_BASE2_PROTOCOL* This, BOOLEAN* InSmram);
typedef EFI_STATUS(EFIAPI* EFI_SMM_GET_SMST_LOCATION2)(const EFI_SMM_BASE2_PROTOCOL* This,
                                                       EFI_SMM_SYSTEM_TABLE2** Smst);
struct EFI_SMM_BASE2_PROTOCOL {
  EFI_SMM_INSIDE_OUT2 InSmm;
  EFI_SMM_GET_SMST_LOCATION2 GetSmstLocation;
};
static_assert(offsetof(EFI_SMM_BASE2_PROTOCOL, GetSmstLocation) == 8);

struct EFI_SMRAM_DESCRIPTOR {
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_PHYSICAL_ADDRESS CpuStart;
  UINT64 PhysicalSize;
  UINT64 RegionState;
};
static_assert(offsetof(EFI_SMRAM_DESCRIPTOR, CpuStart) == 8);
static_assert(offsetof(EFI_SMRAM_DESCRIPTOR, PhysicalSize) == 16);
static_assert(sizeof(EFI_SMRAM_DESCRIPTOR) == 32);

struct EFI_SMM_ACCESS2_PROTOCOL;
typedef EFI_STATUS(EFIAPI* EFI_SMM_OPEN2)(EFI_SMM_ACCESS2_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_SMM_CLOSE2)(EFI_SMM_ACCESS2_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_SMM_LOCK2)(EFI_SMM_ACCESS2_PROTOCOL* This);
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
static_assert(sizeof(EFI_SMM_ACCESS2_PROTOCOL) == 40);

// HOBs: every HOB starts with the generic header; the list ends with a HOB of
// type EFI_HOB_TYPE_END_OF_HOB_LIST.
struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);

struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
};
static_assert(offsetof(EFI_HOB_GUID_TYPE, Name) == 8);
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);

constexpr UINT16 EFI_HOB_TYPE_HANDOFF = 0x0001;
constexpr UINT16 EFI_HOB_TYPE_MEMORY_ALLOCATION = 0x0002;
constexpr UINT16 EFI_HOB_TYPE_GUID_EXTENSION = 0x0004;
constexpr UINT16 EFI_HOB_TYPE_END_OF_HOB_LIST = 0xFFFF;

alignas(8) inline constexpr EFI_GUID gEfiSmmBase2ProtocolGuid = {
    0xF4CCBFB7, 0xF6E0, 0x47FD, {0x9D, 0xD4, 0x10, 0xA8, 0xF1, 0x50, 0xC1, 0x91}};
alignas(8) inline constexpr EFI_GUID gEfiSmmAccess2ProtocolGuid = {
    0xC2702B74, 0x800C, 0x4131, {0x87, 0x46, 0x8F, 0xB5, 0xB8, 0x9C, 0xE4, 0xAC}};
alignas(8) inline constexpr EFI_GUID gEfiHobListGuid = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
// Left by the platform when it has already calibrated its timers; its
// presence makes the start-up wait unnecessary.
alignas(8) inline constexpr EFI_GUID gTimerInfoHobGuid = {
    0x3FCA54F6, 0xE1A2, 0x4B20, {0xBE, 0x76, 0x92, 0x6B, 0x4B, 0x48, 0xBF, 0xAA}};

// True when both GUIDs hold the same 16 bytes.
bool GuidEqual(const EFI_GUID* A, const EFI_GUID* B);

// ---------------------------------------------------------------------------
// Platform layer: processor and port access of the driver. The image binds
// these to the instructions; the host binds them to the simulated SMM
// environment. The shadow-stack pair is called from assembly and works on the
// shadow stack of its caller, as if the instruction ran in the caller.

// ACPI power-management timer: a 24-bit count in bits 23:0, 3.579545 MHz.
constexpr UINT16 PmTimerPort = 0x1808;
// CR4.CET: control-flow enforcement, and with it shadow stacks, is enabled.
constexpr UINT64 Cr4CetBit = 1ull << 23;

// 32-bit port read.
extern "C" UINT32 EFIAPI IoRead32(UINT16 Port);
// Clears the interrupt flag; returns TRUE when it was set before.
extern "C" BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID);
// Sets the interrupt flag when WasEnabled, else leaves interrupts disabled.
extern "C" VOID EFIAPI RestoreInterrupts(BOOLEAN WasEnabled);
// Spin-loop hint.
extern "C" VOID EFIAPI CpuPause(VOID);
// Control register 4.
extern "C" UINT64 EFIAPI ReadCr4(VOID);
// Shadow-stack pointer of the caller (RDSSPQ); 0 when shadow stacks are off.
extern "C" UINT64 EFIAPI ReadShadowStackPointer(VOID);
// Drops Count entries from the caller's shadow stack (INCSSPQ); does nothing
// while shadow stacks are off (CR4.CET may still be set for branch tracking).
extern "C" VOID EFIAPI IncrementShadowStackPointer(UINTN Count);

// ---------------------------------------------------------------------------
// Saved register context. Field order and widths are fixed: the assembly
// routines address them by offset.

struct XmmSlot {
  UINT64 Low;
  UINT64 High;
};

struct JumpContext {
  UINT64 Rbx;
  UINT64 Rsp;
  UINT64 Rbp;
  UINT64 Rdi;
  UINT64 Rsi;
  UINT64 R12;
  UINT64 R13;
  UINT64 R14;
  UINT64 R15;
  UINT64 Rip;
  UINT64 Mxcsr;  // the register in the low 32 bits
  XmmSlot Xmm[10];  // XMM6 to XMM15
  UINT64 Ssp;
};
static_assert(offsetof(JumpContext, Rsp) == 8);
static_assert(offsetof(JumpContext, Rsi) == 32);
static_assert(offsetof(JumpContext, R15) == 64);
static_assert(offsetof(JumpContext, Rip) == 72);
static_assert(offsetof(JumpContext, Mxcsr) == 80);
static_assert(offsetof(JumpContext, Xmm) == 88);
static_assert(offsetof(JumpContext, Ssp) == 248);
static_assert(sizeof(JumpContext) == 256);

// Non-zero switches on the shadow-stack handling of the two routines below
// (it then also needs CR4.CET). Fixed at build time; 0 in this build.
extern "C" const UINT32 ShadowStackControl;

// Saves the callee-saved registers, MXCSR, XMM6-XMM15, the caller's resume
// address and stack pointer (and the shadow-stack pointer when enabled) in
// Context. Returns 0, and later the value given to ResumeJumpContext.
extern "C" UINTN EFIAPI SaveJumpContext(JumpContext* Context) __attribute__((returns_twice));
// Restores Context and returns Value from its SaveJumpContext. The frame that
// called SaveJumpContext must still be live.
extern "C" [[noreturn]] VOID EFIAPI ResumeJumpContext(JumpContext* Context, UINTN Value);

// ---------------------------------------------------------------------------
// Driver state: zero at load, filled by the start-up chain, read by the pool
// services.

struct BoardSmmState {
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_BOOT_SERVICES* BootServices;
  EFI_SMM_SYSTEM_TABLE2* Smst;
  EFI_SMRAM_DESCRIPTOR* SmramRanges;
  UINTN SmramRangeCount;
  VOID* HobList;  // cached by FindHobList
  EFI_STATUS DriverStatus;
  JumpContext EntryContext;  // the context the entry body leaves through
  BOOLEAN InSmm;  // answer of InSmm from the last start-up step
  EFI_SMM_BASE2_PROTOCOL* SmmBase2;  // looked up again by the last start-up step
};
extern BoardSmmState DriverState;

// Wait of the timer step, in power-management-timer ticks (about 101 us).
constexpr UINT32 StartupWaitTicks = 363;
// Reads in a row without a change of the count after which the timer step
// takes the timer for stopped and ends its wait. A working timer advances 3.58
// ticks per microsecond and a port read takes about a microsecond, so it shows
// progress at nearly every read; 65536 unchanged reads (tens of milliseconds
// of port reads) are far beyond the whole 101 us wait of a ticking timer.
constexpr UINT32 PmTimerStallReads = 0x10000;

// Image entry point: runs the start-up chain, then the (empty) entry body in
// the saved context. Returns the body's status, EFI_SUCCESS for this driver.
extern "C" EFI_STATUS EFIAPI BoardSmmEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Work of the driver after start-up. It may leave from any depth with
// ResumeJumpContext(&DriverState.EntryContext, ~0); it reports its status by
// returning, which then becomes DriverStatus.
typedef EFI_STATUS (*EntryBody)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
// Steps 2 to 5 of the entry point: runs Body inside DriverState.EntryContext
// and returns DriverStatus, releasing SmramRanges when that is an error.
EFI_STATUS RunEntryInContext(EntryBody Body, EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Start-up steps in order: system table, SMM services table, SMRAM ranges,
// HOB list, timer wait, SMM state. Reports nothing; skips a step whose
// protocol or buffer is absent, and ends early when the SMM-state lookup fails.
VOID RunStartupChain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
// Step 2: the SMM services table through EFI_SMM_BASE2_PROTOCOL.
VOID LocateSmst(VOID);
// Step 3: SmramRanges and SmramRangeCount from EFI_SMM_ACCESS2_PROTOCOL.
VOID CacheSmramRanges(VOID);
// Step 5: waits StartupWaitTicks PM-timer ticks with interrupts disabled
// unless the HOB list holds a TimerInfoHob. A timer that shows no progress
// for PmTimerStallReads reads in a row ends the wait early.
VOID RunTimerStep(VOID);
// Step 6: records InSmm. Returns FALSE when the protocol cannot be found.
bool QuerySmmState(VOID);
// First HOB of the HOB list from the system table's configuration table,
// cached after the first find; absent when the table has no HOB list entry.
VOID* FindHobList(VOID);
// True when the HOB list starting at HobList holds a GUID HOB named Name.
bool HobListHasGuidHob(const VOID* HobList, const EFI_GUID* Name);

// ---------------------------------------------------------------------------
// Pool services. Every block comes from SmmAllocatePool as
// EfiRuntimeServicesData and belongs to the caller, who releases it with
// PoolFree.

// New uninitialised block of Size bytes; absent when the SMM pool refuses or
// the SMM services table is not known.
VOID* PoolAllocate(UINTN Size);
// New block holding the first Size bytes of Source; absent on failure.
VOID* PoolAllocateCopy(UINTN Size, const VOID* Source);
// New zeroed block of NewSize bytes holding the first min(OldSize, NewSize)
// bytes of OldBlock, which is then released. Absent on failure, OldBlock kept.
VOID* PoolReallocate(UINTN OldSize, UINTN NewSize, VOID* OldBlock);
// Gives Block back to SmmFreePool when it lies in an SMRAM range, else to the
// boot services' FreePool; returns that status. With no SMRAM ranges cached
// every block goes to SmmFreePool (the pool PoolAllocate takes from), or to
// FreePool while the SMM services table is not known either. An absent Block
// is ignored (EFI_INVALID_PARAMETER).
EFI_STATUS PoolFree(VOID* Block);
// True when Address lies in one of the cached SMRAM ranges (CpuStart <=
// Address < CpuStart + PhysicalSize).
BOOLEAN SmramContains(EFI_PHYSICAL_ADDRESS Address);
