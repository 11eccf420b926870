/*
 * Maps tokens to file paths behind a shared mutex. Lookups take a shared lock and may run
 * together; add takes an exclusive one.
 */
#include "kelvora/file_server/file_registry.hpp"

#include <mutex>

namespace kelvora::file_server {

std::optional<std::string> FileRegistry::token_of(std::string_view path) const {
  std::shared_lock guard(lock_);
  // The lookup by path walks every entry, so its cost grows with the number of registrations.
  for (const auto& [token, registered] : paths_by_token_) {
    if (registered == path) return token;
  }
  return std::nullopt;
}

bool FileRegistry::add(std::string token, std::string path) {
  std::unique_lock guard(lock_);
  // try_emplace leaves an existing token's path untouched and returns false, which
  // get_file_serve_url uses to draw another token.
  return paths_by_token_.try_emplace(std::move(token), std::move(path)).second;
}

std::optional<std::string> FileRegistry::path_of(const std::string& token) const {
  std::shared_lock guard(lock_);
  auto it = paths_by_token_.find(token);
  if (it == paths_by_token_.end()) return std::nullopt;
  return it->second;
}

std::size_t FileRegistry::size() const {
  std::shared_lock guard(lock_);
  return paths_by_token_.size();
}

}  // namespace kelvora::file_server
