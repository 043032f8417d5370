// Assembly probe of the jump-context pair: loads chosen values into every
// callee-saved register, saves the context, then overwrites them all and
// calls Descend, which must leave through ResumeJumpContext. It records what
// the registers hold each time SaveJumpContext returns.
#pragma once

#include "smm/shell/smm_shell.h"

struct RegisterSet {
  UINT64 Rbx, Rbp, Rdi, Rsi, R12, R13, R14, R15;
  UINT64 Mxcsr;
  XmmSlot Xmm[10];  // XMM6 to XMM15
};
static_assert(offsetof(RegisterSet, Mxcsr) == 64 && offsetof(RegisterSet, Xmm) == 72);

struct ProbeResult {
  RegisterSet Seen;  // at the second return
  UINT64 RspBeforeSave;
  UINT64 RspAfterResume;
  UINT64 FirstResult;
  UINT64 SecondResult;
  UINT64 DescendReturned;  // 1 when Descend came back instead of resuming
  RegisterSet SeenAtFirst;  // at the first return
};
static_assert(offsetof(ProbeResult, RspBeforeSave) == 232 && offsetof(ProbeResult, DescendReturned) == 264 &&
              offsetof(ProbeResult, SeenAtFirst) == 272);

typedef VOID(EFIAPI* DescendFn)(JumpContext* Context);

// Returns the second result of SaveJumpContext.
extern "C" UINTN EFIAPI ProbeSaveResume(JumpContext* Context, const RegisterSet* Load, ProbeResult* Result,
                                        DescendFn Descend);
// Address right after the probe's call of SaveJumpContext.
extern "C" const char ProbeResumePoint[];
