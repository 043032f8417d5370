/*
 * Stands up the one simulated SMM environment that the driver under test sees, and fills the
 * tables and protocol structures it is handed. The EFIAPI entry functions are the function
 * pointers placed in those tables; each forwards to the environment that Current returns and
 * aborts when there is none. The constructor registers the instance, builds the tables and sets a
 * default SMRAM map and HOB list; the destructor unregisters it. Bad calls are recorded as fault
 * strings and do not stop the run, and LocateProtocol (per GUID) and GetCapabilities calls are
 * counted for tests to check.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/smm/smm_sim.h"

namespace sim {
namespace {

// The single live environment, set by the constructor and cleared by the destructor.
SmmEnvironment* current = nullptr;

constexpr UINT64 SystemTableSignature = 0x5453595320494249ull;  // "IBI SYST"
constexpr UINT64 BootServicesSignature = 0x56524553544F4F42ull;  // "BOOTSERV"
constexpr UINT64 SmstSignature = 0x54534D53ull;                  // "SMST"

// The simulator does not borrow the driver's own GUID compare.
bool SameGuid(const EFI_GUID* A, const EFI_GUID* B) { return std::memcmp(A, B, sizeof(EFI_GUID)) == 0; }

// The GUID's 16 raw bytes serve as the map key, so GUIDs equal under memcmp share one counter.
std::string GuidKey(const EFI_GUID& Guid) {
  return std::string(reinterpret_cast<const char*>(&Guid), sizeof(Guid));
}

// Descriptors followed by ExtraBytes zero bytes; for example 2 descriptors with ExtraBytes 8 give
// 2 * sizeof(EFI_SMRAM_DESCRIPTOR) + 8 bytes. The copy is skipped for no descriptors, since an
// empty vector's data() may be null.
std::vector<UINT8> MapBytes(const std::vector<EFI_SMRAM_DESCRIPTOR>& Descriptors, size_t ExtraBytes) {
  std::vector<UINT8> bytes(Descriptors.size() * sizeof(EFI_SMRAM_DESCRIPTOR) + ExtraBytes, 0);
  if (!Descriptors.empty()) {
    std::memcpy(bytes.data(), Descriptors.data(), Descriptors.size() * sizeof(EFI_SMRAM_DESCRIPTOR));
  }
  return bytes;
}

// These entries use the EFIAPI calling convention, so the driver can call them through its tables
// and they land in host code.
EFI_STATUS EFIAPI SimLocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
  // A registration key asks for the next handle of a notification, which the
  // driver never registers: it always asks for the only instance.
  if (Registration != nullptr) {
    // Only a fault is recorded; the lookup still goes ahead as if no key were given.
    SmmEnvironment::Current().Fault("LocateProtocol with a registration key");
  }
  return SmmEnvironment::Current().LocateProtocol(Protocol, Interface);
}

// Each pool entry passes its PoolService, so Allocate and Free know which table's service the
// driver called.
EFI_STATUS EFIAPI SimAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  return SmmEnvironment::Current().Allocate(PoolService::AllocatePool, Type, Size, Buffer);
}

EFI_STATUS EFIAPI SimFreePool(VOID* Buffer) {
  return SmmEnvironment::Current().Free(PoolService::FreePool, Buffer);
}

EFI_STATUS EFIAPI SimSmmAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  return SmmEnvironment::Current().Allocate(PoolService::SmmAllocatePool, Type, Size, Buffer);
}

EFI_STATUS EFIAPI SimSmmFreePool(VOID* Buffer) {
  return SmmEnvironment::Current().Free(PoolService::SmmFreePool, Buffer);
}

EFI_STATUS EFIAPI SimInSmm(const EFI_SMM_BASE2_PROTOCOL* This, BOOLEAN* InSmram) {
  return SmmEnvironment::Current().InSmm(This, InSmram);
}

EFI_STATUS EFIAPI SimGetSmstLocation(const EFI_SMM_BASE2_PROTOCOL* This, EFI_SMM_SYSTEM_TABLE2** Smst) {
  return SmmEnvironment::Current().GetSmstLocation(This, Smst);
}

// Open, Close and Lock succeed and change nothing, so LockState and OpenState keep what
// BuildTables set.
EFI_STATUS EFIAPI SimAccessNoOp(EFI_SMM_ACCESS2_PROTOCOL* This) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI SimGetCapabilities(const EFI_SMM_ACCESS2_PROTOCOL* This, UINTN* Size,
                                     EFI_SMRAM_DESCRIPTOR* Map) {
  return SmmEnvironment::Current().GetCapabilities(This, Size, Map);
}

}  // namespace

// Aborts rather than recording a fault, since there is no environment to record it in.
SmmEnvironment& SmmEnvironment::Current() {
  if (current == nullptr) {
    std::fprintf(stderr, "BoardSmm used the platform with no simulated SMM environment\n");
    std::abort();
  }
  return *current;
}

bool SmmEnvironment::Active() { return current != nullptr; }

// The instance is registered before anything else, so a second constructor aborts before it
// touches the global. By default the map is the whole region as one descriptor, and the HOB list
// is present without a TimerInfoHob.
SmmEnvironment::SmmEnvironment() {
  if (current != nullptr) {
    std::fprintf(stderr, "only one simulated SMM environment may exist at a time\n");
    std::abort();
  }
  current = this;
  BuildTables();
  SetSmramMap({SmramRegion()});
  SetHobList(HobListShape{});
}

// Only boot-services blocks are released here, with std::free; SMRAM blocks go when smram_ unmaps
// its region.
SmmEnvironment::~SmmEnvironment() {
  for (const auto& [block, size] : bootLive_) {
    std::free(const_cast<VOID*>(block));
  }
  current = nullptr;
}

// Fields not set here keep their zero value-initialisation.
void SmmEnvironment::BuildTables() {
  bootServices_.Hdr.Signature = BootServicesSignature;
  bootServices_.Hdr.HeaderSize = sizeof(bootServices_);
  bootServices_.AllocatePool = SimAllocatePool;
  bootServices_.FreePool = SimFreePool;
  bootServices_.LocateProtocol = SimLocateProtocol;

  systemTable_.Hdr.Signature = SystemTableSignature;
  systemTable_.Hdr.Revision = (2u << 16) | 100;
  systemTable_.Hdr.HeaderSize = sizeof(systemTable_);
  systemTable_.BootServices = &bootServices_;

  smst_.Hdr.Signature = SmstSignature;
  smst_.Hdr.HeaderSize = sizeof(smst_);
  smst_.SmmAllocatePool = SimSmmAllocatePool;
  smst_.SmmFreePool = SimSmmFreePool;
  smst_.NumberOfCpus = 1;

  smmBase2_.InSmm = SimInSmm;
  smmBase2_.GetSmstLocation = SimGetSmstLocation;

  smmAccess2_.Open = SimAccessNoOp;
  smmAccess2_.Close = SimAccessNoOp;
  smmAccess2_.Lock = SimAccessNoOp;
  smmAccess2_.GetCapabilities = SimGetCapabilities;
  // A locked, closed state, matching the state bits of the default region descriptor.
  smmAccess2_.LockState = TRUE;
  smmAccess2_.OpenState = FALSE;
}

// Only the two modelled protocols can be switched; any other GUID records a fault and changes
// nothing.
void SmmEnvironment::SetProtocolInstalled(const EFI_GUID& Protocol, bool Installed) {
  if (SameGuid(&Protocol, &gEfiSmmBase2ProtocolGuid)) {
    base2Installed_ = Installed;
  } else if (SameGuid(&Protocol, &gEfiSmmAccess2ProtocolGuid)) {
    access2Installed_ = Installed;
  } else {
    Fault("SetProtocolInstalled: the environment models no such protocol");
  }
}

void SmmEnvironment::SetSmramMap(const std::vector<EFI_SMRAM_DESCRIPTOR>& Descriptors, size_t ExtraBytes) {
  smramMap_ = MapBytes(Descriptors, ExtraBytes);
}

// Kept apart from smramMap_; GetCapabilities reports it from its second call on.
void SmmEnvironment::SetSmramMapAfterFirstQuery(const std::vector<EFI_SMRAM_DESCRIPTOR>& Descriptors) {
  smramMapLater_ = MapBytes(Descriptors, 0);
}

EFI_SMRAM_DESCRIPTOR SmmEnvironment::SmramRegion() const {
  const auto start = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(smram_.Base());
  // RegionState: closed, locked, cacheable, allocated.
  return EFI_SMRAM_DESCRIPTOR{start, start, SmramSize, 0x2 | 0x4 | 0x8 | 0x10};
}

// Offset and Size are not checked against SmramSize. For example, Offset 0x1000 and Size 0x2000
// give a start at base + 0x1000, a length of 0x2000 and the region's state bits.
EFI_SMRAM_DESCRIPTOR SmmEnvironment::SmramRegionPart(uint64_t Offset, uint64_t Size) const {
  EFI_SMRAM_DESCRIPTOR part = SmramRegion();
  part.PhysicalStart += Offset;
  part.CpuStart += Offset;
  part.PhysicalSize = Size;
  return part;
}

// Uses find, so asking about an unseen GUID returns 0 and adds no key.
unsigned SmmEnvironment::LocateCalls(const EFI_GUID& Protocol) const {
  const auto it = locateCalls_.find(GuidKey(Protocol));
  return it == locateCalls_.end() ? 0 : it->second;
}

void SmmEnvironment::Fault(std::string What) { faults_.push_back(std::move(What)); }

// The swap hands back the recorded faults and leaves faults_ empty.
std::vector<std::string> SmmEnvironment::TakeFaults() {
  std::vector<std::string> taken;
  taken.swap(faults_);
  return taken;
}

// Null arguments are rejected before counting, so LocateCalls counts only well-formed calls,
// whether they find a protocol or not.
EFI_STATUS SmmEnvironment::LocateProtocol(const EFI_GUID* Protocol, VOID** Interface) {
  if (Protocol == nullptr || Interface == nullptr) {
    Fault("LocateProtocol without a GUID or an output pointer");
    return EFI_INVALID_PARAMETER;
  }
  locateCalls_[GuidKey(*Protocol)]++;
  if (base2Installed_ && SameGuid(Protocol, &gEfiSmmBase2ProtocolGuid)) {
    *Interface = &smmBase2_;
    return EFI_SUCCESS;
  }
  if (access2Installed_ && SameGuid(Protocol, &gEfiSmmAccess2ProtocolGuid)) {
    *Interface = &smmAccess2_;
    return EFI_SUCCESS;
  }
  *Interface = nullptr;
  return EFI_NOT_FOUND;
}

EFI_STATUS SmmEnvironment::GetCapabilities(const EFI_SMM_ACCESS2_PROTOCOL* This, UINTN* Size,
                                           EFI_SMRAM_DESCRIPTOR* Map) {
  // Counted before validation, so rejected calls also count and also bring the later map into use.
  getCapabilitiesCalls_++;
  if (This != &smmAccess2_ || Size == nullptr) {
    Fault("GetCapabilities with a foreign This or no size");
    return EFI_INVALID_PARAMETER;
  }
  // The first call always sees smramMap_. From the second call on it sees smramMapLater_ when one
  // is set: a size query gets the default size, and the copy call can then get a longer map and
  // EFI_BUFFER_TOO_SMALL with the new size.
  const std::vector<UINT8>& bytes =
      (getCapabilitiesCalls_ > 1 && smramMapLater_) ? *smramMapLater_ : smramMap_;
  // The size is checked before Map, so a query with *Size 0 and Map null gets the needed size. An
  // empty map with *Size 0 succeeds without any buffer.
  if (*Size < bytes.size()) {
    *Size = bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Map == nullptr && !bytes.empty()) {
    Fault("GetCapabilities with room for the map but no buffer");
    return EFI_INVALID_PARAMETER;
  }
  if (!bytes.empty()) {
    std::memcpy(Map, bytes.data(), bytes.size());
  }
  *Size = bytes.size();
  return EFI_SUCCESS;
}

// This must be the environment's own protocol instance; any other pointer is recorded as a fault.
EFI_STATUS SmmEnvironment::InSmm(const EFI_SMM_BASE2_PROTOCOL* This, BOOLEAN* Answer) {
  if (This != &smmBase2_ || Answer == nullptr) {
    Fault("InSmm with a foreign This or no output");
    return EFI_INVALID_PARAMETER;
  }
  *Answer = inSmm_;
  return EFI_SUCCESS;
}

EFI_STATUS SmmEnvironment::GetSmstLocation(const EFI_SMM_BASE2_PROTOCOL* This, EFI_SMM_SYSTEM_TABLE2** Smst) {
  if (This != &smmBase2_ || Smst == nullptr) {
    Fault("GetSmstLocation with a foreign This or no output");
    return EFI_INVALID_PARAMETER;
  }
  *Smst = &smst_;
  return EFI_SUCCESS;
}

}  // namespace sim
