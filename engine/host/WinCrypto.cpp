// The crypto services over Windows' own CNG (bcrypt.dll), for the Windows
// build of the command-line tool: the same PBKDF2 and AES-GCM as the page and
// the OpenSSL build, so protected files cross between them.
#include <windows.h>
#include <bcrypt.h>

#include <limits>
#include <stdexcept>

#include "host/NativeCrypto.hpp"

namespace cv::crypto {

namespace {

// Shared by sealing, which reserves this many bytes after the ciphertext, and opening, which cuts
// the same number off the end.
constexpr ULONG kTag = 16;
// CNG's GCM takes the 96-bit nonce only, which is what every protected file
// written by the page or the tool carries.
constexpr std::size_t kNonce = 12;

bool ok(NTSTATUS s) { return s >= 0; }

// CNG declares input pointers non-const too, hence the cast. The helper also serves for output,
// and there the view must lie over a std::string this code owns and may write.
PUCHAR bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }
ULONG size(std::string_view s) {
  // CNG lengths are 32-bit, so a longer input has to stop here: the cast alone would keep the low
  // 32 bits and process only part of the data.
  if (s.size() > std::numeric_limits<ULONG>::max()) throw std::length_error("dados grandes demais (mais de 4 GB)");
  return static_cast<ULONG>(s.size());
}

// An algorithm provider, closed on the way out.
struct Alg {
  BCRYPT_ALG_HANDLE h = nullptr;
  Alg(LPCWSTR id, ULONG flags) {
    if (!ok(BCryptOpenAlgorithmProvider(&h, id, nullptr, flags))) throw std::runtime_error("CNG: algoritmo indisponível");
  }
  ~Alg() { BCryptCloseAlgorithmProvider(h, 0); }
  Alg(const Alg&) = delete;
  Alg& operator=(const Alg&) = delete;
};

// An AES-256 key in GCM mode, destroyed on the way out.
struct GcmKey {
  // Declared outside the handle's own cleanup on purpose of order: the destructor body destroys
  // the key first, and the provider closes afterwards as a member.
  Alg alg{BCRYPT_AES_ALGORITHM, 0};
  BCRYPT_KEY_HANDLE h = nullptr;
  GcmKey(std::string_view key, std::string_view iv) {
    if (key.size() != 32 || iv.empty()) throw std::invalid_argument("AES-GCM: chave ou IV inválido");
    if (iv.size() != kNonce) throw std::invalid_argument("AES-GCM: IV de tamanho não suportado no Windows");
    const wchar_t* mode = BCRYPT_CHAIN_MODE_GCM;
    // The mode is set on the provider before the key is generated, because the key takes its
    // chaining mode from there. The length is in bytes and includes the final null.
    if (!ok(BCryptSetProperty(alg.h, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                              static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t)), 0)) ||
        !ok(BCryptGenerateSymmetricKey(alg.h, &h, nullptr, 0, bytes(key), size(key), 0)))
      throw std::runtime_error("AES-GCM: falha do CNG");
  }
  ~GcmKey() { BCryptDestroyKey(h); }
  GcmKey(const GcmKey&) = delete;
  GcmKey& operator=(const GcmKey&) = delete;
};

// The structure holds pointers, not copies, so the iv and tag buffers must stay alive and unmoved
// until the CNG call returns. Encryption writes the tag through pbTag, decryption reads it.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO authInfo(std::string_view iv, std::string_view tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = bytes(iv);
  info.cbNonce = size(iv);
  info.pbTag = bytes(tag);
  info.cbTag = size(tag);
  return info;
}

}  // namespace

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations, std::size_t length) {
  // Checked before the cast to unsigned below, where -1 would turn into an enormous iteration
  // count.
  if (iterations < 1) throw std::runtime_error("PBKDF2: número de iterações inválido");
  Alg hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  std::string key(length, '\0');
  if (!ok(BCryptDeriveKeyPBKDF2(hmac.h, bytes(password), size(password), bytes(salt), size(salt),
                                static_cast<ULONGLONG>(iterations), bytes(key), size(key), 0)))
    throw std::runtime_error("PBKDF2: falha do CNG");
  return key;
}

std::string aesGcmSeal(std::string_view key, std::string_view iv, std::string_view plain) {
  GcmKey k(key, iv);
  std::string out(plain.size() + kTag, '\0');
  // The tag view points into `out` itself, so CNG writes it straight behind the ciphertext. For
  // 100 plain bytes `out` has 116: ciphertext in 0 to 99, tag in 100 to 115. `out` must not be
  // resized while the view is in use.
  std::string_view tag = std::string_view(out).substr(plain.size());
  auto info = authInfo(iv, tag);
  ULONG wrote = 0;
  if (!ok(BCryptEncrypt(k.h, bytes(plain), size(plain), &info, nullptr, 0, bytes(out), size(plain), &wrote, 0)) ||
      wrote != plain.size())
    throw std::runtime_error("AES-GCM: falha do CNG");
  return out;
}

std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view iv, std::string_view sealed) {
  if (sealed.size() < kTag) return std::nullopt;
  GcmKey k(key, iv);
  // A sealed text of 48 bytes splits into 32 of ciphertext and 16 of tag; one of exactly 16 is an
  // empty plaintext with its tag.
  const std::string_view body = sealed.substr(0, sealed.size() - kTag);
  std::string tag(sealed.substr(body.size()));
  auto info = authInfo(iv, tag);
  std::string out(body.size(), '\0');
  ULONG wrote = 0;
  if (!ok(BCryptDecrypt(k.h, bytes(body), size(body), &info, nullptr, 0, bytes(out), size(out), &wrote, 0)))
    return std::nullopt;  // the tag did not verify
  out.resize(wrote);
  return out;
}

std::string sha256(std::string_view in) {
  std::string out(32, '\0');
  Alg sha(BCRYPT_SHA256_ALGORITHM, 0);
  if (!ok(BCryptHash(sha.h, nullptr, 0, bytes(in), size(in), bytes(out), size(out))))
    throw std::runtime_error("SHA-256: falha do CNG");
  return out;
}

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  // The null provider handle is valid only together with the system-preferred flag.
  if (!ok(BCryptGenRandom(nullptr, bytes(out), size(out), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::runtime_error("sem fonte de números aleatórios");
  return out;
}

}  // namespace cv::crypto
