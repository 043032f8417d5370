/*
 * Builds Failure records and renders them as a message line or as JSON. Each factory sets at most
 * one position, and both renderers print a position only when it is nonzero, so 0 means "not
 * given". For that reason character and byte positions are stored from 1, and an offset, for which
 * 0 is valid, has its own HasOffset flag.
 */
#include "tools/devpath/input/tool_failure.h"

namespace devpath_tool {

Failure Failure::Plain(std::string Source, std::string Message) {
  Failure f;
  f.Source = std::move(Source);
  f.Message = std::move(Message);
  return f;
}

Failure Failure::AtCharacter(std::string Source, size_t Index, std::string Message) {
  Failure f = Plain(std::move(Source), std::move(Message));
  // Stored from 1 so that index 0 still reads as a given position.
  f.Character = Index + 1;
  return f;
}

Failure Failure::AtByte(std::string Source, size_t Index, std::string Message) {
  Failure f = Plain(std::move(Source), std::move(Message));
  f.Byte = Index + 1;
  return f;
}

Failure Failure::AtOffset(std::string Source, size_t Offset, std::string Message) {
  Failure f = Plain(std::move(Source), std::move(Message));
  // The flag is needed because offset 0, the first byte of a path, is a real place.
  f.HasOffset = true;
  f.Offset = Offset;
  return f;
}

std::string DescribeFailure(const Failure& F) {
  std::string where = F.Source;
  const auto add = [&where](const std::string& Part) { where += (where.empty() ? "" : ", ") + Part; };
  if (F.Line != 0) add("line " + std::to_string(F.Line));
  if (F.Character != 0) add("character " + std::to_string(F.Character));
  if (F.Byte != 0) add("byte " + std::to_string(F.Byte));
  if (F.HasOffset) add("byte offset " + std::to_string(F.Offset));
  return where.empty() ? F.Message : where + ": " + F.Message;
}

nlohmann::ordered_json FailureJson(const Failure& F) {
  // ordered_json keeps insertion order, so "source" comes first and "message" last.
  nlohmann::ordered_json json = {{"source", F.Source}};
  if (F.Line != 0) json["line"] = F.Line;
  if (F.Character != 0) json["character"] = F.Character;
  if (F.Byte != 0) json["byte"] = F.Byte;
  if (F.HasOffset) json["offset"] = F.Offset;
  json["message"] = F.Message;
  return json;
}

}  // namespace devpath_tool
