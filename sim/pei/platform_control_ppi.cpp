/*
 * Simulates the platform control PPI. GetInterfaceThunk picks each call's status from
 * interfaceStatus, entryFaults and nullInterfaces, then builds one interface per index, whose
 * context word is either a word given by SetContext or the instance's context base ORed with the
 * low byte of the index. The command and settings entries receive only that word, so FromContext
 * maps it back to the instance and index through two process-wide maps that the constructor,
 * SetContext and the destructor maintain. Each call is recorded with a sequence number from the
 * shared event order, except an entry call whose word matches no instance.
 */
#include "sim/pei/platform_control_ppi.h"

#include "sim/pei/event_order.h"
#include "sim/pei/pei_foundation.h"

namespace sim {

// The entries get only a 32-bit context word, so instances are found by it.
static std::map<uint32_t, PlatformControl*>& Instances() {
  static std::map<uint32_t, PlatformControl*> instances;
  return instances;
}

// The lowest context base no live instance holds: a board's context words
// depend only on the boards alive beside it, so two runs of one scenario in
// one process (host build, then image) hand out the same words.
static uint32_t FreeContextBase() {
  // Bases step by 0x100 so the low byte stays free for the interface index; for example, with one
  // board alive at 0x5C000000, a second board gets 0x5C000100.
  uint32_t base = 0x5C000000u;
  while (Instances().count(base) != 0) base += 0x100;
  return base;
}

// Context words given by scenarios: context -> (instance, interface index).
static std::map<uint32_t, std::pair<PlatformControl*, uint32_t>>& CustomContexts() {
  static std::map<uint32_t, std::pair<PlatformControl*, uint32_t>> contexts;
  return contexts;
}

const char* CallKindName(PlatformControl::CallKind kind) {
  switch (kind) {
    case PlatformControl::CallKind::GetInterface: return "GetInterface";
    case PlatformControl::CallKind::Command: return "Command";
    case PlatformControl::CallKind::SettingsRead: return "SettingsRead";
    case PlatformControl::CallKind::SettingsWrite: return "SettingsWrite";
  }
  return "?";
}

// The base is chosen before this instance enters Instances(), so it never collides with itself.
PlatformControl::PlatformControl() : contextBase_(FreeContextBase()) {
  block_.ppi.GetInterface = GetInterfaceThunk;
  block_.owner = this;
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                 const_cast<EFI_GUID*>(&gPlatformControlPpiGuid), &block_.ppi};
  Instances()[contextBase_] = this;
}

PlatformControl::~PlatformControl() {
  Instances().erase(contextBase_);
  // Dropping this instance's scenario words keeps FromContext from handing out a destroyed
  // instance.
  std::erase_if(CustomContexts(), [this](const auto& entry) { return entry.second.first == this; });
}

uint32_t PlatformControl::ContextOf(uint32_t index) const {
  auto it = contexts_.find(index);
  // Example: with base 0x5C000100, index 6 gives 0x5C000106, unless SetContext gave index 6 its
  // own word.
  return it != contexts_.end() ? it->second : contextBase_ | (index & 0xFF);
}

void PlatformControl::SetContext(uint32_t index, uint32_t context) {
  contexts_[index] = context;
  CustomContexts()[context] = {this, index};
}

void PlatformControl::Install(PeiFoundation& pei) { pei.Install(&descriptor_); }

void PlatformControl::Record(Call call) {
  call.seq = NextEventSeq();
  calls_.push_back(call);
}

EFI_STATUS PlatformControl::StatusOfCall(CallKind kind, EFI_STATUS normal) {
  // Only calls that reach this point are counted. For example, with a fault {Command, 2,
  // EFI_DEVICE_ERROR}, the first command gets commandStatus, the second gets EFI_DEVICE_ERROR and
  // the third gets commandStatus again. Commands with a NULL code are not counted.
  const unsigned n = ++callCounts_[kind];
  for (const EntryFault& f : entryFaults) {
    if (f.kind == kind && f.nth == n) return f.status;
  }
  return normal;
}

std::vector<uint32_t> PlatformControl::CommandCodes() const {
  std::vector<uint32_t> codes;
  for (const auto& c : calls_) {
    if (c.kind == CallKind::Command) codes.push_back(c.code);
  }
  return codes;
}

