// The jump-context routines assembled a second time with the shadow-stack
// switch read from a variable the tests can set, under names of their own.
#define ShadowStackControl TestShadowStackControl
#define SaveJumpContext ShadowSaveJumpContext
#define ResumeJumpContext ShadowResumeJumpContext
#include "smm/shell/jump_context.S"
