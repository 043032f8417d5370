// Super I/O general-purpose pins. The chip's configuration registers answer on
// index/data ports 0x2E/0x2F only between the entry key and the exit write;
// the GPIO function lives in logical device 7. Levels go through the simple
// I/O data ports, one per pin set, at 0xA00 + set - 1.
#include "pei/flexio/flexio_config.h"

namespace {

constexpr UINT16 kSioIndexPort = 0x2E;
constexpr UINT16 kSioDataPort = 0x2F;
constexpr UINT16 kSioLevelPortBase = 0xA00;
constexpr UINT16 kPostDelayPort = 0xED;
constexpr UINT8 kSioEntryKey[4] = {0x87, 0x01, 0x55, 0x55};
constexpr UINT8 kRegLogicalDevice = 0x07;
constexpr UINT8 kRegConfigControl = 0x02;
constexpr UINT8 kGpioLogicalDevice = 7;
constexpr UINT8 kRegMuxSwitchPins = 0x2B;  // holds the multiplex bits of pins 0x81 and 0x83
constexpr UINT8 kRegMuxBase = 0x24;
constexpr UINT8 kRegEnableBase = 0xC0;
constexpr UINT8 kRegDirectionBase = 0xC8;
constexpr UINT32 kDelayWrites = 100;

struct SioPinBits {
  UINT8 Set;       // bits 7:4 of the code
  UINT8 Bit;       // bits 3:0 of the code
  UINT8 Mask;      // 1 << Bit in 8 bits: bit numbers 8..15 address nothing
  UINT8 MuxReg;
  UINT8 MuxMask;
};

SioPinBits DecodeSioPin(UINT32 Pin) {
  SioPinBits p;
  p.Set = (UINT8)((Pin >> 4) & 0x0F);
  p.Bit = (UINT8)(Pin & 0x0F);
  p.Mask = p.Bit < 8 ? (UINT8)(1u << p.Bit) : (UINT8)0;
  if (Pin == 0x81) {
    p.MuxReg = kRegMuxSwitchPins;
    p.MuxMask = 0x10;
  } else if (Pin == 0x83) {
    p.MuxReg = kRegMuxSwitchPins;
    p.MuxMask = 0x20;
  } else {
    p.MuxReg = (UINT8)(kRegMuxBase + p.Set);
    p.MuxMask = p.Mask;
  }
  return p;
}

UINT8 EnableReg(const SioPinBits& p) { return (UINT8)(kRegEnableBase + p.Set - 1); }
UINT8 DirectionReg(const SioPinBits& p) { return (UINT8)(kRegDirectionBase + p.Set - 1); }
UINT16 LevelPort(const SioPinBits& p) { return (UINT16)(kSioLevelPortBase + p.Set - 1); }

VOID SioEnterGpioDevice() {
  for (UINT8 key : kSioEntryKey) {
    IoWrite8(kSioIndexPort, key);
  }
  IoWrite8(kSioIndexPort, kRegLogicalDevice);
  IoWrite8(kSioDataPort, kGpioLogicalDevice);
}

VOID SioExit() {
  IoWrite8(kSioIndexPort, kRegConfigControl);
  IoWrite8(kSioDataPort, 0x02);
}

UINT8 SioRegRead(UINT8 Index) {
  IoWrite8(kSioIndexPort, Index);
  return IoRead8(kSioDataPort);
}

// Index, read, (old & AndMask) | OrMask, write: the other bits keep their value.
VOID SioRegUpdate(UINT8 Index, UINT8 AndMask, UINT8 OrMask) {
  IoWrite8(kSioIndexPort, Index);
  UINT8 value = IoRead8(kSioDataPort);
  IoWrite8(kSioDataPort, (UINT8)((value & AndMask) | OrMask));
}

}  // namespace

VOID SioPinConfigure(UINT32 Pin, UINT8 Mode, UINT8 Level) {
  const SioPinBits p = DecodeSioPin(Pin);
  SioEnterGpioDevice();
  SioRegUpdate(p.MuxReg, 0xFF, p.MuxMask);
  SioRegUpdate(EnableReg(p), 0xFF, p.Mask);
  if (Mode == 0) {
    SioRegUpdate(DirectionReg(p), (UINT8)~p.Mask, 0);
  } else if (Mode == 1) {
    SioRegUpdate(DirectionReg(p), 0xFF, p.Mask);
  } else {
    SioRegUpdate(DirectionReg(p), 0xFF, 0);
  }
  // The chip needs time between the direction change and the first level write.
  for (UINT32 i = 0; i < kDelayWrites; ++i) {
    IoWrite8(kPostDelayPort, 0xFF);
  }
  if (Mode == 1) {
    const UINT16 port = LevelPort(p);
    UINT8 levels = IoRead8(port);
    levels = (UINT8)((levels & (UINT8)~p.Mask) | (UINT8)(Level << p.Bit));
    IoWrite8(port, levels);
  }
  SioExit();
}

UINT8 SioPinIsOutput(UINT32 Pin) {
  const SioPinBits p = DecodeSioPin(Pin);
  SioEnterGpioDevice();
  const UINT8 mux = SioRegRead(p.MuxReg) & p.MuxMask;
  const UINT8 enable = SioRegRead(EnableReg(p)) & p.Mask;
  const UINT8 direction = SioRegRead(DirectionReg(p)) & p.Mask;
  SioExit();
  return (mux != 0 && enable != 0 && direction != 0) ? 1 : 0;
}

UINT32 SioPinRead(UINT32 Pin) {
  const SioPinBits p = DecodeSioPin(Pin);
  return (UINT32)((IoRead8(LevelPort(p)) & p.Mask) >> (p.Bit & 7));
}
