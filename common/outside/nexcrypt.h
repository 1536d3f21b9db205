// nexcrypt.dll, the antivirus product's crypto library: key exchange with a
// peer and authenticated encryption of texts, all inside a context that the
// library keeps. The caller sees only opaque texts (public keys, payloads,
// verification texts).
//
// The library lies in the antivirus folder and is loaded at run time; every
// export is looked up by name with GetProcAddress at each use. All exports
// use the C calling convention.
//
// Lifetime: crypto_init makes a context (0 = failure); crypto_down ends it,
// after which its id fails every call (ids are never reused within a
// process). Texts returned by the library are NUL-terminated and released
// with crypto_release_string. Several threads may call in at once.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define NEXCRYPT_CALL __cdecl
#else
#define NEXCRYPT_CALL
#endif

namespace nexcrypt {

using Context = std::uint32_t;  // 0: none

// crypto_init() -> new context, 0 on failure
using CryptoInitFn = Context(NEXCRYPT_CALL*)();
// crypto_down(context): the context is gone afterwards
using CryptoDownFn = void(NEXCRYPT_CALL*)(Context context);
// crypto_get_my_pubkey(context, &key): this side's public key text
using CryptoGetMyPubkeyFn = bool(NEXCRYPT_CALL*)(Context context, char** publicKey);
// crypto_use_opponent_pubkey(context, key): true when the peer's key was accepted
using CryptoUseOpponentPubkeyFn = bool(NEXCRYPT_CALL*)(Context context, const char* peerPublicKey);
// crypto_encrypt_string(context, plain, &payload, &verification)
using CryptoEncryptStringFn = bool(NEXCRYPT_CALL*)(Context context, const char* plain, char** payload,
                                                   char** verification);
// crypto_decrypt_string(context, payload, &plain, verification)
using CryptoDecryptStringFn = bool(NEXCRYPT_CALL*)(Context context, const char* payload, char** plain,
                                                   const char* verification);
// crypto_release_string(text): releases a text returned by the library
using CryptoReleaseStringFn = void(NEXCRYPT_CALL*)(char* text);

inline constexpr wchar_t kLibraryName[] = L"nexcrypt.dll";

inline constexpr char kCryptoInit[] = "crypto_init";
inline constexpr char kCryptoDown[] = "crypto_down";
inline constexpr char kCryptoGetMyPubkey[] = "crypto_get_my_pubkey";
inline constexpr char kCryptoUseOpponentPubkey[] = "crypto_use_opponent_pubkey";
inline constexpr char kCryptoEncryptString[] = "crypto_encrypt_string";
inline constexpr char kCryptoDecryptString[] = "crypto_decrypt_string";
inline constexpr char kCryptoReleaseString[] = "crypto_release_string";

}  // namespace nexcrypt
