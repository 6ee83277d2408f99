#include "io/zip.hpp"

#include <array>

#include "core/values.hpp"
#include "host/Host.hpp"

namespace cv {

namespace {

// Table k gives the CRC of a byte followed by k zero bytes, so that the loop
// folds eight bytes at a time (slicing by eight); a Word report carries tens
// of megabytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrc = [] {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}();

void u16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void u32(std::string& out, std::uint32_t v) {
  u16(out, v & 0xFFFF);
  u16(out, v >> 16);
}

// The fields local and central headers share, from "version needed" to the
// name length.
void common(std::string& out, DosTime t, std::uint32_t crc, std::size_t size, std::size_t nameLen) {
  u16(out, 20);      // version needed to extract
  u16(out, 0x0800);  // names are UTF-8
  u16(out, 0);       // stored
  u16(out, t.time);
  u16(out, t.date);
  u32(out, crc);
  u32(out, static_cast<std::uint32_t>(size));
  u32(out, static_cast<std::uint32_t>(size));
  u16(out, static_cast<std::uint32_t>(nameLen));
  u16(out, 0);  // extra field length
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  const auto word = [](const unsigned char* q) {
    return static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 |
           static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
  };
  std::uint32_t c = 0xFFFFFFFFu;
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint32_t lo = c ^ word(p), hi = word(p + 4);
    c = kCrc[7][lo & 0xFF] ^ kCrc[6][lo >> 8 & 0xFF] ^ kCrc[5][lo >> 16 & 0xFF] ^ kCrc[4][lo >> 24] ^
        kCrc[3][hi & 0xFF] ^ kCrc[2][hi >> 8 & 0xFF] ^ kCrc[1][hi >> 16 & 0xFF] ^ kCrc[0][hi >> 24];
  }
  for (; n > 0; --n) c = kCrc[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

DosTime dosTime(double epochMs) {
  const CivilTime t = localTime(epochMs);
  if (t.year < 1980) return {0, (1 << 5) | 1};
  return {static_cast<std::uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second >> 1)),
          static_cast<std::uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day)};
}

Blob zipStore(const std::vector<ZipEntry>& entries) {
  const DosTime t = dosTime(host().epochMs());
  std::size_t total = 22;
  for (const auto& e : entries) total += 30 + 46 + 2 * e.name.size() + e.data.size();
  Blob out{{}, std::string(kDocxMime)};
  std::string& z = out.bytes;
  z.reserve(total);
  std::string central;
  central.reserve(entries.size() * 64);
  for (const auto& e : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(z.size());
    const std::uint32_t crc = crc32(e.data);
    u32(z, 0x04034b50);
    common(z, t, crc, e.data.size(), e.name.size());
    z += e.name;
    z += e.data;

    u32(central, 0x02014b50);
    u16(central, 20);  // version made by
    common(central, t, crc, e.data.size(), e.name.size());
    u16(central, 0);  // comment length
    u16(central, 0);  // disk number start
    u16(central, 0);  // internal attributes
    u32(central, 0);  // external attributes
    u32(central, offset);
    central += e.name;
  }
  const std::uint32_t dirAt = static_cast<std::uint32_t>(z.size());
  z += central;
  u32(z, 0x06054b50);
  u16(z, 0);
  u16(z, 0);
  u16(z, static_cast<std::uint32_t>(entries.size()));
  u16(z, static_cast<std::uint32_t>(entries.size()));
  u32(z, static_cast<std::uint32_t>(central.size()));
  u32(z, dirAt);
  u16(z, 0);
  return out;
}

}  // namespace cv
