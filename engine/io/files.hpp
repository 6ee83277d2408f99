// The small file facilities every import and export rests on: downloads,
// file names, the picker and the decoding of picked files into text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "core/custody.hpp"
#include "host/Host.hpp"

namespace cv {

// Bytes on their way out, with their MIME type.
struct Blob {
  std::string bytes;
  std::string mime;
};

// Offers the bytes as a download under `name`.
void download(const Blob& blob, std::string_view name);
// A file-name fragment: upper case without accents, other characters as "_",
// at most 60 characters, "mapa" when nothing is left.
std::string slug(std::string_view s);
// Local date and time as "YYYYMMDD_HHMM".
std::string stamp();

// Opens the picker; `done` gets the first chosen file, or nothing when the
// pick is cancelled or fails.
void pickFile(std::string_view accept, std::function<void(std::optional<PickedFile>)> done);
// Opens the picker for several files; `done` gets those chosen, in order
// (none when the pick is cancelled or fails).
void pickFiles(std::string_view accept, std::function<void(std::vector<PickedFile>)> done);
// Reads picked files one after the other; `done` gets each one's bytes, or
// nothing where the browser could not read it or `skip` leaves it unread.
void readFiles(std::vector<PickedFile> files, std::function<bool(const PickedFile&)> skip,
               std::function<void(std::vector<std::optional<std::string>>)> done);

// How a file's bytes become text. Tables come from many programs and are
// often windows-1252: any byte that is not UTF-8 makes the whole file
// windows-1252. Project files are written by us in UTF-8 and may hold U+FFFD
// themselves, so only bytes that are not UTF-8 at all make them windows-1252.
// A UTF-8 byte-order mark always means UTF-8, a UTF-16 one UTF-16.
enum class TextRule { table, project };
std::string decodeText(std::string bytes, TextRule rule);

// What the custody log records of received bytes: name, size and SHA-256
// (empty when the platform can't hash). `done` runs later, from the answer.
void receive(std::string name, std::string_view bytes, std::function<void(Received)> done);
// The same for several files, in order, files not read left out; `done`
// gets the bytes back as well.
void receiveAll(std::vector<std::string> names, std::vector<std::optional<std::string>> bytes,
                std::function<void(std::vector<Received>, std::vector<std::optional<std::string>>)> done);

// Reads a picked file as text; nothing when the browser could not read it.
void readText(const PickedFile& file, std::function<void(std::optional<std::string>)> done,
              TextRule rule = TextRule::table);
// Reads a picked file as text with what the custody log records of it.
void readReceived(const PickedFile& file, std::function<void(std::optional<std::string>, Received)> done,
                  TextRule rule = TextRule::table);

}  // namespace cv
