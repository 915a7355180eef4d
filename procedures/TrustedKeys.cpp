/*
 * Keeps accepted keys and revoked ids in two lists, and parses the release's key text into both.
 * Revocation is applied at lookup, so the order of Add and Revoke does not matter.
 */
#include "procedures/TrustedKeys.h"

#include <algorithm>
#include <sstream>

void TTrustedKeys::Add(const TMinisignPublicKey& key, const std::string& source) { FKeys.push_back({key, source}); }

void TTrustedKeys::Revoke(const TKeyId& id) { FRevoked.push_back(id); }

bool TTrustedKeys::IsRevoked(const TKeyId& id) const {
    return std::find(FRevoked.begin(), FRevoked.end(), id) != FRevoked.end();
}

const TTrustedKey* TTrustedKeys::Find(const TKeyId& id) const {
    if (IsRevoked(id)) return nullptr;
    // The first key added wins when ids repeat; the pointer refers into FKeys, so a later Add may
    // invalidate it.
    for (const TTrustedKey& key : FKeys)
        if (key.Key.KeyId == id) return &key;
    return nullptr;
}

bool AddBuiltInKeys(const std::string& text, TTrustedKeys& keys, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string role, value, more;
        if (!(words >> role)) continue;
        // Exactly two words must remain: "primary KEY extra" is refused.
        const bool complete = static_cast<bool>(words >> value) && !(words >> more);
        if (complete && (role == "primary" || role == "backup")) {
            if (const auto key = ParseMinisignPublicKey(value)) {
                keys.Add(*key, "built-in " + role);
                continue;
            }
        } else if (complete && role == "revoked") {
            if (const auto id = KeyIdFromText(value)) {
                keys.Revoke(*id);
                continue;
            }
        }
        // Unknown roles, wrong word counts and unparsable values all end here; entries from
        // earlier lines stay in keys.
        error = "line " + std::to_string(number) + ": not \"primary KEY\", \"backup KEY\" or \"revoked KEYID\"";
        return false;
    }
    return true;
}
