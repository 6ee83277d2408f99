// The Web Crypto services the page uses, for the native builds (tests and
// tools): the same PBKDF2 and AES-GCM, so protected files cross between the
// page and native programs. Over OpenSSL's libcrypto (NativeCrypto.cpp), and
// over Windows' CNG for the Windows build of the tool (WinCrypto.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cv::crypto {

// PBKDF2 with HMAC-SHA-256: `length` bytes of key.
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length = 32);
// AES-256-GCM with an IV of any length and no additional data. Sealing gives
// the ciphertext followed by the 16-byte tag; opening takes that and gives
// nothing when the tag does not verify (or the input is too short for one).
std::string aesGcmSeal(std::string_view key, std::string_view iv, std::string_view plain);
std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view iv, std::string_view sealed);
// The 32-byte SHA-256 digest.
std::string sha256(std::string_view bytes);
// `n` bytes from the system's secure random source.
std::string randomBytes(std::size_t n);

}  // namespace cv::crypto
