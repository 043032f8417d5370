// The read-only variable PPI over a variable store (name + GUID -> bytes),
// with the GetVariable rules: EFI_NOT_FOUND for an unknown variable,
// EFI_BUFFER_TOO_SMALL with the needed size in *DataSize when the buffer is
// too small, EFI_INVALID_PARAMETER for a missing name, GUID or size pointer,
// or a missing buffer that would have to receive data.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pei/platform/pei_platform.h"
#include "sim/pei/guid_util.h"

namespace sim {

class PeiFoundation;

class VariableStore {
 public:
  static constexpr uint32_t kDefaultAttributes = 0x7;  // non-volatile, boot and runtime access

  VariableStore();

  void Set(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t> data,
           uint32_t attributes = kDefaultAttributes);
  void Remove(const std::u16string& name, const EFI_GUID& guid);
  // Stored bytes, or null when the variable does not exist.
  std::vector<uint8_t>* Find(const std::u16string& name, const EFI_GUID& guid);
  const std::vector<uint8_t>* Find(const std::u16string& name, const EFI_GUID& guid) const;
  // Makes GetVariable of this variable fail with `status` (the fault survives Set).
  void FailWith(const std::u16string& name, const EFI_GUID& guid, EFI_STATUS status);
  // Makes only the n-th GetVariable of this variable (1 = the first) fail with `status`.
  void FailCall(const std::u16string& name, const EFI_GUID& guid, unsigned nth, EFI_STATUS status);
  // Bytes (offset, value) the variable takes once it has been read
  // successfully, so a second read sees different contents.
  void ChangeAfterFirstRead(const std::u16string& name, const EFI_GUID& guid,
                            std::vector<std::pair<size_t, uint8_t>> bytes);

  struct Call {
    std::u16string name;
    EFI_GUID guid;
    uint64_t sizeIn;   // *DataSize on entry
    uint64_t sizeOut;  // *DataSize on return
    EFI_STATUS status;
    uint64_t seq = 0;  // position in the simulator's event order
    std::vector<uint8_t> data;  // the bytes handed out (a successful read)
  };
  const std::vector<Call>& Calls() const { return calls_; }

  void Install(PeiFoundation& pei);
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI* Ppi() const { return &block_.ppi; }

 private:
  struct Variable {
    std::vector<uint8_t> data;
    uint32_t attributes;
  };
  using Key = std::pair<std::u16string, std::string>;  // name, GUID text
  static Key KeyOf(const std::u16string& name, const EFI_GUID& guid);

  static EFI_STATUS EFIAPI GetVariableThunk(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI* This,
                                            CONST CHAR16* name, CONST EFI_GUID* guid,
                                            UINT32* attributes, UINTN* dataSize, VOID* data);
  static EFI_STATUS EFIAPI NextVariableNameThunk(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI* This,
                                                 UINTN* nameSize, CHAR16* name, EFI_GUID* guid);
  EFI_STATUS GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                         UINTN* dataSize, VOID* data);

  struct Block {
    EFI_PEI_READ_ONLY_VARIABLE2_PPI ppi;
    VariableStore* owner;
  } block_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
  std::map<Key, Variable> variables_;
  std::map<Key, EFI_STATUS> failures_;
  std::map<Key, std::pair<unsigned, EFI_STATUS>> failCalls_;
  std::map<Key, std::vector<std::pair<size_t, uint8_t>>> laterBytes_;
  std::map<Key, unsigned> reads_;
  std::vector<Call> calls_;
};

}  // namespace sim
