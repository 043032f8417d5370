// UEFI variables as Linux shows them in its efivarfs mount: one file per
// variable, named "<Name>-<vendor GUID>", holding the variable's 4-byte
// attributes (little-endian) and then its data. The boot manager's
// variables (BootOrder, BootCurrent, BootNext, Timeout, Boot####, ...) are
// under the global variable GUID.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devpath/library/path_walk.h"

namespace devpath_tool {

constexpr const char* EfivarfsMount = "/sys/firmware/efi/efivars";
constexpr const char* GlobalVariableGuid = "8be4df61-93ca-11d2-aa0d-00e098032b8c";

// Variable attributes.
constexpr uint32_t VariableNonVolatile = 0x00000001;
constexpr uint32_t VariableBootServiceAccess = 0x00000002;
constexpr uint32_t VariableRuntimeAccess = 0x00000004;
// What a boot manager variable has: kept across resets, seen before and
// after the OS takes over.
constexpr uint32_t BootVariableAttributes = VariableNonVolatile | VariableBootServiceAccess | VariableRuntimeAccess;

constexpr size_t VariableAttributesSize = 4;

// A variable file split into its attributes and its data (a view into the
// file's bytes).
struct VariableFile {
  uint32_t Attributes;
  std::span<const uint8_t> Data;
};

// Nothing, with *Fault, for a file shorter than the 4 attribute bytes.
std::optional<VariableFile> SplitVariableFile(std::span<const uint8_t> Bytes, PathFault* Fault);

// The names of the attribute bits that have one ("NON_VOLATILE",
// "BOOTSERVICE_ACCESS", "RUNTIME_ACCESS", ...); *Unknown gets the rest.
std::vector<std::string> VariableAttributeNames(uint32_t Attributes, uint32_t* Unknown);

// Whether 4 bytes read as attributes are those of a variable in efivarfs:
// boot-service and runtime access (efivarfs shows no other variables) and
// no bit without a name.
bool LooksLikeEfivarfsAttributes(uint32_t Attributes);

// Whether a file name has the form of a variable's: "<Name>-<GUID>", the
// GUID as 8-4-4-4-12 hex digits.
bool IsVariableFileName(std::string_view FileName);

// "BootOrder-8be4df61-..." for "BootOrder".
std::string GlobalVariableFileName(std::string_view Name);

// "Boot0001" for 1: four upper-case hex digits.
std::string BootOptionName(uint16_t Number);

// The option number of a file named "Boot####-<global GUID>" (#### four
// upper-case hex digits, as the boot manager names them), or nothing.
std::optional<uint16_t> BootOptionFileNumber(std::string_view FileName);

// The UINT16 values of a variable's data (BootOrder); nothing, with *Fault,
// for an odd number of bytes.
std::optional<std::vector<uint16_t>> Uint16Values(std::span<const uint8_t> Data, PathFault* Fault);
// The one UINT16 of a variable's data (BootCurrent, BootNext, Timeout);
// nothing, with *Fault, for data of another size.
std::optional<uint16_t> Uint16Value(std::span<const uint8_t> Data, PathFault* Fault);

}  // namespace devpath_tool
