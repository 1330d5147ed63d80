/*
 * Puts names that may not be UTF-8 into JSON without loss: SetJsonName stores the name and, if it
 * is not UTF-8, its exact bytes in Base64 under a second key.
 */
#include "crd2pandrel/json_names.h"

#include <cstdint>

#include "crd2pandrel/display.h"

namespace pandrel::cli {

// Each 3 bytes become 4 characters of 6 bits, with "=" for missing bytes: "M" (0x4D) gives indexes
// 19 and 16, hence "TQ==".
std::string Base64(std::string_view bytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1)
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    encoded += kAlphabet[(group >> 18) & 63];
    encoded += kAlphabet[(group >> 12) & 63];
    encoded += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    encoded += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return encoded;
}

void SetJsonName(nlohmann::ordered_json& object, const std::string& key, const std::string& name) {
  // The report's dump replaces each stray byte.
  object[key] = name;
  if (!IsUtf8(name)) object[key + "_bytes"] = Base64(name);
}

}  // namespace pandrel::cli
