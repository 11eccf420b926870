#pragma once
// Texts of operating-system I/O failures.

#include <string>

namespace kelvora {

// "{description} (os error {n})" for an errno value.
std::string os_error_text(int errnum);

// A read that ended before the requested number of bytes.
inline constexpr const char* kUnexpectedEofText = "failed to fill whole buffer";

}  // namespace kelvora
