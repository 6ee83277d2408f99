// Delayed saving of the open project: a burst of edits is written once,
// 450 ms after the last request, with the outcome in the top bar's status.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/model.hpp"

namespace cv {

inline constexpr double kSaveDelayMs = 450;

// Status texts and their colours (theme custom properties).
inline constexpr std::string_view kSaving = "Salvando…";
inline constexpr std::string_view kSaved = "Salvo neste computador";
inline constexpr std::string_view kNoStorage = "Sem armazenamento: exporte o projeto";
inline constexpr std::string_view kSaveFailed = "Falha ao salvar: exporte o projeto";

void setStatus(std::string_view text, std::string_view colour = "var(--ok)");
// The record to write for the open project: the project itself, or a copy
// with the positions a money layout moved temporarily put back.
std::shared_ptr<const Project> persistable();
// Requests a save of the open project.
void save();
// Runs a pending save now; `done` runs when it is written (at once if none).
void flushSave(std::function<void()> done = {});
// The page is about to close: start the pending save, then write the open
// project with its current view without waiting.
void onUnload();

}  // namespace cv
