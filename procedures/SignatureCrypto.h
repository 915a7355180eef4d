// The two cryptographic operations an image signature needs, done by libgcrypt: the BLAKE2b-512
// digest of the image and the Ed25519 check of a signature. Nothing here is secret, so the
// library's secure memory stays off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using TBlake2b512 = std::array<uint8_t, 64>;
using TEd25519PublicKey = std::array<uint8_t, 32>;
using TEd25519Signature = std::array<uint8_t, 64>;

TBlake2b512 Blake2b512(const uint8_t* data, size_t size);

// True when the signature is a valid Ed25519 signature of the message under the key.
bool VerifyEd25519(const TEd25519PublicKey& key, const uint8_t* message, size_t size,
                   const TEd25519Signature& signature);
