/*
 * Drives SaveJumpContext and ResumeJumpContext through the assembly probe in jump_probe.h. The
 * probe loads ChosenRegisters, saves, clobbers the registers, and calls Descend, which recurses
 * and resumes. The tests then compare what the probe recorded at both returns, and the raw bytes
 * of the saved context, against the chosen values. The shadow-stack tests swap in the simulated
 * CPU's CR4 and SSP and use a second pair of routines built with the shadow-stack switch on.
 */
#include <cstring>

#include "tests/smm_shell/jump_probe.h"
#include "tests/smm_shell/smm_fixture.h"

namespace {

using ::testing::Values;

// Values the probe loads before the save; MXCSR with rounding toward -inf
// and all exceptions masked, distinct from the reset value 0x1F80.
RegisterSet ChosenRegisters() {
  RegisterSet set{};
  const UINT64 base = 0x0123456789ABCDEFull;
  // Each register gets base XORed with a different multiple of 0x1111111111111111, so no two hold
  // the same value and any swapped pair of fields fails.
  UINT64* gprs[] = {&set.Rbx, &set.Rbp, &set.Rdi, &set.Rsi, &set.R12, &set.R13, &set.R14, &set.R15};
  for (int i = 0; i < 8; i++) {
    *gprs[i] = base ^ (0x1111111111111111ull * static_cast<UINT64>(i + 1));
  }
  set.Mxcsr = 0x3F80;
  for (int i = 0; i < 10; i++) {
    // Both halves carry the slot index, so a slot restored into the wrong XMM register fails the
    // compare.
    set.Xmm[i] = XmmSlot{0xA5A5000000000000ull + static_cast<UINT64>(i), 0x5A5A000000000000ull + static_cast<UINT64>(i)};
  }
  return set;
}

bool operator==(const XmmSlot& a, const XmmSlot& b) { return a.Low == b.Low && a.High == b.High; }

// What Descend does before it resumes.
UINTN resumeValue = 0;
// Descend has the fixed DescendFn signature, so each test passes the resume value and recursion
// depth through these two globals before calling the probe.
int descendDepth = 0;

// Each level holds a 96-byte volatile frame that is written so it is kept. Depth 40 leaves 41
// frames between the resume and the save to be unwound.
[[noreturn]] __attribute__((noinline)) void DescendAndResume(JumpContext* Context, int Depth) {
  // A frame with locals at every level, as real callers have.
  volatile UINT8 frame[96];
  frame[Depth % 96] = static_cast<UINT8>(Depth);
  if (Depth <= 0) {
    ResumeJumpContext(Context, resumeValue);
  }
  DescendAndResume(Context, Depth - 1);
}

VOID EFIAPI Descend(JumpContext* Context) { DescendAndResume(Context, descendDepth); }

struct ResumeCase {
  const char* Name;
  UINTN Value;
  int Depth;
  // Where the context starts past a 16-byte boundary: at 0 its XMM slots lie
  // 8 bytes off one, at 8 on one.
  size_t ContextOffset;
};

class JumpContextTest : public SmmShellTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(JumpContextTest, ResumeRestoresCalleeSavedStateAndReturnsValueToSave) {
  resumeValue = GetParam().Value;
  descendDepth = GetParam().Depth;
  const RegisterSet chosen = ChosenRegisters();
  // Eight spare bytes let the context start at offset 0 or 8 from a 16-byte-aligned base. The 0xEE
  // fill makes any field the save does not write differ from every expected value.
  alignas(16) UINT8 storage[sizeof(JumpContext) + 8];
  auto* context = reinterpret_cast<JumpContext*>(storage + GetParam().ContextOffset);
  std::memset(context, 0xEE, sizeof(JumpContext));
  ProbeResult result{};

  const UINTN returned = ProbeSaveResume(context, &chosen, &result, Descend);

