// An insertion-ordered set of texts: selection keys, visible ids, a focus.
// Lookups by string_view without making a string.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace cv {

// Keeps every key twice, in a vector for the order and in a hash set for quick lookup. insert and
// erase change both together, and the two must go on holding the same keys.
class IdSet {
 public:
  IdSet() = default;
  IdSet(std::initializer_list<std::string> keys) {
    for (const auto& k : keys) insert(k);
  }

  bool insert(std::string key) {
    if (!has_.insert(key).second) return false;  // one hash and one probe
    // The hash set took its own copy above, so the key can still be moved here.
    order_.push_back(std::move(key));
    return true;
  }
  bool erase(std::string_view key) {
    auto it = has_.find(key);
    if (it == has_.end()) return false;
    has_.erase(it);
    // Searches and closes up the vector, so erasing costs time in proportion to the size, unlike a
    // lookup.
    order_.erase(std::find(order_.begin(), order_.end(), key));
    return true;
  }
  std::size_t count(std::string_view key) const { return has_.count(key); }
  bool contains(std::string_view key) const { return has_.count(key) > 0; }
  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  void clear() {
    order_.clear();
    has_.clear();
  }
  void reserve(std::size_t n) {
    order_.reserve(n);
    has_.reserve(n);
  }
  auto begin() const { return order_.begin(); }
  auto end() const { return order_.end(); }
  // The set must not be empty.
  const std::string& front() const { return order_.front(); }
  // Order counts: the same keys inserted in another order compare unequal.
  bool operator==(const IdSet& o) const { return order_ == o.order_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::string> order_;
  std::unordered_set<std::string, Hash, std::equal_to<>> has_;
};

}  // namespace cv
