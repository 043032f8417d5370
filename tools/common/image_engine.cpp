/*
 * Describes the engine that produced a simulator report as JSON: either the host, or a firmware
 * image with its file name, the SHA-256 of its bytes, the instruction budget and, if it hung, the
 * message and place. PrintEngine turns that object into the report's first lines, telling the
 * image form from the host form by whether a "sha256" key is present.
 */
#include "tools/common/image_engine.h"

#include <openssl/evp.h>

#include <filesystem>
#include <stdexcept>

namespace tool_common {

using json = nlohmann::ordered_json;

namespace {

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  // Each byte becomes two lowercase digits, high half first: 0x3f gives "3f", so a 32-byte digest
  // gives 64 characters.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

}  // namespace

json HostEngineJson() { return {{"name", "host"}}; }

json ImageEngineJson(const std::string& imagePath, uint64_t budget, const std::optional<sim::image::ImageHang>& hang) {
  json engine = {{"name", std::filesystem::path(imagePath).filename().string()},
                 {"sha256", Sha256Hex(sim::image::ReadImageFile(imagePath))},
                 {"budget", budget},
                 {"hang", nullptr}};
  if (hang) engine["hang"] = {{"message", hang->what()}, {"where", hang->where()}};
  return engine;
}

void PrintEngine(const json& engine, std::ostream& out) {
  const std::string name = engine["name"].get<std::string>();
  if (!engine.contains("sha256")) {
    out << "engine: " << name << "\n";
    return;
  }
  out << "engine: " << name << " (SHA-256 " << engine["sha256"].get<std::string>() << "), budget "
      << engine["budget"].get<uint64_t>() << " instructions per call\n";
  if (!engine["hang"].is_null()) {
    out << "  HANG: " << engine["hang"]["message"].get<std::string>()
        << "; the report shows the run up to there, and what it never reached as not reached\n";
  }
}

}  // namespace tool_common
