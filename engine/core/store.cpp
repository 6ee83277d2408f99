/*
 * Sends each project operation to the host's database or to `S.memStore`, as the flag `S.db` says.
 * `open` sets that flag from the host's reply, so it has to complete before the other calls can
 * choose the right store. Both stores hold projects as JSON text. From memory, `done` runs before
 * the call returns; otherwise it runs with the host's reply.
 */
#include "core/store.hpp"

#include "core/json.hpp"
#include "core/state.hpp"
#include "host/Host.hpp"

namespace cv::DB {

namespace {
std::optional<std::string> errorOf(const Reply& r) {
  if (r.ok) return std::nullopt;
  // An empty optional means success to `done`, so a failure without a message still needs a text.
  return r.error.empty() ? std::string("erro desconhecido") : r.error;
}
}  // namespace

void open(std::function<void(bool)> done) {
  host().dbOpen([done = std::move(done)](const Reply& r) {
    S.db = r.ok;
    done(r.ok);
  });
}

void all(std::function<void(std::vector<Project>, const std::optional<std::string>&)> done) {
  std::vector<Project> out;
  if (!S.db) {
    for (const std::string& json : S.memStore)
      if (auto p = loadProject(json)) out.push_back(std::move(*p));
    return done(std::move(out), std::nullopt);
  }
  host().dbAll([done = std::move(done)](const Reply& r) {
    std::vector<Project> out;
    if (!r.ok) return done(std::move(out), errorOf(r));
    // A reply that is no JSON array gives an empty list without an error.
    const auto list = parseJson(r.data);
    if (list && list->is_array()) {
      for (const auto& rec : list->get_array())
        if (auto p = loadProject(stringify(rec))) out.push_back(std::move(*p));
    }
    done(std::move(out), std::nullopt);
  });
}

void get(const std::string& id,
         std::function<void(std::optional<Project>, const std::optional<std::string>&)> done) {
  if (!S.db) {
    const std::string* json = S.memStore.find(id);
    return done(json ? loadProject(*json) : std::nullopt, std::nullopt);
  }
  host().dbGet(id, [done = std::move(done)](const Reply& r) {
    if (!r.ok) return done(std::nullopt, errorOf(r));
    // A "null" reply is an absent record, not a failure.
    done(r.data == "null" ? std::nullopt : loadProject(r.data), std::nullopt);
  });
}

void put(const Project& p, Done done) {
  std::string json = saveProject(p);
  if (!S.db) {
    S.memStore.insert(p.id, std::move(json));
    return done(std::nullopt);
  }
  host().dbPut(json, [done = std::move(done)](const Reply& r) { done(errorOf(r)); });
}

void del(const std::string& id, Done done) {
  if (!S.db) {
    S.memStore.erase(id);
    return done(std::nullopt);
  }
  host().dbDelete(id, [done = std::move(done)](const Reply& r) { done(errorOf(r)); });
}

}  // namespace cv::DB
