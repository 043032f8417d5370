/*
 * Reads and forms the pieces of UEFI variables as efivarfs shows them: the little-endian attribute
 * word at the front of a file's bytes and the names of its bits, the shape of a variable file name
 * and of a Boot#### name under the global GUID, and UINT16 data such as BootOrder. The functions
 * share only the constant tables here, and each reports malformed input by returning nothing,
 * through a PathFault where it takes one.
 */
#include "tools/devpath/load_options/efivarfs.h"

namespace devpath_tool {

namespace {

struct NamedBit {
  uint32_t Bit;
  const char* Name;
};
constexpr NamedBit VariableAttributeBits[] = {
    {VariableNonVolatile, "NON_VOLATILE"},
    {VariableBootServiceAccess, "BOOTSERVICE_ACCESS"},
    {VariableRuntimeAccess, "RUNTIME_ACCESS"},
    {0x00000008, "HARDWARE_ERROR_RECORD"},
    {0x00000010, "AUTHENTICATED_WRITE_ACCESS"},
    {0x00000020, "TIME_BASED_AUTHENTICATED_WRITE_ACCESS"},
    {0x00000040, "APPEND_WRITE"},
    {0x00000080, "ENHANCED_AUTHENTICATED_ACCESS"},
};
// Covers all eight named bits of the table, 01 through 80; any bit above them is unknown and makes
// LooksLikeEfivarfsAttributes refuse.
constexpr uint32_t NamedVariableBits = 0x000000FF;

bool IsUpperHexDigit(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'); }

}  // namespace

std::optional<VariableFile> SplitVariableFile(std::span<const uint8_t> Bytes, PathFault* Fault) {
  if (Bytes.size() < VariableAttributesSize) {
    *Fault = {0, "a variable starts with its 4 attribute bytes, only " + std::to_string(Bytes.size()) + " given"};
    return std::nullopt;
  }
  // File bytes 07 00 00 00 give 7: NON_VOLATILE with both access bits. Data is a view of the
  // remaining bytes.
  const uint32_t attributes =
      static_cast<uint32_t>(Bytes[0] | Bytes[1] << 8 | Bytes[2] << 16) | static_cast<uint32_t>(Bytes[3]) << 24;
  return VariableFile{attributes, Bytes.subspan(VariableAttributesSize)};
}

std::vector<std::string> VariableAttributeNames(uint32_t Attributes, uint32_t* Unknown) {
  std::vector<std::string> names;
  for (const NamedBit& bit : VariableAttributeBits) {
    if ((Attributes & bit.Bit) != 0) {
      names.push_back(bit.Name);
    }
  }
  *Unknown = Attributes & ~NamedVariableBits;
  return names;
}

bool LooksLikeEfivarfsAttributes(uint32_t Attributes) {
  const uint32_t access = VariableBootServiceAccess | VariableRuntimeAccess;
  // Non-volatility is not required: 0x06 passes, while 0x03 (no runtime access) and 0x107 (bit 8
  // set) do not.
  return (Attributes & access) == access && (Attributes & ~NamedVariableBits) == 0;
}

bool IsVariableFileName(std::string_view FileName) {
  constexpr size_t GuidSize = 36;
  // At least one name character, the dash and the 36 GUID characters: 38 in all.
  if (FileName.size() < GuidSize + 2 || FileName[FileName.size() - GuidSize - 1] != '-') {
    return false;
  }
  const std::string_view guid = FileName.substr(FileName.size() - GuidSize);
  for (size_t i = 0; i < GuidSize; i++) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = guid[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (dash ? c != '-' : !hex) {
      return false;
    }
  }
  return true;
}

std::string GlobalVariableFileName(std::string_view Name) { return std::string(Name) + "-" + GlobalVariableGuid; }

std::string BootOptionName(uint16_t Number) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string name = "Boot";
  for (int shift = 12; shift >= 0; shift -= 4) {
    // Shifts of 12, 8, 4 and 0 give the digits high first, so 0x1A gives Boot001A.
    name += Digits[(Number >> shift) & 0xF];
  }
  return name;
}

std::optional<uint16_t> BootOptionFileNumber(std::string_view FileName) {
  const std::string suffix = std::string("-") + GlobalVariableGuid;
  constexpr size_t NameSize = 8;  // "Boot####"
  // Four letters, four digits and the 37-character "-GUID" suffix make 45; the suffix must match
  // as written, in lower case.
  if (FileName.size() != NameSize + suffix.size() || FileName.substr(0, 4) != "Boot" ||
      FileName.substr(NameSize) != suffix) {
    return std::nullopt;
  }
  uint16_t number = 0;
  for (const char c : FileName.substr(4, 4)) {
    if (!IsUpperHexDigit(c)) {
      return std::nullopt;
    }
    number = static_cast<uint16_t>(number << 4 | (c <= '9' ? c - '0' : c - 'A' + 10));
  }
  return number;
}

std::optional<std::vector<uint16_t>> Uint16Values(std::span<const uint8_t> Data, PathFault* Fault) {
  // Five bytes give a fault at offset 4, the odd last byte; empty data gives no values and no
  // fault.
  if (Data.size() % 2 != 0) {
    *Fault = {Data.size() - 1,
              "the data is " + std::to_string(Data.size()) + " bytes, not a whole number of UINT16 values"};
    return std::nullopt;
  }
  std::vector<uint16_t> values;
  for (size_t at = 0; at < Data.size(); at += 2) {
    values.push_back(static_cast<uint16_t>(Data[at] | Data[at + 1] << 8));
  }
  return values;
}

std::optional<uint16_t> Uint16Value(std::span<const uint8_t> Data, PathFault* Fault) {
  if (Data.size() != 2) {
    *Fault = {0, "the data is " + std::to_string(Data.size()) + " bytes, not the 2 of one UINT16 value"};
    return std::nullopt;
  }
  return static_cast<uint16_t>(Data[0] | Data[1] << 8);
}

}  // namespace devpath_tool
