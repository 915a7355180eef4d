/*
 * Hashes a byte range with BLAKE2b-512 and checks Ed25519 signatures, both through libgcrypt. Each
 * of the two functions first runs the shared one-time set-up, so callers need no start-up call of
 * their own.
 */
#include "procedures/SignatureCrypto.h"

#include <gcrypt.h>

#include <mutex>

namespace {

// libgcrypt must be initialised once before the first call, from one thread.
void InitialiseOnce() {
    static std::once_flag once;
    // Concurrent first callers wait here until the set-up is finished; the version check must come
    // first.
    std::call_once(once, [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Frees the S-expression on each early return too; releasing null does nothing.
struct TSexp {
    gcry_sexp_t Value = nullptr;
    ~TSexp() { gcry_sexp_release(Value); }
};

}  // namespace

TBlake2b512 Blake2b512(const uint8_t* data, size_t size) {
    InitialiseOnce();
    TBlake2b512 digest{};
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), data, size);
    return digest;
}

bool VerifyEd25519(const TEd25519PublicKey& key, const uint8_t* message, size_t size,
                   const TEd25519Signature& signature) {
    InitialiseOnce();
    // An empty message still needs a valid pointer for %b.
    static const uint8_t nothing = 0;
    TSexp publicKey, data, value;
    if (gcry_sexp_build(&publicKey.Value, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        static_cast<int>(key.size()), key.data()) != 0)
        return false;
    if (gcry_sexp_build(&data.Value, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(size), size > 0 ? message : &nothing) != 0)
        return false;
    // The 64 signature bytes split in half: R is bytes 0 to 31, S is bytes 32 to 63.
    if (gcry_sexp_build(&value.Value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                        signature.data() + 32) != 0)
        return false;
    return gcry_pk_verify(value.Value, data.Value, publicKey.Value) == 0;
}
