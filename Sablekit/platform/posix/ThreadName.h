// Names the calling thread for debuggers, `ps -L` and crash reports.
#pragma once

#include <cstddef>
#include <string_view>

namespace Sablekit {

// Linux keeps at most this many bytes of a thread's name.
inline constexpr std::size_t maximumThreadNameBytes = 15;

// Gives the calling thread `name`, cut to its first maximumThreadNameBytes
// bytes; callers with longer names pass a shortened form of their own. A
// refusal leaves the name as it was: naming is only ever a help.
void nameCurrentThread(std::string_view name);

}  // namespace Sablekit