PlatformControl* PlatformControl::FromContext(uint32_t context, uint32_t* index) {
  // Scenario words are looked up first, so a word that falls inside some instance's base range
  // still maps to the index it was set for.
  if (auto custom = CustomContexts().find(context); custom != CustomContexts().end()) {
    *index = custom->second.second;
    return custom->second.first;
  }
  *index = context & 0xFF;
  // Example: 0x5C000106 clears to base 0x5C000100 and index 6.
  auto it = Instances().find(context & ~0xFFu);
  return it == Instances().end() ? nullptr : it->second;
}

EFI_STATUS EFIAPI PlatformControl::GetInterfaceThunk(PLATFORM_CONTROL_PPI* This,
                                                     PLATFORM_CONTROL_INTERFACE** interface,
                                                     UINT32 index) {
  // The PPI pointer handed out is the address of block_.ppi, the first member of Block, so the
  // cast reaches the owner stored beside it.
  PlatformControl& self = *reinterpret_cast<Block*>(This)->owner;
  auto configured = self.interfaceStatus.find(index);
  EFI_STATUS status = self.StatusOfCall(
      CallKind::GetInterface, configured == self.interfaceStatus.end() ? EFI_NOT_FOUND : configured->second);
  // The call was already counted by StatusOfCall, so a NULL out-pointer still uses up an entry
  // fault's turn.
  if (interface == nullptr) status = EFI_INVALID_PARAMETER;
  const bool handOutNull = self.nullInterfaces.contains(index);
  if (!EFI_ERROR(status) && handOutNull) *interface = nullptr;
  if (!EFI_ERROR(status) && !handOutNull) {
    auto& slot = self.interfaces_[index];
    // The interface is built once per index and kept in interfaces_. Later calls hand out the same
    // pointer, and its Context is fixed at creation, so a SetContext made after that does not
    // change it.
    if (!slot) {
      slot = std::make_unique<PLATFORM_CONTROL_INTERFACE>();
      *slot = {};
      slot->Context = self.ContextOf(index);
      slot->Command = CommandThunk;
      slot->SettingsRead = SettingsReadThunk;
      slot->SettingsWrite = SettingsWriteThunk;
    }
    *interface = slot.get();
  }
  // The recorded context is 0 when nothing usable was handed out.
  self.Record({CallKind::GetInterface, index, 0, {}, status,
               EFI_ERROR(status) || handOutNull ? 0 : self.ContextOf(index)});
  return status;
}

EFI_STATUS EFIAPI PlatformControl::CommandThunk(UINT32 context, UINT32* code) {
  uint32_t index = 0;
  PlatformControl* self = FromContext(context, &index);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = code ? self->StatusOfCall(CallKind::Command, self->commandStatus) : EFI_INVALID_PARAMETER;
  self->Record({CallKind::Command, index, code ? *code : 0, {}, status, context});
  return status;
}

EFI_STATUS EFIAPI PlatformControl::SettingsReadThunk(UINT32 context, SETTINGS_BLOCK* block) {
  uint32_t index = 0;
  PlatformControl* self = FromContext(context, &index);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status =
      block ? self->StatusOfCall(CallKind::SettingsRead, self->settingsReadStatus) : EFI_INVALID_PARAMETER;
  // The record holds the current settings even when the read failed or the block was NULL.
  if (block && !EFI_ERROR(status)) *block = self->settings;
  self->Record({CallKind::SettingsRead, index, 0, self->settings, status, context});
  return status;
}

EFI_STATUS EFIAPI PlatformControl::SettingsWriteThunk(UINT32 context, SETTINGS_BLOCK* block) {
  uint32_t index = 0;
  PlatformControl* self = FromContext(context, &index);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status =
      block ? self->StatusOfCall(CallKind::SettingsWrite, self->settingsWriteStatus) : EFI_INVALID_PARAMETER;
  // Settings change only on success; the record keeps the block that was passed.
  if (block && !EFI_ERROR(status)) self->settings = *block;
  self->Record({CallKind::SettingsWrite, index, 0, block ? *block : SETTINGS_BLOCK{}, status, context});
  return status;
}

}  // namespace sim
