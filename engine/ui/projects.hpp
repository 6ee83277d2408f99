// The projects panel: the list of stored projects, opening, creating,
// renaming, duplicating and deleting them, and the title field.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/state.hpp"
#include "host/Event.hpp"

namespace cv {

ProjMeta projMeta(const Project& p);
void renderProjList();
// Makes the stored project the open one; `done` runs when it is open (not
// when it could not be read).
void openProject(const std::string& id, std::function<void()> done = {});
// Stores `data` (or a new empty project), named `name` when given, and opens it.
// When the store refuses the record and `failed` is given, only `failed` runs:
// nothing is listed or opened.
void createProject(const std::string& name, std::optional<Project> data,
                   std::function<void(const Project&)> done = {},
                   std::function<void()> failed = {});
void deleteProject(const std::string& id, std::function<void()> done = {});

// Events of the side panel's project list and of the title field.
bool projectsEvent(const Event& ev);

}  // namespace cv
