// The HOB list that the PEI phase leaves and the configuration table entry
// that points at it. Besides the first (handoff) HOB and the end marker the
// list holds look-alikes of the TimerInfoHob: a non-GUID HOB carrying its GUID
// and GUID HOBs whose names differ from it in only one half. The configuration
// table likewise holds look-alikes of the HOB list entry before the real one.
#include <cstring>

#include "sim/smm/smm_sim.h"

namespace sim {
namespace {

class HobWriter {
 public:
  explicit HobWriter(std::vector<UINT64>& Storage) : storage_(Storage) { storage_.clear(); }

  // Appends a HOB of Length bytes (a multiple of 8) and returns its bytes.
  UINT8* Add(UINT16 Type, UINT16 Length) {
    const size_t at = storage_.size();
    storage_.resize(at + Length / 8, 0);
    auto* hob = reinterpret_cast<UINT8*>(storage_.data() + at);
    const EFI_HOB_GENERIC_HEADER header{Type, Length, 0};
    std::memcpy(hob, &header, sizeof(header));
    return hob;
  }

  void AddGuidHob(const EFI_GUID& Name, UINT16 DataLength) {
    UINT8* hob = Add(EFI_HOB_TYPE_GUID_EXTENSION, sizeof(EFI_HOB_GUID_TYPE) + DataLength);
    std::memcpy(hob + offsetof(EFI_HOB_GUID_TYPE, Name), &Name, sizeof(Name));
    std::memset(hob + sizeof(EFI_HOB_GUID_TYPE), 0x5A, DataLength);
  }

 private:
  std::vector<UINT64>& storage_;
};

// First half equal to the given GUID, second half different.
EFI_GUID HalfMatch(const EFI_GUID& Guid) {
  EFI_GUID other = Guid;
  other.Data4[7] ^= 0x01;
  return other;
}

// Second half equal to the given GUID, first half different.
EFI_GUID SecondHalfMatch(const EFI_GUID& Guid) {
  EFI_GUID other = Guid;
  other.Data1 ^= 0x01000000;
  return other;
}

alignas(8) constexpr EFI_GUID OtherVendorGuid = {
    0x5E1B4D2A, 0x3C61, 0x4F0E, {0x9A, 0x17, 0x62, 0x0C, 0x8B, 0x3D, 0x41, 0xE5}};

}  // namespace

void SmmEnvironment::SetHobList(HobListShape Shape) {
  HobWriter writer(hobs_);
  // The handoff HOB; its fields do not matter to the driver.
  writer.Add(EFI_HOB_TYPE_HANDOFF, 56);
  UINT8* allocation = writer.Add(EFI_HOB_TYPE_MEMORY_ALLOCATION, 48);
  std::memcpy(allocation + 8, &gTimerInfoHobGuid, sizeof(EFI_GUID));
  writer.AddGuidHob(HalfMatch(gTimerInfoHobGuid), 16);
  writer.AddGuidHob(SecondHalfMatch(gTimerInfoHobGuid), 0);
  writer.AddGuidHob(OtherVendorGuid, 8);
  if (Shape.TimerInfoHob) {
    writer.AddGuidHob(gTimerInfoHobGuid, 8);
  }
  writer.Add(EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  hobPresent_ = Shape.Present;

  configTable_.clear();
  configTable_.push_back({OtherVendorGuid, &decoyTable_});
  configTable_.push_back({HalfMatch(gEfiHobListGuid), &decoyTable_});
  configTable_.push_back({SecondHalfMatch(gEfiHobListGuid), &decoyTable_});
  if (Shape.Present) {
    configTable_.push_back({gEfiHobListGuid, hobs_.data()});
  }
  systemTable_.NumberOfTableEntries = configTable_.size();
  systemTable_.ConfigurationTable = configTable_.data();
}

}  // namespace sim
