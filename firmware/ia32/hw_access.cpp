// Target hardware access for the IA32 image: port instructions, volatile
// memory accesses of exactly the requested width, and sidt.
#include "pei/platform/pei_platform.h"

UINT8 IoRead8(UINT16 Port) {
  UINT8 Value;
  // The "Nd" constraint puts a port below 256 in the instruction as an immediate and any other
  // port in DX; the byte read comes back in AL through "=a".
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

UINT16 IoRead16(UINT16 Port) {
  UINT16 Value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

UINT32 IoRead32(UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

VOID IoWrite8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port));
}

VOID IoWrite16(UINT16 Port, UINT16 Value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"(Port));
}

VOID IoWrite32(UINT16 Port, UINT32 Value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(Port));
}

// Each volatile access is a single load or store of exactly the named width, so the compiler can
// neither merge, split nor drop it.
UINT8 MmioRead8(UINTN Address) { return *(volatile UINT8*)Address; }
UINT16 MmioRead16(UINTN Address) { return *(volatile UINT16*)Address; }
UINT32 MmioRead32(UINTN Address) { return *(volatile UINT32*)Address; }
VOID MmioWrite8(UINTN Address, UINT8 Value) { *(volatile UINT8*)Address = Value; }
VOID MmioWrite16(UINTN Address, UINT16 Value) { *(volatile UINT16*)Address = Value; }
VOID MmioWrite32(UINTN Address, UINT32 Value) { *(volatile UINT32*)Address = Value; }

UINTN ReadIdtBase(VOID) {
  // Packing puts Base at offset 2, directly after the 16-bit Limit, which matches the 6-byte
  // layout sidt stores in 32-bit mode; without it, Base would sit at offset 4.
  struct __attribute__((packed)) {
    UINT16 Limit;
    UINT32 Base;
  } Idtr;
  __asm__ __volatile__("sidt %0" : "=m"(Idtr));
  return Idtr.Base;
}
