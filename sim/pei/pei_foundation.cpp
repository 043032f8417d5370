/*
 * Provides a PEI services table for the host simulator: a PPI database with notifications, boot
 * mode, a HOB list and memory helpers, which module code reaches through static thunks. The
 * services pointer lives in a page block below 4 GiB whose first field points at the table and
 * whose second holds the owning foundation, so From can turn the EFI_PEI_SERVICES** a module
 * passes back into that foundation. Most thunks call the member that does the work and then Record
 * the call in calls_, stamped from the same event sequence as the hardware bus. HOBs are carved
 * from hobArea_, where the handoff HOB at the start tracks the list's end and the free memory.
 */
#include "sim/pei/pei_foundation.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "sim/pei/event_order.h"
#include "sim/pei/guid_util.h"

namespace sim {

// Memory below 4 GiB holding what module code reaches through 32-bit values:
// the services pointer, and the word below the simulated IDT that points at it.
struct PeiFoundation::LowBlock {
  EFI_PEI_SERVICES* services;
  PeiFoundation* owner;
  // reserved is sized so that servicesSlot lands at 0xFC, four bytes below the idt array at 0x100;
  // the static_assert holds that layout.
  uint8_t reserved[0x100 - 2 * sizeof(void*) - sizeof(uint32_t)];
  uint32_t servicesSlot;  // IDT base - 4
  uint8_t idt[0x800];
};
static_assert(offsetof(PeiFoundation::LowBlock, servicesSlot) == 0xFC);

// The size is rounded up to whole pages, and this same value is used when the block is given back.
static constexpr size_t kLowBlockSize = LowPageBytes(sizeof(PeiFoundation::LowBlock));

// hobArea_ counts 8-byte units, rounded up: 1001 bytes gives 126 units, 1008 bytes.
PeiFoundation::PeiFoundation(size_t hobAreaSize) : hobArea_((hobAreaSize + 7) / 8) {  // zero, as TakeLowPages gives them
  void* low = TakeLowPages(kLowBlockSize);
  if (low == nullptr) {
    throw std::runtime_error("cannot map the PEI services block below 4 GiB");
  }
  low_ = static_cast<LowBlock*>(low);
  low_->services = &table_;
  low_->owner = this;
  // The slot holds the 32-bit address of the services field, that is, the EFI_PEI_SERVICES**
  // value. The cast loses nothing because the block lies below 4 GiB.
  low_->servicesSlot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&low_->services));
  // The newest foundation becomes the active one; SetMemThunk gets no services pointer and records
  // through active_.
  active_ = this;

  table_.Hdr.Signature = PEI_SERVICES_SIGNATURE;
  // Major 1, minor 80 in the low half: 0x00010050.
  table_.Hdr.Revision = (1u << 16) | 80u;
  table_.Hdr.HeaderSize = sizeof(table_);
  table_.InstallPpi = InstallPpiThunk;
  table_.ReInstallPpi = ReInstallPpiThunk;
  table_.LocatePpi = LocatePpiThunk;
  table_.NotifyPpi = NotifyPpiThunk;
  table_.GetBootMode = GetBootModeThunk;
  table_.SetBootMode = SetBootModeThunk;
  table_.GetHobList = GetHobListThunk;
  table_.CreateHob = CreateHobThunk;
  table_.CopyMem = CopyMemThunk;
  table_.SetMem = SetMemThunk;

  // Handoff HOB, then the end of the list.
  auto* base = reinterpret_cast<uint8_t*>(hobArea_.data());
  auto* phit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(base);
  phit->Header = {EFI_HOB_TYPE_HANDOFF, sizeof(*phit), 0};
  phit->Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  phit->BootMode = bootMode;
  auto* end = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(base + sizeof(*phit));
  *end = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(*end), 0};
  // A fresh list is the handoff HOB followed by an 8-byte end marker, and free memory starts just
  // past that marker.
  phit->EfiMemoryBottom = reinterpret_cast<uintptr_t>(base);
  phit->EfiMemoryTop = reinterpret_cast<uintptr_t>(base) + hobArea_.size() * 8;
  phit->EfiFreeMemoryTop = phit->EfiMemoryTop;
  phit->EfiEndOfHobList = reinterpret_cast<uintptr_t>(end);
  phit->EfiFreeMemoryBottom = reinterpret_cast<uintptr_t>(end + 1);
}

PeiFoundation::~PeiFoundation() {
  // active_ is cleared only if it still points here, so destroying an older foundation leaves a
  // newer one active.
  if (active_ == this) active_ = nullptr;
  GiveBackLowPages(low_, kLowBlockSize);
}

