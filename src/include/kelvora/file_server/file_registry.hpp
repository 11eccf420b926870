#pragma once
// Tokens of the files the page may fetch from the file server, and their paths.

#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvora::file_server {

// Shared by the main thread (registrations) and every connection thread
// (lookups). Entries are only ever added.
class FileRegistry {
 public:
  // The token registered for `path` (compared byte for byte), scanning every
  // entry under the read lock.
  std::optional<std::string> token_of(std::string_view path) const;

  // Adds `token` for `path` under the write lock. Returns false, changing
  // nothing, when the token is already taken.
  bool add(std::string token, std::string path);

  // The path registered under `token`, copied out under the read lock.
  std::optional<std::string> path_of(const std::string& token) const;

  std::size_t size() const;

 private:
  mutable std::shared_mutex lock_;
  std::unordered_map<std::string, std::string> paths_by_token_;
};

}  // namespace kelvora::file_server
