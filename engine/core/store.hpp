// The project store: the browser's database "corvela" (object store
// "projects", keyed by id) through the host, or, when the browser refuses it,
// the memory store `S.memStore` for the life of the page. Reads hand out
// copies: callers never share a record with the store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace cv::DB {

using Done = std::function<void(const std::optional<std::string>& error)>;

// Completes with true when the database is open (S.db), false otherwise.
void open(std::function<void(bool)> done);
void all(std::function<void(std::vector<Project>, const std::optional<std::string>& error)> done);
void get(const std::string& id,
         std::function<void(std::optional<Project>, const std::optional<std::string>& error)> done);
void put(const Project& p, Done done);
void del(const std::string& id, Done done);

}  // namespace cv::DB
