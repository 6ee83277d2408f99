/*
 * Checks the checksum and the archive writer against independent readings of the same bytes. crc32
 * is compared with known values and with a slow bit-by-bit version; zipStore's output is read
 * field by field at fixed offsets, then unpacked by a separate reader. The writer takes its
 * timestamp from the installed host, so the archive tests run in a fixture that installs a fake
 * one, and a test that cares about the time sets the clock before calling zipStore.
 */
#include "io/zip.hpp"

#include <gtest/gtest.h>

#include "host/FakeHost.hpp"
#include "package_check.hpp"

namespace cv {
namespace {

// Reads a little-endian number of up to four bytes, starting from the highest: 50 4B 03 04 gives
// 0x04034b50. The cast keeps bytes above 0x7F from being sign-extended over the rest. The caller
// must keep the range inside the string.
std::uint32_t le(const std::string& z, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(z[at + i]);
  return v;
}

// The host pointer is cleared after each test because the fake is a member and dies with the
// fixture.
struct ZipTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override { setHost(&fake); }
  void TearDown() override { setHost(nullptr); }
};

TEST(Crc32, StandardCheckValues) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("teste"), 0xE6B4490Fu);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32, EveryLengthAndByteAsTheBitwiseDefinition) {
  // Shifts one bit at a time, lowest first, with the register inverted at the start and the end;
  // for empty input the two inversions cancel to 0.
  const auto bitwise = [](std::string_view s) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  std::string bytes;
  // 131 is odd, so any 256 consecutive values of i give 256 different bytes, and 300 covers them
  // all.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 131 + 7);  // every byte value, high bits too
  // The offsets vary the start address. Lengths 0 to 8 are tried one by one, then in growing
  // steps.
  for (std::size_t from : {0, 1, 3, 7})
    for (std::size_t n = 0; from + n <= bytes.size(); n += 1 + n / 8)
      EXPECT_EQ(crc32(std::string_view(bytes).substr(from, n)), bitwise(std::string_view(bytes).substr(from, n)))
          << from << "+" << n;
}

TEST_F(ZipTest, OneEntryFieldByField) {
  fake.epoch = 1772732278000;  // 2026-03-05T17:37:58Z, 14:37:58 in Brasília
  const Blob b = zipStore({{"a.txt", "teste"}});
  const std::string& z = b.bytes;
  EXPECT_EQ(b.mime, kDocxMime);
  // Local header, name, data, central header, name and end record: 113 bytes. It is an assertion
  // because the reads below use fixed offsets into this layout.
  ASSERT_EQ(z.size(), 30u + 5 + 5 + 46 + 5 + 22);
  // The format packs seconds in twos (58 becomes 29) and counts years from 1980 (2026 becomes 46).
  const std::uint16_t time = (14 << 11) | (37 << 5) | (58 >> 1), date = (46 << 9) | (3 << 5) | 5;
  struct Field {
    std::size_t at;
    int bytes;
    std::uint32_t value;
  };
  // Method 0 means stored, so both sizes are 5. Flag 0x0800 marks the name as UTF-8. The end
  // record gives the directory's size, 46 + 5 = 51, and its start, 30 + 5 + 5 = 40.
  const Field fields[] = {
      // local header
      {0, 4, 0x04034b50}, {4, 2, 20}, {6, 2, 0x0800}, {8, 2, 0}, {10, 2, time}, {12, 2, date},
      {14, 4, crc32("teste")}, {18, 4, 5}, {22, 4, 5}, {26, 2, 5}, {28, 2, 0},
      // central directory header at 40
      {40, 4, 0x02014b50}, {44, 2, 20}, {46, 2, 20}, {48, 2, 0x0800}, {50, 2, 0}, {52, 2, time},
      {54, 2, date}, {56, 4, crc32("teste")}, {60, 4, 5}, {64, 4, 5}, {68, 2, 5}, {70, 2, 0}, {72, 2, 0},
      {74, 2, 0}, {76, 2, 0}, {78, 4, 0}, {82, 4, 0},
      // end of central directory at 91
      {91, 4, 0x06054b50}, {95, 2, 0}, {97, 2, 0}, {99, 2, 1}, {101, 2, 1}, {103, 4, 51}, {107, 4, 40},
      {111, 2, 0}};
  for (const Field& f : fields) EXPECT_EQ(le(z, f.at, f.bytes), f.value) << "offset " << f.at;
  EXPECT_EQ(z.substr(30, 10), "a.txtteste");
  EXPECT_EQ(z.substr(86, 5), "a.txt");
}

TEST_F(ZipTest, StandardReaderTakesEveryEntry) {
  const std::string name = "relatório/ação ü.txt";
  // 70000 bytes do not fit in 16 bits, so a size cut to two bytes would show.
  std::string bytes(70000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const Blob b = zipStore({{"a.txt", "teste"}, {name, bytes}, {"vazio", ""}});
  std::vector<std::string> problems;
  const auto entries = test::unzipAll(b.bytes, problems);
  // The message is evaluated only on failure, when the list has a first element.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at("a.txt"), "teste");
  EXPECT_EQ(entries.at(name), bytes);  // the name's UTF-8 bytes as written
  EXPECT_EQ(entries.at("vazio"), "");
}

TEST_F(ZipTest, ClockBefore1980GivesTheFormatsFirstDay) {
  fake.epoch = 0;  // 1969-12-31 21:00 in Brasília
  const std::string z = zipStore({{"a.txt", "x"}}).bytes;
  EXPECT_EQ(le(z, 10, 2), 0u);
  // Month and day count from 1, so 1980-01-01 is 0 << 9 | 1 << 5 | 1 = 33, not zero.
  EXPECT_EQ(le(z, 12, 2), (1u << 5) | 1);
}

}  // namespace
}  // namespace cv
