/*
 * Checks the native key derivation and AES-GCM functions against known answers, then checks that
 * sealed data opens again only if no byte has changed. Inputs and outputs are raw bytes in
 * std::string, and hex() and unhex() convert them to and from the vectors' text form.
 */
#include <gtest/gtest.h>

#include "host/NativeCrypto.hpp"

namespace cv {
namespace {

std::string hex(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // unsigned char keeps bytes from 0x80 up positive; as a signed char they could shift to a
  // negative index into d.
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}
std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

// Published vectors: PBKDF2-HMAC-SHA-256 from RFC 7914 §11, AES-256-GCM from
// the GCM specification's test cases 13 to 15.
TEST(NativeCrypto, PublishedVectors) {
  EXPECT_EQ(hex(crypto::pbkdf2Sha256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(hex(crypto::pbkdf2Sha256("Password", "NaCl", 80000, 64)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");

  struct Case {
    // key, iv and plain are raw bytes; sealed is hex of the ciphertext with the 16-byte tag after
    // it, so an empty plain still gives 32 digits.
    std::string key, iv, plain, sealed;
  };
  const Case cases[] = {
      {std::string(32, '\0'), std::string(12, '\0'), "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {std::string(32, '\0'), std::string(12, '\0'), std::string(16, '\0'),
       "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
      {unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"),
       unhex("cafebabefacedbaddecaf888"),
       unhex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
             "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255"),
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
       "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(crypto::aesGcmSeal(c.key, c.iv, c.plain)), c.sealed);
    EXPECT_EQ(crypto::aesGcmOpen(c.key, c.iv, unhex(c.sealed)), c.plain);
  }
}

TEST(NativeCrypto, TamperingAndIvLengths) {
  const std::string key(32, 'k');
  // GCM uses a 12-byte IV directly and hashes other lengths into its starting counter block, so
  // both ways are covered.
  for (std::size_t ivLen : {1u, 12u, 16u, 60u}) {
    const std::string iv(ivLen, 'i');
    const std::string sealed = crypto::aesGcmSeal(key, iv, "conteúdo");
    EXPECT_EQ(crypto::aesGcmOpen(key, iv, sealed), "conteúdo") << ivLen;
    for (std::size_t at = 0; at < sealed.size(); ++at) {
      std::string bad = sealed;
      bad[at] ^= 1;
      EXPECT_FALSE(crypto::aesGcmOpen(key, iv, bad)) << ivLen << " byte " << at;
    }
  }
  // Five bytes and none are both too short to hold a tag, and must be refused rather than split.
  EXPECT_FALSE(crypto::aesGcmOpen(key, "iv", "short"));
  EXPECT_FALSE(crypto::aesGcmOpen(key, "iv", ""));
}

}  // namespace
}  // namespace cv
