/*
 * Derives keys, seals and opens AES-256-GCM data, hashes and draws random bytes through OpenSSL,
 * keeping no state between calls. Sealing and opening share one path: gcm() prepares a context,
 * update() runs the data through it, and a final step makes or checks the tag. Sealed data is the
 * ciphertext followed by that tag. Failures throw, except that data which doesn't open gives
 * nullopt.
 */
#include "host/NativeCrypto.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace cv::crypto {

namespace {

constexpr int kTag = 16;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// A context keyed for AES-256-GCM with the given IV.
Ctx gcm(std::string_view key, std::string_view iv, bool encrypt) {
  // OpenSSL takes the key as a bare pointer and reads 32 bytes from it, so a shorter one would be
  // read past its end.
  if (key.size() != 32 || iv.empty()) throw std::invalid_argument("AES-GCM: chave ou IV inválido");
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const int enc = encrypt ? 1 : 0;
  // The order matters: the cipher is chosen first, then the IV length, and only then are key and
  // IV read, because GCM otherwise assumes a 12-byte IV.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(iv), enc) != 1)
    throw std::runtime_error("AES-GCM: falha do OpenSSL");
  return ctx;
}

// Runs the cipher over `in` in pieces OpenSSL's int lengths can hold.
bool update(EVP_CIPHER_CTX* ctx, std::string_view in, std::string& out) {
  // 2^30 fits an int; 2.5 GiB of input goes through as pieces of 1, 1 and 0.5 GiB.
  constexpr std::size_t kPiece = 1 << 30;
  // Output is added after what `out` already holds, then cut to the bytes really written.
  std::size_t done = out.size();
  out.resize(done + in.size());
  for (std::size_t at = 0; at < in.size(); at += kPiece) {
    const int n = static_cast<int>(std::min(kPiece, in.size() - at));
    int wrote = 0;
    if (EVP_CipherUpdate(ctx, bytes(out) + done, &wrote, bytes(in) + at, n) != 1) return false;
    done += static_cast<std::size_t>(wrote);
  }
  out.resize(done);
  return true;
}

}  // namespace

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length) {
  std::string key(length, '\0');
  if (iterations < 1 ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytes(salt),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(length), bytes(key)) != 1)
    throw std::runtime_error("PBKDF2: falha do OpenSSL");
  return key;
}

std::string aesGcmSeal(std::string_view key, std::string_view iv, std::string_view plain) {
  Ctx ctx = gcm(key, iv, true);
  std::string out;
  // Room for the tag as well, so adding it needs no second allocation: 5 bytes of text seal to 21.
  out.reserve(plain.size() + kTag);
  unsigned char tail[32];
  int last = 0;
  // GCM has no padding, so the final call adds no output, but the tag can't be read until it has
  // run.
  if (!update(ctx.get(), plain, out) || EVP_CipherFinal_ex(ctx.get(), tail, &last) != 1)
    throw std::runtime_error("AES-GCM: falha do OpenSSL");
  const std::size_t end = out.size();
  out.resize(end + kTag);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, bytes(out) + end) != 1)
    throw std::runtime_error("AES-GCM: falha do OpenSSL");
  return out;
}

std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view iv, std::string_view sealed) {
  // Too short to hold a tag. Exactly 16 bytes is valid: an empty text and its tag.
  if (sealed.size() < kTag) return std::nullopt;
  Ctx ctx = gcm(key, iv, false);
  std::string tag(sealed.substr(sealed.size() - kTag));
  std::string out;
  unsigned char tail[32];
  int last = 0;
  // The tag must be set before the final call, which compares it. Until that succeeds the text in
  // `out` is unverified, so a failure returns none of it.
  if (!update(ctx.get(), sealed.substr(0, sealed.size() - kTag), out) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, bytes(tag)) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), tail, &last) != 1)
    return std::nullopt;
  return out;
}

std::string sha256(std::string_view in) {
  std::string out(32, '\0');
  unsigned int n = 0;
  if (EVP_Digest(in.data(), in.size(), bytes(out), &n, EVP_sha256(), nullptr) != 1 || n != 32)
    throw std::runtime_error("SHA-256: falha do OpenSSL");
  return out;
}

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  // Throws rather than hand back the zero-filled buffer as if it were random.
  if (RAND_bytes(bytes(out), static_cast<int>(n)) != 1) throw std::runtime_error("gerador aleatório do sistema indisponível");
  return out;
}

}  // namespace cv::crypto
