#include "tools/devpath/validation/text_validation.h"

#include <algorithm>
#include <array>

#include "smm/text_parse/text_parse.h"
#include "tools/devpath/validation/node_params.h"
#include "tools/devpath/input/text_encoding.h"

namespace devpath_tool {

namespace {

using Text = std::u16string_view;

bool IsWhiteSpace(char16_t C) { return C == u' ' || C == u'\t' || C == u'\v' || C == u'\f'; }
bool IsLineBreak(char16_t C) { return C == u'\n' || C == u'\r'; }

std::string Quoted(Text Value) { return "\"" + Ucs2ToUtf8(Value) + "\""; }

char16_t Lower(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C | 0x20) : C; }

// Names are at most 23 characters; anything much longer is no near miss,
// and measuring it would not be linear in the text.
constexpr size_t LongestNearName = 32;

// Edit distance of two short names (B at most LongestNearName characters),
// letter case ignored.
size_t EditDistance(Text A, Text B) {
  std::array<size_t, LongestNearName + 1> row;
  for (size_t j = 0; j <= B.size(); j++) row[j] = j;
  for (size_t i = 1; i <= A.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= B.size(); j++) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Lower(A[i - 1]) == Lower(B[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[B.size()];
}

bool LooksLikeName(Text Value) {
  return !Value.empty() && Value.size() <= LongestNearName && std::all_of(Value.begin(), Value.end(), [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
  });
}

// Refusal of a node name: its right case, or the nearest name.
std::string UnknownNameMessage(Text Name) {
  const std::u16string nearest = NearestNodeName(Name);
  std::string message = Quoted(Name) + " is not a node name";
  if (nearest.empty()) {
    return message;
  }
  if (EditDistance(Name, nearest) == 0) {
    return message + "; the name is " + Quoted(nearest) + " (names are case-sensitive)";
  }
  return message + "; did you mean " + Quoted(nearest) + "?";
}

// Checks one node's parameter list against its row.
class ParamListCheck {
 public:
  ParamListCheck(const NodeParamRow& Row, Text List, size_t ListStart, size_t CloseAt)
      : row_(Row), list_(List), listStart_(ListStart), closeAt_(CloseAt) {}

  std::optional<TextNote> Run() {
    Split();
    if (auto fault = CheckTooMany()) return fault;
    for (size_t i = 0; i < values_.size(); i++) {
      if (auto fault = CheckOne(i)) return fault;
    }
    if (auto fault = CheckLeftOut()) return fault;
    if (row_.Rule != nullptr) {
      if (auto fault = row_.Rule(values_)) {
        if (fault->Missing) {
          return TextNote{StartOf(fault->Param), Name() + " " + SpecOf(fault->Param).Name + " is missing: " +
                                                     fault->Message};
        }
        return Note(fault->Param, fault->Offset, fault->Message);
      }
    }
    return std::nullopt;
  }

 private:
  // At every comma, as the parser splits; a URI takes the whole list.
  void Split() {
    if (list_.empty()) {
      return;
    }
    if (row_.Shape == ParamShape::WholeList) {
      values_.push_back(list_);
      starts_.push_back(listStart_);
      return;
    }
    values_.reserve(8);  // nearly every node has fewer parameters
    starts_.reserve(8);
    size_t start = 0;
    for (size_t i = 0; i <= list_.size(); i++) {
      hasEquals_ = hasEquals_ || (i < list_.size() && list_[i] == u'=');
      if (i == list_.size() || list_[i] == u',') {
        values_.push_back(list_.substr(start, i - start));
        starts_.push_back(listStart_ + start);
        start = i + 1;
      }
    }
  }

  const ParamSpec& SpecOf(size_t Index) const {
    return row_.Shape == ParamShape::Repeated ? row_.Params[0] : row_.Params[Index];
  }

  std::string Signature() const { return NodeSignature(row_); }
  std::string Name() const { return Ucs2ToUtf8(row_.Name); }
  // Where parameter Index starts, or the ")" when the list ends before it.
  size_t StartOf(size_t Index) const { return Index < starts_.size() ? starts_[Index] : closeAt_; }

  // A required parameter left out: the signature, or, when the library
  // would fill in another value than the text forms mean, what to write.
  TextNote Missing(size_t Index) const {
    const ParamSpec& spec = SpecOf(Index);
    const std::string what = row_.Shape == ParamShape::Repeated ? " is empty" : " is missing";
    const std::string fix = spec.WhenMissing != nullptr ? std::string("; ") + spec.WhenMissing : ": " + Signature();
    return TextNote{StartOf(Index), Name() + " " + spec.Name + what + fix};
  }

  // "CID=PNP0A03": the parameters are read by their place alone. (Text
  // fields may hold "=" of their own.)
  std::optional<TextNote> NamedParameter(size_t Index) const {
    const Text value = values_[Index];
    const size_t equals = value.find(u'=');
    const ParamKind kind = SpecOf(Index).Kind;
    if (equals == Text::npos || row_.Shape != ParamShape::Fixed || kind == ParamKind::Text8 ||
        kind == ParamKind::Text16) {
      return std::nullopt;
    }
    for (const ParamSpec& spec : row_.Params) {
      const std::string name = spec.Name;
      const std::u16string wideName(name.begin(), name.end());
      if (equals == name.size() && EditDistance(value.substr(0, equals), wideName) == 0) {
        return TextNote{starts_[Index], Name() + " parameter " + Quoted(value) +
                                            ": parameters are told by their place, not by name: write " +
                                            Ucs2ToUtf8(value.substr(equals + 1)) + " in the place of " + name +
                                            ": " + Signature()};
      }
    }
    return std::nullopt;
  }

  std::optional<TextNote> CheckTooMany() const {
    const size_t most = row_.Shape == ParamShape::Fixed ? row_.Params.size() : SIZE_MAX;
    if (values_.size() > most) {
      const std::string takes = most == 0   ? "takes no parameters"
                                : most == 1 ? "takes one parameter"
                                            : "takes " + std::to_string(most) + " parameters";
      return TextNote{starts_[most], Name() + " " + takes + ": " + Signature()};
    }
    return std::nullopt;
  }

  // Parameters after the last one given.
  std::optional<TextNote> CheckLeftOut() const {
    const size_t least = row_.Shape == ParamShape::Repeated ? 1 : 0;
    if (values_.size() < least) {
      return TextNote{closeAt_, Name() + " needs at least one " + row_.Params[0].Name + ": " + Signature()};
    }
    // Required parameters that are not there at all.
    for (size_t i = values_.size(); i < row_.Params.size() && row_.Shape == ParamShape::Fixed; i++) {
      if (!row_.Params[i].Optional && !KindTakesEmpty(row_.Params[i].Kind)) {
        return Missing(i);
      }
    }
    return std::nullopt;
  }

  std::optional<TextNote> CheckOne(size_t Index) const {
    const ParamSpec& spec = SpecOf(Index);
    const Text value = values_[Index];
    if (value.empty()) {
      // In a list of values an empty one ends the list early.
      return spec.Optional || KindTakesEmpty(spec.Kind) ? std::nullopt : std::optional<TextNote>(Missing(Index));
    }
    if (auto named = hasEquals_ ? NamedParameter(Index) : std::nullopt) {
      return named;
    }
    if (auto fault = CheckParamValue(spec, value)) {
      return Note(Index, fault->Offset, fault->Message);
    }
    return std::nullopt;
  }

  TextNote Note(size_t Index, size_t Offset, const std::string& Message) const {
    const Text value = Index < values_.size() ? values_[Index] : Text();
    return TextNote{StartOf(Index) + std::min(Offset, value.size()),
                    Name() + " " + SpecOf(Index).Name + " " + Quoted(value) + ": " + Message};
  }

  const NodeParamRow& row_;
  Text list_;
  size_t listStart_;
  size_t closeAt_;
  ParamList values_;
  std::vector<size_t> starts_;
  bool hasEquals_ = false;  // some parameter holds "=" (a parameter written with its name?)
};

bool IsNameCharacter(char16_t C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'-';
}

// A node text without "(" becomes a file path node holding the text. Refused
// when it holds a character that file names may not (the shell's | < >), or
// when it starts with a node name and a bracket or separator in the place
// of "(", as a mistyped node does: a file is hardly named so, and the
// commas inside such a text would even split it into instances. A text
// that looks like a node name alone is warned about.
std::optional<TextNote> CheckFilePathText(Text Node, size_t Start, std::vector<TextNote>* Warnings) {
  const Text name = Node.substr(0, std::find_if_not(Node.begin(), Node.end(), IsNameCharacter) - Node.begin());
  if (name.size() < Node.size() && Text(u"[{<:|").find(Node[name.size()]) != Text::npos) {
    const NodeParamRow* row = FindNodeParams(name);
    row = row != nullptr ? row : FindNodeParamsIgnoringCase(name);
    if (row != nullptr) {
      return TextNote{Start + name.size(), Quoted(Node.substr(0, name.size() + 1)) +
                                               " would become a file path node: a node's parameters are written in "
                                               "parentheses, as in " +
                                               Ucs2ToUtf8(row->Name) + "(...)"};
    }
  }
  const size_t reserved = Node.find_first_of(u"|<>");
  if (reserved != Text::npos) {
    return TextNote{Start + reserved, CharName(Node[reserved]) + " cannot stand in a file name (| < and > are kept "
                                                                 "out of file path text)"};
  }
  const std::u16string nearest = LooksLikeName(Node) ? NearestNodeName(Node) : std::u16string();
  if (!nearest.empty()) {
    Warnings->push_back({Start, Quoted(Node) +
                                    " becomes a file path node; a node is written with its parameters, as in " +
                                    Ucs2ToUtf8(nearest) + "(...)"});
  }
  return std::nullopt;
}

// Refusal of "Name(" whose name is not a node name.
TextNote UnknownNodeText(Text Name, size_t Start) {
  // "\PciRoot(0x0)\Pci(...)": the library splits nodes at "/" only.
  const size_t backslash = Name.rfind(u'\\');
  if (backslash != Text::npos && FindNodeParams(Name.substr(backslash + 1)) != nullptr) {
    return TextNote{Start + backslash, "nodes are separated by \"/\", not \"\\\": write /" +
                                           Ucs2ToUtf8(Name.substr(backslash + 1)) + "(...)"};
  }
  if (!LooksLikeName(Name)) {
    return TextNote{Start, Quoted(Name) + " is not a node name (a file path node cannot contain \"(\")"};
  }
  return TextNote{Start, UnknownNameMessage(Name)};
}

// One node text at Start of the whole text; adds warnings for file path
// nodes that look like node names.
std::optional<TextNote> CheckNodeText(Text Node, size_t Start, std::vector<TextNote>* Warnings) {
  const size_t open = Node.find(u'(');
  if (open == Text::npos) {
    return CheckFilePathText(Node, Start, Warnings);
  }
  const Text name = Node.substr(0, open);
  if (name.empty()) {
    return TextNote{Start, "\"(\" without a node name before it (a file path node cannot contain \"(\")"};
  }
  const NodeParamRow* row = FindNodeParams(name);
  if (row == nullptr) {
    return UnknownNodeText(name, Start);
  }
  // The text is balanced, so the "(" after the name has its ")".
  size_t close = open;
  for (size_t depth = 0;; close++) {
    depth += Node[close] == u'(' ? 1 : 0;
    if (Node[close] == u')' && --depth == 0) break;
  }
  if (close + 1 != Node.size()) {
    return TextNote{Start + close + 1, "text after the parameter list of " + Ucs2ToUtf8(name)};
  }
  return ParamListCheck(*row, Node.substr(open + 1, close - open - 1), Start + open + 1, Start + close).Run();
}

// The first character that cannot stand anywhere in device path text, then
// a text too long, then a parenthesis without its match. One pass: the text
// is checked whole before any node in it.
std::optional<TextNote> CheckCharactersAndParentheses(const std::u16string& Path) {
  size_t depth = 0;
  size_t outerOpen = 0;
  std::optional<size_t> strayClose;
  for (size_t i = 0; i < Path.size(); i++) {
    const char16_t c = Path[i];
    if (c == u'(') {
      if (depth++ == 0) outerOpen = i;
    } else if (c == u')') {
      if (depth > 0) {
        depth--;
      } else if (!strayClose) {
        strayClose = i;
      }
    } else if (c == 0) {
      return TextNote{i, "a NUL character, which would end the text here"};
    } else if (IsLineBreak(c)) {
      return TextNote{i, "a line break inside the text (one path per input; --lines reads one per line)"};
    }
  }
  if (Path.size() > MaxTextLength) {
    return TextNote{MaxTextLength, "the text is longer than " + std::to_string(MaxTextLength) + " characters"};
  }
  if (strayClose) {
    return TextNote{*strayClose, "\")\" without its \"(\""};
  }
  if (depth != 0) {
    return TextNote{outerOpen, "\"(\" without its \")\""};
  }
  return std::nullopt;
}

// A node text between separators: not empty next to a "/", and without
// white space at either end.
std::optional<TextNote> CheckNodeSpan(const std::u16string& Path, size_t Start, size_t End,
                                      std::vector<TextNote>* Warnings) {
  const bool slashBefore = Start > 0 && Path[Start - 1] == u'/';
  const bool slashAfter = End < Path.size() && Path[End] == u'/';
  if (Start == End) {
    // An instance may be empty (",," or a leading ","), and a node may have
    // a "/" before it even when it starts the text or an instance; but a
    // "/" needs a node after it.
    if (slashBefore) {
      return TextNote{slashAfter ? End : Start - 1, "\"/\" without a node on each side"};
    }
    return std::nullopt;
  }
  if (IsWhiteSpace(Path[Start])) {
    return TextNote{Start, "white space before a node (it would become part of a file path node)"};
  }
  if (IsWhiteSpace(Path[End - 1])) {
    return TextNote{End - 1, "white space after a node (it would become part of a file path node)"};
  }
  return CheckNodeText(std::u16string_view(Path).substr(Start, End - Start), Start, Warnings);
}

// File path nodes one after another, joined by "/": several are a valid
// path (firmware joins their names), so they are taken; but a part that
// does not start with "\", as in "EFI/BOOT/BOOTX64.EFI", is one path typed
// with the wrong separator. Warned about once the run of file path nodes
// ends, with the path written as one node.
class FilePathRun {
 public:
  // The node text at Start, after a "/" (JoinedBySlash) or at the start of
  // the text or of an instance; HasParentheses when it holds "(".
  void Add(Text Node, size_t Start, bool JoinedBySlash, bool HasParentheses, std::vector<TextNote>* Warnings) {
    const bool filePath = !Node.empty() && !HasParentheses;
    if (!filePath || !JoinedBySlash) {
      End(Warnings);
    }
    if (!filePath) {
      return;
    }
    if (!parts_.empty() && Node[0] != u'\\' && !slashAt_) {
      slashAt_ = Start;
      slashNode_ = Node;
    }
    parts_.push_back(Node);
  }

  void End(std::vector<TextNote>* Warnings) {
    if (slashAt_) {
      std::u16string path;
      for (const Text part : parts_) {
        if (part[0] != u'\\' && (path.empty() || path.back() != u'\\')) {
          path += u'\\';
        }
        path += part;
      }
      Warnings->push_back({*slashAt_, Quoted(slashNode_) +
                                          " becomes a file path node of its own after \"/\"; one file path is "
                                          "written with \"\\\" between its parts: " +
                                          Ucs2ToUtf8(path)});
    }
    parts_.clear();
    slashAt_.reset();
  }

 private:
  std::vector<Text> parts_;
  std::optional<size_t> slashAt_;
  Text slashNode_;
};

// The text of one node: with "--node" a whole path, "Name(...)" followed by
// "/" or "," and more, is refused as such.
std::optional<TextNote> CheckOneNode(const std::u16string& Path, std::vector<TextNote>* Warnings) {
  const size_t open = Path.find(u'(');
  if (open != std::u16string::npos && FindNodeParams(Text(Path).substr(0, open)) != nullptr) {
    // The text is balanced, so the "(" has its ")".
    size_t close = open;
    for (size_t depth = 0;; close++) {
      depth += Path[close] == u'(' ? 1 : 0;
      if (Path[close] == u')' && --depth == 0) break;
    }
    if (close + 1 < Path.size() && (Path[close + 1] == u'/' || Path[close + 1] == u',')) {
      return TextNote{close + 1, std::string("one node was asked for (--node), and \"") +
                                     static_cast<char>(Path[close + 1]) +
                                     "\" starts another after it: leave out --node to read a whole path"};
    }
  }
  return CheckNodeSpan(Path, 0, Path.size(), Warnings);
}

}  // namespace

std::u16string NearestNodeName(std::u16string_view Name) {
  if (Name.size() > LongestNearName) {
    return {};
  }
  std::u16string_view best;
  size_t bestDistance = SIZE_MAX;
  for (const NodeParamRow& row : NodeParamTable()) {
    // Lengths further apart than two cannot be two edits apart.
    if (row.Name.size() + 2 < Name.size() || Name.size() + 2 < row.Name.size()) {
      continue;
    }
    const size_t distance = EditDistance(Name, row.Name);
    if (distance < bestDistance) {
      best = row.Name;
      bestDistance = distance;
    }
  }
  // Two edits at most, and fewer than half the name's letters.
  if (bestDistance > 2 || 2 * bestDistance >= Name.size()) {
    return {};
  }
  return std::u16string(best);
}

TextCheck CheckPathText(const std::u16string& Path, bool OneNode) {
  TextCheck check;
  if (Path.empty()) {
    check.Fault = TextNote{0, "no input"};
    return check;
  }
  check.Fault = CheckCharactersAndParentheses(Path);
  if (check.Fault) {
    return check;
  }
  if (OneNode) {
    check.Fault = CheckOneNode(Path, &check.Warnings);
    return check;
  }
  FilePathRun files;
  for (size_t start = 0; start <= Path.size() && !check.Fault;) {
    // The node ends at the next "/" or "," outside parentheses (the text is balanced).
    size_t end = start;
    bool parentheses = false;
    for (size_t depth = 0; end < Path.size(); end++) {
      const char16_t c = Path[end];
      if (c == u'(') {
        depth++;
        parentheses = true;
      } else if (c == u')') {
        depth--;
      } else if (depth == 0 && (c == u'/' || c == u',')) {
        break;
      }
    }
    check.Fault = CheckNodeSpan(Path, start, end, &check.Warnings);
    files.Add(Text(Path).substr(start, end - start), start, start > 0 && Path[start - 1] == u'/', parentheses,
              &check.Warnings);
    start = end + 1;
  }
  files.End(&check.Warnings);
  // A run's warning comes at its end, after those of the nodes in it.
  std::stable_sort(check.Warnings.begin(), check.Warnings.end(),
                   [](const TextNote& A, const TextNote& B) { return A.Position < B.Position; });
  return check;
}

}  // namespace devpath_tool
