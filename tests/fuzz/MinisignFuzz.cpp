// Signature and key files come from outside (beside an image, from an administrator's folder):
// their parsers must take any text without a crash, a leak or undefined behaviour, and whatever
// they accept must read back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "procedures/Base64.h"
#include "procedures/MinisignFormat.h"
#include "procedures/TrustedKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto signature = ParseMinisignSignature(text, error)) {
        if (signature->Algorithm.size() != 2) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    if (const auto key = ParseMinisignPublicKeyFile(text)) {
        if (KeyIdFromText(KeyIdText(key->KeyId)) != key->KeyId) __builtin_trap();
    }
    (void)DecodeBase64(text);
    TTrustedKeys keys;
    (void)AddBuiltInKeys(text, keys, error);
    return 0;
}
