// Platform functions of BoardSmm bound to the simulated processor and ports.
#include <cstdio>

#include "sim/smm/smm_sim.h"

using sim::SmmEnvironment;

namespace {

// Each read and each stored count keeps only the low 24 bits, so the counter wraps from 0xFFFFFF
// to 0.
constexpr UINT32 PmTimerMask = 0x00FFFFFF;

}  // namespace

extern "C" UINT32 EFIAPI IoRead32(UINT16 Port) {
  SmmEnvironment& env = SmmEnvironment::Current();
  // Only the timer port is modelled for 32-bit reads; any other port records a fault and reads all
  // ones.
  if (Port != PmTimerPort) {
    char text[64];
    std::snprintf(text, sizeof(text), "32-bit read of port 0x%04X, which no model owns", Port);
    env.Fault(text);
    return 0xFFFFFFFF;
  }
  const UINT32 value = env.Timer.Count & PmTimerMask;
  env.Timer.Reads.push_back(value);
  env.Timer.InterruptsAtRead.push_back(env.Cpu.InterruptFlag);
  // The count advances only on every ReadsPerStep-th read. With ReadsPerStep 3 and Step 10, reads
  // return 0, 0, 0, 10, 10, 10.
  if (env.Timer.Reads.size() % env.Timer.ReadsPerStep == 0) {
    env.Timer.Count = (value + env.Timer.Step) & PmTimerMask;
  }
  return value;
}

extern "C" BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID) {
  SmmEnvironment& env = SmmEnvironment::Current();
  const bool was = env.Cpu.InterruptFlag;
  env.Cpu.InterruptFlag = false;
  return was ? TRUE : FALSE;
}

extern "C" VOID EFIAPI RestoreInterrupts(BOOLEAN WasEnabled) {
  // Only TRUE sets the flag, so restoring FALSE leaves the flag as it is.
  if (WasEnabled) {
    SmmEnvironment::Current().Cpu.InterruptFlag = true;
  }
}

extern "C" VOID EFIAPI CpuPause(VOID) { SmmEnvironment::Current().Cpu.Pauses++; }

extern "C" UINT64 EFIAPI ReadCr4(VOID) {
  SmmEnvironment& env = SmmEnvironment::Current();
  env.Cpu.Cr4Reads++;
  return env.Cpu.Cr4;
}

extern "C" UINT64 EFIAPI ReadShadowStackPointer(VOID) {
  SmmEnvironment& env = SmmEnvironment::Current();
  env.Cpu.ShadowStackOps++;
  return env.Cpu.Ssp;
}

extern "C" VOID EFIAPI IncrementShadowStackPointer(UINTN Count) {
  SmmEnvironment& env = SmmEnvironment::Current();
  env.Cpu.ShadowStackOps++;
  // Dropping Count entries moves the pointer up 8 bytes per entry.
  if (env.Cpu.Ssp != 0) {  // no shadow stack, nothing to drop
    env.Cpu.Ssp += Count * 8;
  }
}
