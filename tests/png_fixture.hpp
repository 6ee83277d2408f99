// A real PNG of a given size (one grey colour), for the fake host to answer
// rasterising requests with: readers of the packages then see an image of
// exactly the size the engine asked for.
#pragma once

#include <zlib.h>

#include <string>

#include "io/zip.hpp"

namespace cv::test {

inline std::string solidPng(int w, int h) {
  auto be32 = [](std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s & 0xFF);
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type) + data;
    out += body;
    be32(out, crc32(body));
  };
  std::string raw;
  raw.reserve(static_cast<std::size_t>(h) * (1 + w));
  for (int y = 0; y < h; ++y) {
    raw += '\0';  // no filter
    raw.append(static_cast<std::size_t>(w), '\x80');
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  std::string ihdr;
  be32(ihdr, static_cast<std::uint32_t>(w));
  be32(ihdr, static_cast<std::uint32_t>(h));
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace cv::test
