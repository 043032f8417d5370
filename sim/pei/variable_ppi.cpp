/*
 * Implements the read-only variable PPI over an in-memory map keyed by name and GUID text. The
 * constructor puts static thunks in the PPI table and stores this beside it in Block, so a thunk
 * recovers the store from the PPI pointer it receives. Install hands the descriptor to the PEI
 * foundation. GetVariableThunk records each call around GetVariable, which applies the injected
 * faults before the size rules and the pending byte changes after a successful copy.
 * NextVariableNameThunk walks the map in key order.
 */
#include "sim/pei/variable_ppi.h"

#include <cstring>

#include "sim/pei/event_order.h"
#include "sim/pei/pei_foundation.h"

namespace sim {

VariableStore::VariableStore() {
  block_.ppi.GetVariable = GetVariableThunk;
  block_.ppi.NextVariableName = NextVariableNameThunk;
  block_.owner = this;
  // The descriptor ends its own list and points at the PPI inside block_, which the thunks cast
  // back to Block.
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                 const_cast<EFI_GUID*>(&gEfiPeiReadOnlyVariable2PpiGuid), &block_.ppi};
}

VariableStore::Key VariableStore::KeyOf(const std::u16string& name, const EFI_GUID& guid) {
  // The GUID goes in as text, so NextVariableName walks in name order first and GUID text order
  // second.
  return {name, GuidToString(guid)};
}

void VariableStore::Set(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t> data,
                        uint32_t attributes) {
  // Set replaces data and attributes but leaves faults and pending byte changes under the same key
  // in place.
  variables_[KeyOf(name, guid)] = {std::move(data), attributes};
}

void VariableStore::Remove(const std::u16string& name, const EFI_GUID& guid) {
  variables_.erase(KeyOf(name, guid));
}

std::vector<uint8_t>* VariableStore::Find(const std::u16string& name, const EFI_GUID& guid) {
  auto it = variables_.find(KeyOf(name, guid));
  return it == variables_.end() ? nullptr : &it->second.data;
}

const std::vector<uint8_t>* VariableStore::Find(const std::u16string& name, const EFI_GUID& guid) const {
  auto it = variables_.find(KeyOf(name, guid));
  return it == variables_.end() ? nullptr : &it->second.data;
}

void VariableStore::FailWith(const std::u16string& name, const EFI_GUID& guid, EFI_STATUS status) {
  failures_[KeyOf(name, guid)] = status;
}

void VariableStore::FailCall(const std::u16string& name, const EFI_GUID& guid, unsigned nth, EFI_STATUS status) {
  // One FailCall per variable: a second call replaces both nth and status.
  failCalls_[KeyOf(name, guid)] = {nth, status};
}

void VariableStore::ChangeAfterFirstRead(const std::u16string& name, const EFI_GUID& guid,
                                         std::vector<std::pair<size_t, uint8_t>> bytes) {
  laterBytes_[KeyOf(name, guid)] = std::move(bytes);
}

void VariableStore::Install(PeiFoundation& pei) { pei.Install(&descriptor_); }

EFI_STATUS VariableStore::GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                      UINTN* dataSize, VOID* data) {
  if (name == nullptr || guid == nullptr || dataSize == nullptr) return EFI_INVALID_PARAMETER;
  Key key = KeyOf(name, *guid);
  // The read count rises before any check, so failed calls count too. With nth 2, the second call
  // fails even when the first returned EFI_NOT_FOUND.
  const unsigned call = ++reads_[key];
  // A FailWith fault wins over FailCall and over whether the variable exists.
  if (auto f = failures_.find(key); f != failures_.end()) return f->second;
  if (auto f = failCalls_.find(key); f != failCalls_.end() && f->second.first == call) return f->second.second;
  auto it = variables_.find(key);
  if (it == variables_.end()) return EFI_NOT_FOUND;
  const Variable& v = it->second;
  // Size is checked before the buffer pointer, so a null buffer with *dataSize 0 on a non-empty
  // variable gets EFI_BUFFER_TOO_SMALL and the needed size.
  if (*dataSize < v.data.size()) {
    *dataSize = v.data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
  *dataSize = v.data.size();
  if (attributes) *attributes = v.attributes;
  // Applied only after a successful read and then dropped, so only the first successful read hands
  // out the old bytes. Offsets past the end are ignored; for example, {2, 0xFF} turns 01 02 03
  // into 01 02 FF.
  if (auto later = laterBytes_.find(key); later != laterBytes_.end()) {
    for (auto [offset, value] : later->second) {
      if (offset < it->second.data.size()) it->second.data[offset] = value;
    }
    laterBytes_.erase(later);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VariableStore::GetVariableThunk(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI* This,
                                                  CONST CHAR16* name, CONST EFI_GUID* guid,
                                                  UINT32* attributes, UINTN* dataSize, VOID* data) {
  VariableStore& self = *reinterpret_cast<const Block*>(This)->owner;
  // Taken before the call, because GetVariable rewrites *dataSize.
  uint64_t sizeIn = dataSize ? *dataSize : 0;
  EFI_STATUS status = self.GetVariable(name, guid, attributes, dataSize, data);
  std::vector<uint8_t> handedOut;
  // Bytes are copied from the caller's buffer only on success, so the record holds what was handed
  // out, not the store after its later change.
  if (!EFI_ERROR(status) && data != nullptr && dataSize != nullptr) {
    handedOut.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + *dataSize);
  }
  // A null name or GUID is logged as an empty name and a zero GUID, so rejected calls appear in
  // Calls too.
  self.calls_.push_back({name ? std::u16string(name) : std::u16string(), guid ? *guid : EFI_GUID{},
                         sizeIn, dataSize ? *dataSize : 0, status, NextEventSeq(), std::move(handedOut)});
  return status;
}

EFI_STATUS EFIAPI VariableStore::NextVariableNameThunk(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI* This,
                                                       UINTN* nameSize, CHAR16* name,
                                                       EFI_GUID* guid) {
  if (nameSize == nullptr || name == nullptr || guid == nullptr) return EFI_INVALID_PARAMETER;
  VariableStore& self = *reinterpret_cast<const Block*>(This)->owner;
  // Walk in store order: an empty name starts the walk, otherwise continue
  // after the named variable.
  auto it = self.variables_.begin();
  // A non-empty name continues the walk after that variable.
  if (name[0] != 0) {
    it = self.variables_.find(KeyOf(name, *guid));
    // A name not in the store ends the walk with EFI_INVALID_PARAMETER rather than EFI_NOT_FOUND.
    if (it == self.variables_.end()) return EFI_INVALID_PARAMETER;
    ++it;
  }
  if (it == self.variables_.end()) return EFI_NOT_FOUND;
  const std::u16string& next = it->first.first;
  // The terminating null counts, so a 4-character name needs (4 + 1) * 2 = 10 bytes.
  UINTN needed = (next.size() + 1) * sizeof(CHAR16);
  if (*nameSize < needed) {
    *nameSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(name, next.c_str(), needed);
  *guid = *GuidFromString(it->first.second);
  *nameSize = needed;
  return EFI_SUCCESS;
}

}  // namespace sim