  // Descend must never come back, and the direct return of the save must yield 0. The second
  // return must yield the resume value, both as recorded and as the probe's own result.
  EXPECT_EQ(result.DescendReturned, 0u);
  EXPECT_EQ(result.FirstResult, 0u);
  EXPECT_EQ(result.SecondResult, GetParam().Value);
  EXPECT_EQ(returned, GetParam().Value);
  // The resume must put the stack pointer back where it stood at the save, whatever depth Descend
  // reached.
  EXPECT_EQ(result.RspAfterResume, result.RspBeforeSave);
  // The save itself, being EFIAPI, must also leave every callee-saved
  // register as it found it.
  for (const RegisterSet* seen : {&result.SeenAtFirst, &result.Seen}) {
    const char* when = seen == &result.Seen ? "after resume" : "at the direct return";
    EXPECT_EQ(seen->Rbx, chosen.Rbx) << when;
    EXPECT_EQ(seen->Rbp, chosen.Rbp) << when;
    EXPECT_EQ(seen->Rdi, chosen.Rdi) << when;
    EXPECT_EQ(seen->Rsi, chosen.Rsi) << when;
    EXPECT_EQ(seen->R12, chosen.R12) << when;
    EXPECT_EQ(seen->R13, chosen.R13) << when;
    EXPECT_EQ(seen->R14, chosen.R14) << when;
    EXPECT_EQ(seen->R15, chosen.R15) << when;
    EXPECT_EQ(seen->Mxcsr, chosen.Mxcsr) << when;
    for (int i = 0; i < 10; i++) {
      EXPECT_TRUE(seen->Xmm[i] == chosen.Xmm[i]) << "XMM" << i + 6 << " " << when;
    }
  }
}

// Depth-0 cases resume at once from Descend's first frame. The last case, with ContextOffset 8,
// moves the XMM slots onto 16-byte boundaries.
INSTANTIATE_TEST_SUITE_P(ValuesAndDepths, JumpContextTest,
                         Values(ResumeCase{"AllOnesAtOnce", ~UINTN{0}, 0, 0}, ResumeCase{"OneAtOnce", 1, 0, 0},
                                ResumeCase{"FortyTwoFromDepth5", 42, 5, 0},
                                ResumeCase{"AllOnesFromDepth40", ~UINTN{0}, 40, 0},
                                ResumeCase{"XmmSlotsOn16ByteBoundaries", 5, 3, 8}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SmmShellTest, SaveStoresTheFieldsInTheirFixedOrder) {
  resumeValue = 7;
  descendDepth = 1;
  const RegisterSet chosen = ChosenRegisters();
  JumpContext context;
  std::memset(&context, 0xEE, sizeof(context));
  ProbeResult result{};

  ProbeSaveResume(&context, &chosen, &result, Descend);

  // The first nine quadwords of the context must hold these in this order, the second being the
  // stack pointer recorded before the save.
  const UINT64 expected[] = {chosen.Rbx, result.RspBeforeSave, chosen.Rbp, chosen.Rdi, chosen.Rsi,
                             chosen.R12, chosen.R13, chosen.R14, chosen.R15};
  UINT64 stored[9];
  std::memcpy(stored, &context, sizeof(stored));
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(stored[i], expected[i]) << "quadword " << i;
  }
  // The saved return address is the instruction right after the probe's call of the save.
  EXPECT_EQ(context.Rip, reinterpret_cast<UINT64>(ProbeResumePoint));
  EXPECT_EQ(context.Mxcsr, chosen.Mxcsr) << "upper half of the MXCSR field must be 0";
  for (int i = 0; i < 10; i++) {
    EXPECT_TRUE(context.Xmm[i] == chosen.Xmm[i]) << "XMM" << i + 6;
  }
}

TEST_F(SmmShellTest, ShadowStackHandlingOffLeavesSspZeroAndTouchesNoShadowStack) {
  // Meaningful only when this build has the shadow-stack handling switched off.
  ASSERT_EQ(ShadowStackControl, 0u);
  // Control-flow enforcement on: with the handling switched off it must not matter.
  env.Cpu.Cr4 = Cr4CetBit;
  env.Cpu.Ssp = 0x7FF0;
  resumeValue = 3;
  descendDepth = 4;
  const RegisterSet chosen = ChosenRegisters();
  JumpContext context;
  std::memset(&context, 0xEE, sizeof(context));
  ProbeResult result{};

  EXPECT_EQ(ProbeSaveResume(&context, &chosen, &result, Descend), 3u);

  // The save writes 0 over the 0xEE fill. Neither routine may read CR4 or touch the simulated
  // shadow stack, whose pointer stays 0x7FF0.
  EXPECT_EQ(context.Ssp, 0u);
  EXPECT_EQ(env.Cpu.ShadowStackOps, 0u);
  EXPECT_EQ(env.Cpu.Cr4Reads, 0u);
  EXPECT_EQ(env.Cpu.Ssp, 0x7FF0u);
}

// The same routines with the shadow-stack switch on (jump_context_shadow.S).
extern "C" UINT32 TestShadowStackControl = 1;
extern "C" UINTN EFIAPI ShadowSaveJumpContext(JumpContext* Context) __attribute__((returns_twice));
extern "C" [[noreturn]] VOID EFIAPI ShadowResumeJumpContext(JumpContext* Context, UINTN Value);

JumpContext shadowContext;

TEST_F(SmmShellTest, ShadowStackOnDropsTheSaveEntryAndUnwindsToItOnResume) {
  env.Cpu.Cr4 = Cr4CetBit;
  env.Cpu.Ssp = 0x8000;
  // Volatile so that the count, read after the second return, is not taken from a register the
  // resume put back to its value at the save.
  volatile int returns = 0;
  const UINTN result = ShadowSaveJumpContext(&shadowContext);
  returns = returns + 1;
  if (result == 0) {
    // 0x8000 plus 8: the save pops the one 8-byte shadow-stack entry of its own call, so the saved
    // Ssp is where the stack stands once the save has returned.
    EXPECT_EQ(shadowContext.Ssp, 0x8008u) << "the entry of the save call is popped";
    EXPECT_EQ(env.Cpu.Ssp, 0x8008u);
    env.Cpu.Ssp = 0x8008 - 5 * 8;  // five calls deeper
    ShadowResumeJumpContext(&shadowContext, 9);
  }
  EXPECT_EQ(result, 9u);
  // Two returns of the save: the direct one giving 0, then the resumed one giving 9.
  EXPECT_EQ(returns, 2);
  EXPECT_EQ(env.Cpu.Ssp, 0x8008u) << "the five deeper entries are popped";
}

TEST_F(SmmShellTest, ShadowStackOnButCetClearLeavesTheShadowStackAlone) {
  // Every CR4 bit is set except CET, so only that bit decides whether the shadow stack is handled.
  env.Cpu.Cr4 = ~Cr4CetBit;
  env.Cpu.Ssp = 0x8000;
  std::memset(&shadowContext, 0xEE, sizeof(shadowContext));
  volatile int returns = 0;
  const UINTN result = ShadowSaveJumpContext(&shadowContext);
  returns = returns + 1;
  if (result == 0) {
    ShadowResumeJumpContext(&shadowContext, 1);
  }
  EXPECT_EQ(returns, 2);
  EXPECT_EQ(shadowContext.Ssp, 0u);
  // Two CR4 reads in all across the save and the resume; with CET clear, both leave the Ssp field
  // 0 and perform no shadow-stack operation.
  EXPECT_EQ(env.Cpu.Cr4Reads, 2u);
  EXPECT_EQ(env.Cpu.ShadowStackOps, 0u);
}

}  // namespace
