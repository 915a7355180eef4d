// kavrin-sigcheck: a release built with images of its own checks their minisign signatures before
// the build embeds them, so a release cannot carry an image that no trusted key signed.
//
//   kavrin-sigcheck KEYS KIND IMAGE
//
// KEYS is the release's key list (resources/keys/trusted-keys.txt), KIND "firmware" or
// "settings-reset"; the signature is IMAGE.minisig. Silent when it holds; otherwise says why and
// exits 1.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "procedures/SignedImageFile.h"
#include "procedures/TrustedKeys.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kavrin-sigcheck KEYS KIND IMAGE\n");
        return 2;
    }
    std::ifstream keysFile(argv[1], std::ios::binary);
    std::ostringstream keysText;
    keysText << keysFile.rdbuf();
    TTrustedKeys keys;
    std::string error;
    if (!keysFile || !AddBuiltInKeys(keysText.str(), keys, error)) {
        std::fprintf(stderr, "kavrin-sigcheck: %s: not a key list: %s\n", argv[1], error.c_str());
        return 1;
    }
    TSignedImageFile image;
    if (!image.Load({argv[3], "", false, std::string(argv[2])}, keys, error)) {
        std::fprintf(stderr,
                     "kavrin-sigcheck: %s\nA release built with its own images embeds only images signed by a "
                     "trusted key: sign it with minisign (docs/signing.md).\n",
                     error.c_str());
        return 1;
    }
    return 0;
}