void PeiFoundation::Record(ServiceCall call) {
  call.seq = NextEventSeq();
  calls_.push_back(std::move(call));
}

CONST EFI_PEI_SERVICES** PeiFoundation::Services() const {
  return const_cast<CONST EFI_PEI_SERVICES**>(&low_->services);
}

uintptr_t PeiFoundation::IdtBase() const { return reinterpret_cast<uintptr_t>(low_->idt); }

PeiFoundation& PeiFoundation::From(CONST EFI_PEI_SERVICES** services) {
  // Valid only for the pointer Services returns, because it points at the first field of a
  // LowBlock.
  auto* block = reinterpret_cast<LowBlock*>(const_cast<EFI_PEI_SERVICES**>(services));
  return *block->owner;
}

unsigned PeiFoundation::CountCalls(const std::string& service) const {
  unsigned n = 0;
  for (const auto& c : calls_) n += c.service == service;
  return n;
}

// ----- PPI database --------------------------------------------------------

EFI_STATUS PeiFoundation::Install(const EFI_PEI_PPI_DESCRIPTOR* list) {
  return InstallList(list, "host:InstallPpi");
}

EFI_STATUS PeiFoundation::InstallList(const EFI_PEI_PPI_DESCRIPTOR* list, const char* service) {
  // Check the whole list before installing any of it.
  if (list == nullptr) {
    Record({service, {}, 0, EFI_INVALID_PARAMETER});
    return EFI_INVALID_PARAMETER;
  }
  std::vector<const EFI_PEI_PPI_DESCRIPTOR*> entries;
  // The walk ends only at an entry carrying TERMINATE_LIST; one bad entry rejects the whole list
  // with a single recorded call.
  for (const EFI_PEI_PPI_DESCRIPTOR* d = list;; ++d) {
    if (!(d->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) || d->Guid == nullptr) {
      Record({service, d->Guid ? *d->Guid : EFI_GUID{}, 0, EFI_INVALID_PARAMETER});
      return EFI_INVALID_PARAMETER;
    }
    entries.push_back(d);
    if (d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  for (const auto* d : entries) {
    // Every entry is installed before any notification fires, so a callback for the first entry
    // can already locate the later ones.
    ppis_.push_back(d);
    Record({service, *d->Guid, 0, EFI_SUCCESS});
  }
  for (const auto* d : entries) FireNotifies(d);
  return EFI_SUCCESS;
}

void PeiFoundation::Uninstall(const EFI_GUID& guid) {
  // Every descriptor with this GUID is removed; registered notifications stay.
  std::erase_if(ppis_, [&](const EFI_PEI_PPI_DESCRIPTOR* d) { return SameGuid(*d->Guid, guid); });
}

bool PeiFoundation::IsInstalled(const EFI_GUID& guid) const {
  for (const auto* d : ppis_) {
    if (SameGuid(*d->Guid, guid)) return true;
  }
  return false;
}

void PeiFoundation::FailLocate(const EFI_GUID& guid, EFI_STATUS status) { locateFaults_.push_back({guid, status}); }

void PeiFoundation::HandOutNull(const EFI_GUID& guid) { nullPpis_.push_back(guid); }

EFI_STATUS PeiFoundation::Locate(const EFI_GUID* guid, UINTN instance,
                                 EFI_PEI_PPI_DESCRIPTOR** descriptor, VOID** ppi) {
  if (guid == nullptr || ppi == nullptr) return EFI_INVALID_PARAMETER;
  // Forced failures are checked first, so they win even when the PPI is installed; the first
  // matching entry's status is returned.
  for (const auto& [failing, status] : locateFaults_) {
    if (SameGuid(failing, *guid)) return status;
  }
  for (const auto& null : nullPpis_) {
    // A null hand-out applies only while the GUID is installed, otherwise the normal search
    // reports not found; the descriptor output is left untouched.
    if (SameGuid(null, *guid) && IsInstalled(*guid)) {
      *ppi = nullptr;
      return EFI_SUCCESS;
    }
  }
  UINTN seen = 0;
  for (const auto* d : ppis_) {
    if (!SameGuid(*d->Guid, *guid)) continue;
    // Instances count matches in install order from 0: instance 1 is the second descriptor with
    // that GUID.
    if (seen++ == instance) {
      if (descriptor) *descriptor = const_cast<EFI_PEI_PPI_DESCRIPTOR*>(d);
      *ppi = d->Ppi;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS PeiFoundation::Notify(const EFI_PEI_NOTIFY_DESCRIPTOR* list) {
  if (list == nullptr) return EFI_INVALID_PARAMETER;
  // A forced notifyStatus rejects the registration before the list is even checked.
  if (EFI_ERROR(notifyStatus)) return notifyStatus;
  std::vector<const EFI_PEI_NOTIFY_DESCRIPTOR*> entries;
  for (const EFI_PEI_NOTIFY_DESCRIPTOR* d = list;; ++d) {
    // A notify entry must carry a notify type flag and must not carry the PPI flag.
    if (!(d->Flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES) || (d->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) ||
        d->Guid == nullptr || d->Notify == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    entries.push_back(d);
    if (d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) break;
  }
  for (const auto* d : entries) notifies_.push_back({d});
  // A PPI that is already there is reported right away.
  for (const auto* d : entries) {
    // Matches are copied out first because a callback can install PPIs, which appends to ppis_.
    std::vector<const EFI_PEI_PPI_DESCRIPTOR*> present;
    for (const auto* p : ppis_) {
      if (SameGuid(*p->Guid, *d->Guid)) present.push_back(p);
    }
    for (const auto* p : present) RunCallback(d, p);
  }
  return EFI_SUCCESS;
}

void PeiFoundation::FireNotifies(const EFI_PEI_PPI_DESCRIPTOR* installed) {
  // Matching registrations are copied because a callback can call NotifyPpi, which appends to
  // notifies_.
  std::vector<Registration> matching;
  for (const auto& r : notifies_) {
    if (SameGuid(*r.descriptor->Guid, *installed->Guid)) matching.push_back(r);
  }
  for (const auto& r : matching) RunCallback(r.descriptor, installed);
}

void PeiFoundation::RunCallback(const EFI_PEI_NOTIFY_DESCRIPTOR* notify,
                                const EFI_PEI_PPI_DESCRIPTOR* installed) {
  // The entry is kept by index, not by reference, because a nested callback can append to
  // notifications_. seqEnd, taken after the return, brackets any nested events.
  size_t slot = notifications_.size();
  notifications_.push_back({*notify->Guid, notify, EFI_SUCCESS, false, NextEventSeq(), 0});
  EFI_STATUS status = notify->Notify(const_cast<EFI_PEI_SERVICES**>(Services()),
                                     const_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(notify), installed->Ppi);
  notifications_[slot].status = status;
  notifications_[slot].returned = true;
  notifications_[slot].seqEnd = NextEventSeq();
}

// ----- HOBs ----------------------------------------------------------------

void PeiFoundation::FailCreateHobFrom(unsigned nthCall, EFI_STATUS status) {
  // nthCall 0 is treated as 1, so failures start with the first call; an end of 0 means they never
  // stop.
  failCreateHobFrom_ = nthCall == 0 ? 1 : nthCall;
  failCreateHobUntil_ = 0;
  failCreateHobStatus_ = status;
}

void PeiFoundation::FailCreateHobOnly(unsigned nthCall, EFI_STATUS status) {
  FailCreateHobFrom(nthCall, status);
  // With the end equal to the start only one call fails: FailCreateHobOnly(3) fails the third call
  // alone.
  failCreateHobUntil_ = failCreateHobFrom_;
}

EFI_STATUS PeiFoundation::CreateHob(uint16_t type, uint16_t length, VOID** hob) {
  // Each call is counted, and forced failures are checked before the arguments, so a call with a
  // null hob still uses up a failure.
  ++createHobCalls_;
  if (failCreateHobFrom_ != 0 && createHobCalls_ >= failCreateHobFrom_ &&
      (failCreateHobUntil_ == 0 || createHobCalls_ <= failCreateHobUntil_)) {
    return failCreateHobStatus_;
  }
  if (hob == nullptr || length < sizeof(EFI_HOB_GENERIC_HEADER)) return EFI_INVALID_PARAMETER;
  // Lengths round up to 8: 13 becomes 16. 0xFFF9 to 0xFFFF round to 0x10000, which does not fit
  // HobLength and is rejected below.
  uint32_t rounded = (static_cast<uint32_t>(length) + 7u) & ~7u;
  if (rounded > 0xFFF8u) return EFI_OUT_OF_RESOURCES;

  auto* phit = const_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(HandOff());
  auto* base = reinterpret_cast<uint8_t*>(hobArea_.data());
  auto* at = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(phit->EfiEndOfHobList));
  uint8_t* limit = base + hobArea_.size() * 8;
  // There must be room for the new HOB and also for the end marker that follows it.
  if (at + rounded + sizeof(EFI_HOB_GENERIC_HEADER) > limit) return EFI_OUT_OF_RESOURCES;

  // Apart from the header written next, the new HOB holds hobFill bytes.
  std::memset(at, hobFill, rounded);
  auto* header = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(at);
  *header = {type, static_cast<uint16_t>(rounded), 0};
  auto* end = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(at + rounded);
  *end = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(*end), 0};
  // The new HOB starts where the old end marker was, and the new marker sits directly after it.
  phit->EfiEndOfHobList = reinterpret_cast<uintptr_t>(end);
  phit->EfiFreeMemoryBottom = reinterpret_cast<uintptr_t>(end + 1);
  *hob = at;
  return EFI_SUCCESS;
}

bool PeiFoundation::SeedGuidHob(const EFI_GUID& name, const std::vector<uint8_t>& data) {
  if (data.size() > 0xFFF8 - sizeof(EFI_HOB_GUID_TYPE)) return false;
  // The call count and the start of forced failures are saved and restored, so seeding neither
  // counts as a module call nor meets a forced failure.
  const unsigned calls = createHobCalls_, from = failCreateHobFrom_;
  failCreateHobFrom_ = 0;
  VOID* hob = nullptr;
  EFI_STATUS status =
      CreateHob(EFI_HOB_TYPE_GUID_EXTENSION, static_cast<uint16_t>(sizeof(EFI_HOB_GUID_TYPE) + data.size()), &hob);
  createHobCalls_ = calls;
  failCreateHobFrom_ = from;
  if (EFI_ERROR(status)) return false;
  auto* bytes = static_cast<uint8_t*>(hob);
  std::memcpy(bytes + offsetof(EFI_HOB_GUID_TYPE, Name), &name, sizeof name);
  if (!data.empty()) std::memcpy(bytes + sizeof(EFI_HOB_GUID_TYPE), data.data(), data.size());
  return true;
}

const EFI_HOB_HANDOFF_INFO_TABLE* PeiFoundation::HandOff() const {
  return reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(hobArea_.data());
}

std::vector<const EFI_HOB_GENERIC_HEADER*> PeiFoundation::Hobs() const {
  std::vector<const EFI_HOB_GENERIC_HEADER*> hobs;
  auto* p = reinterpret_cast<const uint8_t*>(hobArea_.data());
  const uint8_t* limit = p + hobArea_.size() * 8;
  // The walk stops at the end marker, at a length below 8 (which would not advance), or at the
  // area's limit; the header it stops on is included.
  while (p + sizeof(EFI_HOB_GENERIC_HEADER) <= limit) {
    auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(p);
    hobs.push_back(h);
    if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || h->HobLength < 8) break;
    p += h->HobLength;
  }
  return hobs;
}

std::vector<PeiFoundation::GuidHob> PeiFoundation::GuidHobs() const {
  std::vector<GuidHob> out;
  for (const auto* h : Hobs()) {
    if (h->HobType != EFI_HOB_TYPE_GUID_EXTENSION) continue;
    auto* g = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(h);
    auto* bytes = reinterpret_cast<const uint8_t*>(h);
    // data holds the whole HOB, header and name included, not only the payload.
    out.push_back({g->Name, h->HobLength, std::vector<uint8_t>(bytes, bytes + h->HobLength)});
  }
  return out;
}

std::vector<PeiFoundation::GuidHob> PeiFoundation::GuidHobs(const EFI_GUID& name) const {
  std::vector<GuidHob> out;
  for (auto& h : GuidHobs()) {
    if (SameGuid(h.name, name)) out.push_back(std::move(h));
  }
  return out;
}

// ----- Service entry points ------------------------------------------------

EFI_STATUS EFIAPI PeiFoundation::InstallPpiThunk(CONST EFI_PEI_SERVICES** s,
                                                 CONST EFI_PEI_PPI_DESCRIPTOR* list) {
  return From(s).InstallList(list, "InstallPpi");
}

EFI_STATUS EFIAPI PeiFoundation::ReInstallPpiThunk(CONST EFI_PEI_SERVICES** s,
                                                   CONST EFI_PEI_PPI_DESCRIPTOR* oldPpi,
                                                   CONST EFI_PEI_PPI_DESCRIPTOR* newPpi) {
  PeiFoundation& f = From(s);
  EFI_STATUS status = EFI_NOT_FOUND;
  if (oldPpi == nullptr || newPpi == nullptr || !(newPpi->Flags & EFI_PEI_PPI_DESCRIPTOR_PPI)) {
    status = EFI_INVALID_PARAMETER;
  } else {
    // Only the first matching pointer is replaced, in place, so the PPI keeps its position for
    // instance lookups.
    for (auto& d : f.ppis_) {
      if (d == oldPpi) {
        d = newPpi;
        status = EFI_SUCCESS;
        break;
      }
    }
  }
  // The call is recorded before the notifications fire, so in event order it comes ahead of their
  // callbacks.
  f.Record({"ReInstallPpi", newPpi && newPpi->Guid ? *newPpi->Guid : EFI_GUID{}, 0, status});
  if (status == EFI_SUCCESS) f.FireNotifies(newPpi);
  return status;
}

EFI_STATUS EFIAPI PeiFoundation::LocatePpiThunk(CONST EFI_PEI_SERVICES** s, CONST EFI_GUID* guid,
                                                UINTN instance, EFI_PEI_PPI_DESCRIPTOR** descriptor,
                                                VOID** ppi) {
  PeiFoundation& f = From(s);
  EFI_STATUS status = f.Locate(guid, instance, descriptor, ppi);
  f.Record({"LocatePpi", guid ? *guid : EFI_GUID{}, static_cast<uint32_t>(instance), status});
  return status;
}

EFI_STATUS EFIAPI PeiFoundation::NotifyPpiThunk(CONST EFI_PEI_SERVICES** s,
                                                CONST EFI_PEI_NOTIFY_DESCRIPTOR* list) {
  PeiFoundation& f = From(s);
  // A placeholder success is recorded first so NotifyPpi precedes any callbacks Notify runs; its
  // status is patched by index afterwards.
  size_t slot = f.calls_.size();
  f.Record({"NotifyPpi", list && list->Guid ? *list->Guid : EFI_GUID{}, 0, EFI_SUCCESS});
  EFI_STATUS status = f.Notify(list);
  f.calls_[slot].status = status;
  return status;
}

EFI_STATUS EFIAPI PeiFoundation::GetBootModeThunk(CONST EFI_PEI_SERVICES** s, EFI_BOOT_MODE* mode) {
  PeiFoundation& f = From(s);
  EFI_STATUS status = mode ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
  if (mode) *mode = f.bootMode;
  f.Record({"GetBootMode", {}, 0, status});
  return status;
}

EFI_STATUS EFIAPI PeiFoundation::SetBootModeThunk(CONST EFI_PEI_SERVICES** s, EFI_BOOT_MODE mode) {
  PeiFoundation& f = From(s);
  f.bootMode = mode;
  // The handoff HOB is kept in step with bootMode, so a module that reads the HOB list sees the
  // same mode.
  const_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(f.HandOff())->BootMode = mode;
  f.Record({"SetBootMode", {}, mode, EFI_SUCCESS});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PeiFoundation::GetHobListThunk(CONST EFI_PEI_SERVICES** s, VOID** list) {
  PeiFoundation& f = From(s);
  EFI_STATUS status = EFI_INVALID_PARAMETER;
  // The forced status applies only when list is non-null; a null list is always an invalid
  // parameter.
  if (list && EFI_ERROR(f.getHobListStatus)) {
    status = f.getHobListStatus;
  } else if (list) {
    *list = const_cast<EFI_HOB_HANDOFF_INFO_TABLE*>(f.HandOff());
    status = EFI_SUCCESS;
  }
  f.Record({"GetHobList", {}, 0, status, list && !EFI_ERROR(status) ? reinterpret_cast<uintptr_t>(*list) : 0});
  return status;
}

EFI_STATUS EFIAPI PeiFoundation::CreateHobThunk(CONST EFI_PEI_SERVICES** s, UINT16 type,
                                                UINT16 length, VOID** hob) {
  PeiFoundation& f = From(s);
  EFI_STATUS status = f.CreateHob(type, length, hob);
  // The argument packs type in the high 16 bits and length in the low 16: type 4 with length 0x20
  // gives 0x00040020.
  f.Record({"CreateHob", {}, (static_cast<uint32_t>(type) << 16) | length, status,
            hob && !EFI_ERROR(status) ? reinterpret_cast<uintptr_t>(*hob) : 0});
  return status;
}

VOID EFIAPI PeiFoundation::CopyMemThunk(VOID* destination, VOID* source, UINTN length) {
  // memmove, so source and destination may overlap; this service is not recorded.
  std::memmove(destination, source, length);
}

VOID EFIAPI PeiFoundation::SetMemThunk(VOID* buffer, UINTN size, UINT8 value) {
  // The call is recorded on the most recently created foundation, if one is still active; the
  // memory is set either way.
  if (active_) active_->Record({"SetMem", {}, value, EFI_SUCCESS, reinterpret_cast<uintptr_t>(buffer), size});
  std::memset(buffer, value, size);
}

}  // namespace sim
