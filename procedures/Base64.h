// Standard base64 (RFC 4648, with padding), as the signature and key files carry it. Strict: any
// other character, a missing pad or stray bits after the last byte make the text unreadable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text);
