// Root-port census: for each of three root ports, give its link a temporary
// bus number, read the identity of the endpoint behind it and restore the
// port's bus numbers.
#include "pei/flexio/flexio_config.h"

const RootPortLocation kRootPorts[ROOT_PORT_COUNT] = {
    {0, 29, 0},
    {0, 27, 0},
    {0, 27, 4},
};

// Type 1 header register holding primary, secondary and subordinate bus
// numbers and the secondary latency timer.
#define PCI_BRIDGE_BUS_NUMBERS 0x18u
// Primary 0, secondary and subordinate ROOT_PORT_PROBE_BUS, latency 0.
#define PROBE_BUS_NUMBERS ((ROOT_PORT_PROBE_BUS << 16) | (ROOT_PORT_PROBE_BUS << 8))

static VOID ProbeEndpoint(RootPortEntry* Entry) {
  UINT16 VendorId = MmioRead16(PciEcamAddress(ROOT_PORT_PROBE_BUS, 0, 0, 0x00));
  UINT16 DeviceId = MmioRead16(PciEcamAddress(ROOT_PORT_PROBE_BUS, 0, 0, 0x02));
  UINT8 BaseClass = MmioRead8(PciEcamAddress(ROOT_PORT_PROBE_BUS, 0, 0, 0x0B));
  UINT8 SubClass = MmioRead8(PciEcamAddress(ROOT_PORT_PROBE_BUS, 0, 0, 0x0A));
  Entry->VendorId[0] = (UINT8)VendorId;
  Entry->VendorId[1] = (UINT8)(VendorId >> 8);
  Entry->DeviceId[0] = (UINT8)DeviceId;
  Entry->DeviceId[1] = (UINT8)(DeviceId >> 8);
  Entry->BaseClass = BaseClass;
  Entry->SubClass = SubClass;
}

EFI_STATUS RecordRootPortDevices(CONST EFI_PEI_SERVICES** PeiServices) {
  VOID* Hob = nullptr;
  EFI_STATUS Status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION,
                                                ROOT_PORT_DEVICE_HOB_LENGTH, &Hob);
  if (EFI_ERROR(Status) || Hob == nullptr) return EFI_ERROR(Status) ? Status : EFI_OUT_OF_RESOURCES;

  ((EFI_HOB_GUID_TYPE*)Hob)->Name = gRootPortDeviceHobGuid;
  RootPortEntry* Entries = (RootPortEntry*)((UINT8*)Hob + sizeof(EFI_HOB_GUID_TYPE));

  for (UINT32 i = 0; i < ROOT_PORT_COUNT; ++i) {
    const RootPortLocation& Port = kRootPorts[i];
    // An absent root port keeps its entry as the HOB was delivered.
    if (MmioRead32(PciEcamAddress(Port.Bus, Port.Device, Port.Function, 0x00)) == 0xFFFFFFFFu) {
      continue;
    }
    UINTN BusNumbers = PciEcamAddress(Port.Bus, Port.Device, Port.Function, PCI_BRIDGE_BUS_NUMBERS);
    UINT32 Saved = MmioRead32(BusNumbers);
    MmioWrite32(BusNumbers, PROBE_BUS_NUMBERS);
    ProbeEndpoint(&Entries[i]);
    MmioWrite32(BusNumbers, Saved);
  }
  return EFI_SUCCESS;
}
