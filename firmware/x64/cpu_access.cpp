// Platform functions of BoardSmm on the processor itself.
#include "smm/shell/smm_shell.h"

namespace {

// For example, the flags value 0x246 includes bit 0x200, so SaveAndDisableInterrupts returns TRUE.
constexpr UINT64 InterruptFlagBit = 1ull << 9;  // RFLAGS.IF

}  // namespace

extern "C" UINT32 EFIAPI IoRead32(UINT16 Port) {
  UINT32 value;
  __asm__ volatile("inl %w1, %0" : "=a"(value) : "Nd"(Port));
  return value;
}

extern "C" BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID) {
  UINT64 flags;
  // The flags are saved before cli, so the result reflects the state before interrupts were
  // disabled.
  __asm__ volatile("pushfq\n\tpopq %0\n\tcli" : "=r"(flags) : : "memory");
  return (flags & InterruptFlagBit) != 0 ? TRUE : FALSE;
}

extern "C" VOID EFIAPI RestoreInterrupts(BOOLEAN WasEnabled) {
  // When interrupts were already off at the save, nothing is done, so they stay off.
  if (WasEnabled) {
    __asm__ volatile("sti" : : : "memory");
  }
}

extern "C" VOID EFIAPI CpuPause(VOID) { __asm__ volatile("pause"); }

extern "C" UINT64 EFIAPI ReadCr4(VOID) {
  UINT64 value;
  __asm__ volatile("movq %%cr4, %0" : "=r"(value));
  return value;
}
