// ZIP archives whose entries are stored, never compressed: the container of
// every Word package the system writes. No data descriptors, extra fields or
// ZIP64; names are UTF-8 (flag 0x0800); one modification time for all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/files.hpp"

namespace cv {

// One part: its path inside the archive and its bytes (text is UTF-8).
struct ZipEntry {
  std::string name;
  std::string data;
};

// The standard ZIP CRC-32 (reflected 0xEDB88320, initial and final complement).
std::uint32_t crc32(std::string_view bytes);
// MS-DOS time and date of an instant in local time; before 1980 (a wrong
// clock) the format's first day, 1980-01-01 00:00.
struct DosTime {
  std::uint16_t time = 0, date = 0;
};
DosTime dosTime(double epochMs);
// The archive of the entries, in list order, dated now; a Word document blob.
Blob zipStore(const std::vector<ZipEntry>& entries);

inline constexpr std::string_view kDocxMime =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

}  // namespace cv
