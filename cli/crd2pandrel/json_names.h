#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace pandrel::cli {

// A file name under `key` of a JSON report. JSON holds only Unicode, and a name need not be
// UTF-8: such a name stands under `key` with U+FFFD for each stray byte, for people, and its
// exact bytes follow under `key` + "_bytes", in base64 (RFC 4648, padded), for programs.
void SetJsonName(nlohmann::ordered_json& object, const std::string& key, const std::string& name);

// RFC 4648's base64 of `bytes`, with padding.
std::string Base64(std::string_view bytes);

}  // namespace pandrel::cli
