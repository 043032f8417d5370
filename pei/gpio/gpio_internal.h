// Helpers shared by the files of the chipset pad library; not part of its
// public contract.
#pragma once

#include "pei/gpio/chipset_gpio.h"

// Base of the chipset's private configuration window: one 64 KiB community
// per 8-bit port id.
constexpr UINT32 PcrWindowBase = 0xFD000000;

// Row of the running series' table for the group's low 8 bits, or NULL when
// the table has no such row.
const PadGroupDesc* GroupRow(GpioGroupId GroupId);

inline UINT32 PadNumber(GpioPadId Pad) { return Pad & 0xFFFF; }
inline GpioGroupId PadGroup(GpioPadId Pad) { return Pad >> 16; }
// Which 32-pad register of a per-group block holds the pad, and its bit there.
inline UINT32 PadRegIndex(GpioPadId Pad) { return PadNumber(Pad) >> 5; }
inline UINT32 PadBit(GpioPadId Pad) { return Pad & 31; }

// An unlock whose wait ran out after the bridge had taken it may still be
// carried out, later. SidebandOweRelock, called right after such an unlock
// failed, lets the relock of the same lock register through once although
// the bridge is given up for the pass; FALSE when the latest message was not
// taken by the bridge (it timed out before starting, was refused, or was
// never sent). SidebandRelockOwed: whether that relock has yet to go out.
BOOLEAN SidebandOweRelock(VOID);
BOOLEAN SidebandRelockOwed(VOID);
