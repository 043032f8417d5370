#include "tools/devpath/input/dump_listing.h"

#include <algorithm>
#include <utility>

#include "tools/devpath/input/hex_reading.h"
#include "tools/devpath/input/pasted_hex.h"

namespace devpath_tool {

namespace {

enum class ListingKind {
  Xxd,      // "00000010: ...", groups of any even number of digits in byte order
  Address,  // "0000020 ..." (od) or "00000010  ..." (hexdump -C)
};

struct HexGroup {
  size_t At;
  std::string_view Digits;
};

// One line of the dump.
struct ListingRow {
  size_t At = 0;         // its first character in the text
  bool Repeat = false;   // "*": the line before, again, up to the next offset
  size_t OffsetAt = 0;
  std::string_view Offset;
  std::vector<HexGroup> Groups;
  bool HasColumn = false;  // the text column, without its "|" or ">" "<" marks
  size_t ColumnAt = 0;
  std::string_view Column;

  size_t DigitCount() const {
    size_t digits = 0;
    for (const HexGroup& group : Groups) digits += group.Digits.size();
    return digits;
  }
  size_t ByteCount() const { return DigitCount() / 2; }
};

size_t CountHexDigits(std::string_view Text, size_t At) {
  size_t n = 0;
  while (At + n < Text.size() && HexDigitValue(Text[At + n]) >= 0) n++;
  return n;
}

bool AllHex(std::string_view Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) { return HexDigitValue(C) >= 0; });
}

std::string_view Slice(std::string_view Text, size_t Begin, size_t End) { return Text.substr(Begin, End - Begin); }

// A line of "*" alone: hexdump, od and xxd -a print it for repeated lines.
bool IsRepeatLine(std::string_view Line) {
  const size_t first = Line.find_first_not_of(" \t");
  const size_t last = Line.find_last_not_of(" \t");
  return first != std::string_view::npos && first == last && Line[first] == '*';
}

// The row of a listing line, and where its first word (the offset) starts;
// a "*" line stands for rows repeated and holds nothing else.
std::pair<ListingRow, size_t> StartRow(std::string_view Text, const TextLine& Line) {
  ListingRow row;
  row.At = Line.Begin;
  row.Repeat = IsRepeatLine(Slice(Text, Line.Begin, Line.End));
  size_t at = Line.Begin;
  while (at < Line.End && IsBlank(Text[at])) at++;
  return {row, at};
}

// The rows of an xxd dump, or nothing when the first line does not start
// with an xxd offset ("00000010:" and white space).
std::optional<std::vector<ListingRow>> XxdRows(std::string_view Text, const std::string& Source,
                                              const std::vector<TextLine>& Lines) {
  std::vector<ListingRow> rows;
  for (const TextLine& line : Lines) {
    auto [row, at] = StartRow(Text, line);
    if (row.Repeat) {
      rows.push_back(row);
      continue;
    }
    const size_t digits = CountHexDigits(Text, at);
    const size_t colon = at + digits;
    const bool offset = digits >= 4 && digits <= 16 && colon < line.End && Text[colon] == ':' &&
                        (colon + 1 == line.End || IsBlank(Text[colon + 1]));
    if (!offset) {
      if (rows.empty()) return std::nullopt;
      FailInText(Text, Source, at, "a line without the offset column (\"00000010:\") of the xxd dump above it");
    }
    row.OffsetAt = at;
    row.Offset = Slice(Text, at, colon);
    // Groups are one space apart; two spaces, or a word that is not hex
    // (spacing lost in a paste), start the text column.
    at = colon + 1;
    while (at < line.End) {
      if (at + 1 < line.End && IsBlank(Text[at]) && IsBlank(Text[at + 1])) break;
      if (IsBlank(Text[at])) at++;
      size_t end = at;
      while (end < line.End && !IsBlank(Text[end])) end++;
      const std::string_view word = Slice(Text, at, end);
      if (!AllHex(word)) break;
      if (word.size() % 2 != 0) {
        FailInText(Text, Source, at, QuotedExcerpt(word) + " has an odd number of hex digits (a byte is two)");
      }
      row.Groups.push_back({at, word});
      at = end;
    }
    if (at < line.End) {
      row.HasColumn = true;
      row.ColumnAt = at;
      row.Column = Slice(Text, at, line.End);
    }
    rows.push_back(row);
  }
  return rows;
}

