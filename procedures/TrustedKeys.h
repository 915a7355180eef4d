// The public keys an image signature may come from, each with where it came from, and the ids of
// revoked keys. A revoked id stays refused whichever list offers its key.
#pragma once

#include <string>
#include <vector>

#include "procedures/MinisignFormat.h"

struct TTrustedKey {
    TMinisignPublicKey Key;
    std::string Source;  // "built-in primary", "built-in backup" or "local FILE"
};

class TTrustedKeys {
public:
    void Add(const TMinisignPublicKey& key, const std::string& source);
    void Revoke(const TKeyId& id);

    bool IsRevoked(const TKeyId& id) const;
    // The trusted key with that id; nullptr when there is none or it is revoked.
    const TTrustedKey* Find(const TKeyId& id) const;

    const std::vector<TTrustedKey>& Keys() const { return FKeys; }
    const std::vector<TKeyId>& Revoked() const { return FRevoked; }

private:
    std::vector<TTrustedKey> FKeys;
    std::vector<TKeyId> FRevoked;
};

// Adds the release's own list: one entry a line, "primary KEY", "backup KEY" (KEY as minisign -G
// prints it) or "revoked KEYID"; '#' starts a comment. Returns false and the line at fault when
// the text is not such a list.
bool AddBuiltInKeys(const std::string& text, TTrustedKeys& keys, std::string& error);
