/*
 * Cuts `name` to the Linux limit, then hands it to pthread_setname_np for the calling thread,
 * ignoring any refusal.
 */
#include "Sablekit/platform/posix/ThreadName.h"

#include <string>

#include <pthread.h>

namespace Sablekit {

void nameCurrentThread(std::string_view name) {
  const std::string kept(name.substr(0, maximumThreadNameBytes));
  (void)::pthread_setname_np(::pthread_self(), kept.c_str());
}

}  // namespace Sablekit