// The rows of an od or hexdump dump: every line an offset of 6 to 8 digits
// and groups of one width, or "*"; at least two lines with an offset.
// Nothing when the text is not of that shape.
std::optional<std::vector<ListingRow>> AddressRows(std::string_view Text, const std::vector<TextLine>& Lines) {
  std::vector<ListingRow> rows;
  size_t width = 0;
  size_t withOffset = 0;
  for (const TextLine& line : Lines) {
    auto [row, at] = StartRow(Text, line);
    if (row.Repeat) {
      rows.push_back(row);
      continue;
    }
    const size_t digits = CountHexDigits(Text, at);
    if (digits < 6 || digits > 8 || (at + digits < line.End && !IsBlank(Text[at + digits]))) return std::nullopt;
    row.OffsetAt = at;
    row.Offset = Slice(Text, at, at + digits);
    withOffset++;
    at += digits;
    for (;;) {
      while (at < line.End && IsBlank(Text[at])) at++;
      if (at == line.End) break;
      const char open = Text[at];
      if (open == '|' || open == '>') {
        const char close = open == '|' ? '|' : '<';
        if (line.End - at < 2 || Text[line.End - 1] != close) return std::nullopt;
        row.HasColumn = true;
        row.ColumnAt = at + 1;
        row.Column = Slice(Text, at + 1, line.End - 1);
        break;
      }
      size_t end = at;
      while (end < line.End && !IsBlank(Text[end])) end++;
      const std::string_view word = Slice(Text, at, end);
      if (!AllHex(word) || (width != 0 && word.size() != width)) return std::nullopt;
      width = word.size();
      row.Groups.push_back({at, word});
      at = end;
    }
    // Only the last line may hold no bytes: the size that od and hexdump
    // end with. Plain hex of one long group per line is no dump.
    if (!rows.empty() && !rows.back().Repeat && rows.back().Groups.empty()) return std::nullopt;
    rows.push_back(row);
  }
  if (withOffset < 2 || width == 0) return std::nullopt;
  return rows;
}

// The index of the first row whose offset, read in Radix, does not follow
// the bytes of the rows before it; nothing when every one does. A "*" row
// stands for whole copies of the row before it. A dump of words pads the
// last word, so its size may fall short of the digits by up to Slack bytes.
std::optional<size_t> FirstStrayOffset(const std::vector<ListingRow>& Rows, unsigned Radix, size_t Slack) {
  uint64_t expected = 0;
  bool started = false;
  bool repeating = false;
  for (size_t i = 0; i < Rows.size(); i++) {
    const ListingRow& row = Rows[i];
    if (row.Repeat) {
      if (i == 0 || Rows[i - 1].Repeat || Rows[i - 1].ByteCount() == 0 || i + 1 == Rows.size()) return i;
      repeating = true;
      continue;
    }
    const std::optional<uint64_t> offset = NumberInRadix(row.Offset, Radix);
    if (!offset) return i;
    if (!started) {
      expected = *offset;
      started = true;
    }
    if (repeating) {
      const uint64_t line = Rows[i - 2].ByteCount();
      if (*offset < expected || (*offset - expected) % line != 0) return i;
      expected = *offset;
      repeating = false;
    }
    const bool sizeRow = row.ByteCount() == 0;
    if (sizeRow && i + 1 != Rows.size()) return i;
    if (*offset != expected && !(sizeRow && *offset < expected && expected - *offset <= Slack)) return i;
    expected += row.ByteCount();
  }
  return std::nullopt;
}

// The radices an offset column may be in: od prints 7 digits, octal or
// (-Ad) decimal, and hexdump without -C 7 hex digits; hexdump -C 8 hex
// digits, od -Ax 6.
std::vector<unsigned> OffsetRadices(ListingKind Kind, const std::vector<ListingRow>& Rows) {
  const auto firstOffset = std::find_if(Rows.begin(), Rows.end(), [](const ListingRow& R) { return !R.Repeat; });
  if (Kind == ListingKind::Address && firstOffset->Offset.size() == 7) return {8, 10, 16};
  return {16};
}

// What a dump tool shows for a byte in its text column.
char ShownCharacter(uint8_t Byte) { return Byte >= 0x20 && Byte < 0x7F ? static_cast<char>(Byte) : '.'; }

