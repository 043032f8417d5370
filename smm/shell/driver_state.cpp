// State that every part of the shell reads, kept apart from the entry point
// that starts it all so that the start-up steps, the pool services and the
// jump context depend on it without depending on the entry point.
#include "smm/shell/smm_shell.h"

BoardSmmState DriverState;

// This build leaves shadow-stack handling off.
extern "C" const UINT32 ShadowStackControl = 0;
