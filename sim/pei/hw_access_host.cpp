// Host binding of the module's hardware access: every access goes to the
// live simulated board's bus, by width and in program order.
#include "pei/platform/pei_platform.h"
#include "sim/pei/board.h"

using sim::ActiveBoard;
using sim::Space;

// Each call goes to whichever board ActiveBoard returns at that moment; the narrowing cast loses
// nothing because the bus already masks reads to the width.
UINT8 IoRead8(UINT16 Port) { return static_cast<UINT8>(ActiveBoard().bus.Read(Space::Io, Port, 1)); }
UINT16 IoRead16(UINT16 Port) { return static_cast<UINT16>(ActiveBoard().bus.Read(Space::Io, Port, 2)); }
UINT32 IoRead32(UINT16 Port) { return ActiveBoard().bus.Read(Space::Io, Port, 4); }
VOID IoWrite8(UINT16 Port, UINT8 Value) { ActiveBoard().bus.Write(Space::Io, Port, 1, Value); }
VOID IoWrite16(UINT16 Port, UINT16 Value) { ActiveBoard().bus.Write(Space::Io, Port, 2, Value); }
VOID IoWrite32(UINT16 Port, UINT32 Value) { ActiveBoard().bus.Write(Space::Io, Port, 4, Value); }

UINT8 MmioRead8(UINTN Address) { return static_cast<UINT8>(ActiveBoard().bus.Read(Space::Mmio, Address, 1)); }
UINT16 MmioRead16(UINTN Address) {
  sim::PollHook& poll = sim::HardwareBus::poll;
  // Only a 16-bit read at exactly the hook's address takes the fast path; other widths or
  // addresses go to the bus, which first turns the reads counted here into a poll run.
  if (poll.armed && poll.address == Address && poll.width == 2) {
    ++poll.reads;
    // A budget of UINT64_MAX is never decremented; otherwise the read that brings it to zero is
    // still answered from the hook, and the next one goes to the bus.
    if (poll.budget != UINT64_MAX && --poll.budget == 0) poll.armed = false;
    return static_cast<UINT16>(poll.value);
  }
  return static_cast<UINT16>(ActiveBoard().bus.Read(Space::Mmio, Address, 2));
}
UINT32 MmioRead32(UINTN Address) { return ActiveBoard().bus.Read(Space::Mmio, Address, 4); }
VOID MmioWrite8(UINTN Address, UINT8 Value) { ActiveBoard().bus.Write(Space::Mmio, Address, 1, Value); }
VOID MmioWrite16(UINTN Address, UINT16 Value) { ActiveBoard().bus.Write(Space::Mmio, Address, 2, Value); }
VOID MmioWrite32(UINTN Address, UINT32 Value) { ActiveBoard().bus.Write(Space::Mmio, Address, 4, Value); }

UINTN ReadIdtBase(VOID) { return ActiveBoard().pei.IdtBase(); }
