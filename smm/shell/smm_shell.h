// BoardSmm shell: processor and port access, saved register context, driver
// state, start-up chain, and the SMRAM routing behind the pool services. The
// base types and the pool contract come from smm/base/, the UEFI and PI table
// layouts from platform_tables.h.
#pragma once

#include "smm/base/pool_memory.h"
#include "smm/base/uefi_types.h"
#include "smm/shell/platform_tables.h"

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
// True when both GUIDs hold the same 16 bytes.
bool GuidEqual(const EFI_GUID* A, const EFI_GUID* B);

// ---------------------------------------------------------------------------
// SMRAM routing of PoolFree (the pool services are declared in
// smm/base/pool_memory.h).

// True when Address lies in one of the cached SMRAM ranges (CpuStart <=
// Address < CpuStart + PhysicalSize).
BOOLEAN SmramContains(EFI_PHYSICAL_ADDRESS Address);
