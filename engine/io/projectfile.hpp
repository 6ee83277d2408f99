// Project files: the whole project in one JSON file that backs it up and
// carries it to another computer, plain (the export envelope) or protected by
// a password (PBKDF2-SHA-256 and AES-256-GCM in the "corvela-cripto"
// wrapper). Opening one always makes a new project; none is overwritten.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/custody.hpp"
#include "host/Host.hpp"

namespace cv {

// Iterations written into new files. Readers take the file's own count;
// files without one were written with 250000.
inline constexpr int kIterWrite = 600000;
inline constexpr int kIterMissing = 250000;
// A count outside this range is damage, not a file of ours: refused at once
// instead of deriving for minutes.
inline constexpr double kIterMax = 10000000;
// The shortest password a file is protected with, in UTF-16 code units.
inline constexpr std::size_t kMinPassword = 8;
inline constexpr std::string_view kShortPassword = "A senha precisa ter pelo menos 8 caracteres.";
inline constexpr std::string_view kWrongPassword = "Senha incorreta ou arquivo corrompido.";

// Standard Base64 with padding, no line breaks; unb64 gives nothing for text
// that is not that.
std::string b64(std::string_view bytes);
std::optional<std::string> unb64(std::string_view text);

// How every plain project file this system writes begins.
inline constexpr std::string_view kPlainFileStart = "{\"format\":\"corvela\",";

// The export envelope of the open project as JSON text, with the current view.
std::string exportEnvelope();

// Protects a JSON text with a password: the wrapper's JSON text, or nothing
// when the platform failed. The key is forgotten after use.
void encryptObj(std::string json, std::string password,
                std::function<void(std::optional<std::string>)> done);
// The JSON text inside a wrapper's JSON text; nothing when the password is
// wrong or the wrapper damaged.
void decryptObj(std::string_view wrapperJson, std::string password,
                std::function<void(std::optional<std::string>)> done);

// Opens a picked project file as a new project; one that holds a mind-map
// tree instead is imported as a tree.
void importProjectFile(const PickedFile& file);
// The same from the text of a file as received, logged in the new project's
// custody log; without it (a project opened by a tool, not imported) nothing
// is logged.
void importProjectText(std::string text, const std::optional<Received>& file = std::nullopt);

// The export dialog for the open project.
void exportProjectDlg();

}  // namespace cv