std::string_view WithoutTrailingBlanks(std::string_view Text) {
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Whether the text column shows Bytes. xxd's column is not marked off: it
// is what follows the hex, after padding, so its own leading spaces (bytes
// 0x20) cannot be told from the padding, and a paste may have lost its
// trailing ones.
bool ColumnShows(const ListingRow& Row, ListingKind Kind, const std::vector<uint8_t>& Bytes) {
  std::string shown;
  for (const uint8_t byte : Bytes) shown += ShownCharacter(byte);
  if (Kind == ListingKind::Address) return Row.Column == shown;
  const std::string_view column = WithoutTrailingBlanks(Row.Column);
  const std::string_view expected = WithoutTrailingBlanks(shown);
  if (column.size() < expected.size() || column.substr(column.size() - expected.size()) != expected) return false;
  const std::string_view padding = column.substr(0, column.size() - expected.size());
  return std::all_of(padding.begin(), padding.end(), IsBlank);
}

std::vector<uint8_t> GroupBytes(const ListingRow& Row) {
  std::vector<uint8_t> bytes;
  for (const HexGroup& group : Row.Groups) {
    for (size_t i = 0; i + 1 < group.Digits.size(); i += 2) {
      bytes.push_back(static_cast<uint8_t>(HexDigitValue(group.Digits[i]) << 4 | HexDigitValue(group.Digits[i + 1])));
    }
  }
  return bytes;
}

// Whether the first word of Text could be an offset: xxd's ("00000010:"),
// or od's and hexdump's (6 to 8 digits and white space). A batch of plain
// hex lines is turned away here, at the cost of one scan of its first word.
bool MayStartWithOffset(std::string_view Text) {
  size_t at = 0;
  while (at < Text.size() && IsWhiteSpace(Text[at])) at++;
  size_t digits = 0;  // no further than an offset can reach: a plain hex line is one long run
  while (digits < 9 && at + digits < Text.size() && HexDigitValue(Text[at + digits]) >= 0) digits++;
  const size_t after = at + digits;
  return (digits >= 4 && after < Text.size() && Text[after] == ':') ||
         (digits >= 6 && digits <= 8 && (after == Text.size() || IsWhiteSpace(Text[after])));
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadDumpListing(std::string_view Text, const std::string& Source) {
  if (!MayStartWithOffset(Text)) {
    return std::nullopt;
  }
  std::vector<TextLine> lines = LinesOf(Text);
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const TextLine& L) {
                               const std::string_view body = Slice(Text, L.Begin, L.End);
                               return std::all_of(body.begin(), body.end(), IsBlank);
                             }),
              lines.end());
  ListingKind kind = ListingKind::Xxd;
  std::optional<std::vector<ListingRow>> found = XxdRows(Text, Source, lines);
  if (!found) {
    kind = ListingKind::Address;
    found = AddressRows(Text, lines);
  }
  if (!found) {
    return std::nullopt;
  }
  const std::vector<ListingRow>& rows = *found;
  const auto firstData = std::find_if(rows.begin(), rows.end(), [](const ListingRow& R) { return !R.Groups.empty(); });
  const size_t width = firstData == rows.end() ? 2 : firstData->Groups[0].Digits.size();
  const size_t slack = kind == ListingKind::Address ? width / 2 - 1 : 0;
  const std::vector<unsigned> radices = OffsetRadices(kind, rows);
  const auto consistent = std::find_if(radices.begin(), radices.end(),
                                       [&](unsigned Radix) { return !FirstStrayOffset(rows, Radix, slack); });
  if (consistent == radices.end()) {
    // Offsets that do not follow their lines: an od or hexdump dump only
    // when its groups are bytes (plain hex of several lines can start each
    // line with a long group); an xxd dump always.
    if (kind == ListingKind::Address && width != 2) {
      return std::nullopt;
    }
    const ListingRow& stray = rows[*FirstStrayOffset(rows, radices[0], slack)];
    if (stray.Repeat) {
      FailInText(Text, Source, stray.At, "a \"*\" (repeated lines) without a line before it and an offset after it");
    }
    FailInText(Text, Source, stray.OffsetAt,
               "the offset " + std::string(stray.Offset) +
                   " does not follow the bytes of the lines above it: a line is missing or was changed");
  }
  if (kind == ListingKind::Address && width != 2) {
    FailInText(Text, Source, firstData->Groups[0].At,
               "a dump of " + std::to_string(width * 4) +
                   "-bit words (od -tx2, od -x, hexdump without -C), which shows each word in the byte order of "
                   "the machine that made it; dump bytes: xxd, hexdump -C, or od -tx1");
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < rows.size(); i++) {
    const ListingRow& row = rows[i];
    if (row.Repeat) {
      const std::vector<uint8_t> line = GroupBytes(rows[i - 1]);
      const uint64_t next = *NumberInRadix(rows[i + 1].Offset, *consistent);
      const uint64_t here = *NumberInRadix(rows[i - 1].Offset, *consistent) + line.size();
      if (next - here > MaxPastedBytes - bytes.size()) {
        FailInText(Text, Source, row.At,
                   "the \"*\" stands for " + std::to_string(next - here) + " bytes, more than the " +
                       std::to_string(MaxPastedBytes) + " an input may hold");
      }
      for (uint64_t copy = 0; copy < (next - here) / line.size(); copy++) {
        bytes.insert(bytes.end(), line.begin(), line.end());
      }
      continue;
    }
    const std::vector<uint8_t> line = GroupBytes(row);
    if (row.HasColumn && !ColumnShows(row, kind, line)) {
      FailInText(Text, Source, row.ColumnAt,
                 "the text column does not show the bytes before it: a dump of little-endian words (xxd -e) "
                 "lists bytes out of order; dump with xxd, hexdump -C or od -tx1 (or, where the hex was edited "
                 "by hand, delete the text column)");
    }
    if (line.size() > MaxPastedBytes - bytes.size()) {
      FailInText(Text, Source, row.At, "more than the " + std::to_string(MaxPastedBytes) + " bytes an input may hold");
    }
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  if (bytes.empty()) {
    FailInText(Text, Source, 0, "no input");
  }
  return bytes;
}

}  // namespace devpath_tool
