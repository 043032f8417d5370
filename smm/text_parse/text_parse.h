// Text to number and address: decimal and hexadecimal numbers, hex byte
// strings, GUIDs, IPv4 and IPv6 addresses read from UCS-2 text, and the two
// bounded text-length functions. Plain functions without state: they read
// only the text they are given (never past its terminator) and write only
// through their output pointers.
#pragma once

#include "smm/base/uefi_types.h"

// Longest text a status-returning conversion accepts, in characters.
constexpr UINTN MaxTextLength = 1000000;

// Character classes of the parsers.
constexpr bool IsDecimalDigit(CHAR16 Char) { return Char >= u'0' && Char <= u'9'; }
constexpr bool IsHexDigit(CHAR16 Char) {
  return IsDecimalDigit(Char) || (Char >= u'A' && Char <= u'F') || (Char >= u'a' && Char <= u'f');
}
constexpr bool IsBlank(CHAR16 Char) { return Char == u' ' || Char == u'\t'; }

// Value 0..15 of a hex digit of either case; 0 for any other character.
UINTN HexDigitValue(CHAR16 Char);

// Characters before the terminator, reading at most MaxCount characters:
// MaxCount when no terminator lies among them. 0 for absent text. The text
// may sit at any address.
UINTN WideStrLength(const CHAR16* Text, UINTN MaxCount);

// Length of 8-bit text; MaxTextLength + 1 when it is longer than
// MaxTextLength (never reads further). 0 for absent text.
UINTN AsciiStrLength(const CHAR8* Text);

// Unsigned decimal number after optional blanks: no sign, no prefix.
// *Value is 0 before the first digit and all ones on overflow; *End (when
// given) is left at the first character not converted (the overflowing digit
// on overflow). Returns EFI_INVALID_PARAMETER, writing nothing, for absent
// Text or Value or text longer than MaxTextLength; EFI_UNSUPPORTED on
// overflow; else EFI_SUCCESS.
EFI_STATUS ParseDecimal64(const CHAR16* Text, const CHAR16** End, UINT64* Value);

// Hexadecimal number after optional blanks, with an optional "0x"/"0X".
// An "x" that does not follow a "0" gives 0 with *End at the start of the
// text. Otherwise as ParseDecimal64.
EFI_STATUS ParseHex64(const CHAR16* Text, const CHAR16** End, UINT64* Value);

// The value ParseHex64 yields (0 with no digits, all ones on overflow);
// 0 for absent text or text longer than MaxTextLength.
UINT64 HexTextValue(const CHAR16* Text);

// Converts the first DigitCount hex digits of Text, two per byte, high
// nibble first, into Output[0 .. DigitCount / 2 - 1]; later bytes are not
// touched. EFI_INVALID_PARAMETER for absent pointers or an odd count or one
// above MaxTextLength, EFI_BUFFER_TOO_SMALL when OutputSize (bytes) is below
// DigitCount / 2, EFI_UNSUPPORTED (nothing written) when any of those
// characters is not a hex digit.
EFI_STATUS ParseHexBytes(const CHAR16* Text, UINTN DigitCount, UINT8* Output, UINTN OutputSize);

// GUID in registry form hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh at the start
// of Text, without braces; characters after the 36th are not examined.
// EFI_INVALID_PARAMETER for absent pointers, EFI_UNSUPPORTED for any other
// fault; *Guid is written only on success.
EFI_STATUS ParseGuidText(const CHAR16* Text, EFI_GUID* Guid);

// Dotted IPv4 address D.D.D.D (0..255 each, no blanks), optionally followed
// by "/P" prefix lengths (0..32), which are checked and dropped; text after
// the address is ignored. Address[0] is the first number. EFI_INVALID_PARAMETER
// for absent pointers, EFI_UNSUPPORTED for any other fault; the address is
// written only on success.
EFI_STATUS ParseIpv4Text(const CHAR16* Text, UINT8 Address[4]);

// IPv6 address of up to eight 16-bit hex groups (at most four characters
// each) with at most one "::", optionally followed by "/P" (0..128), which
// is checked and dropped. Address is in network order. Errors as for
// ParseIpv4Text; the address is written only on success.
EFI_STATUS ParseIpv6Text(const CHAR16* Text, UINT8 Address[16]);
