/*
 * Builds the POSIX services the shortcut host takes. The lease acquirer looks up the lock path
 * from the process environment each time it is called. The watcher factory watches descriptor 0.
 * The process end exits at once.
 */
#include "Keyloft/KeyloftServices.h"

#include <cstdlib>

#include "Sablekit/platform/posix/PosixHostLease.h"
#include "Sablekit/platform/posix/PosixParentPipeWatcher.h"
#include "Sablekit/platform/posix/UserTemporaryDirectory.h"

namespace Sablekit {

KeyloftMain::LeaseAcquirer KeyloftServices::userLease() {
  return []() -> std::unique_ptr<HostLease> {
    const std::optional<std::filesystem::path> path = PosixHostLease::defaultPath(processEnvironment());
    if (!path) {
      return nullptr;
    }
    return PosixHostLease::acquire(*path);
  };
}

KeyloftMain::PipeWatcherFactory KeyloftServices::standardInputWatcher() {
  return [](std::function<void()> onClosed) -> std::unique_ptr<ParentPipeWatcher> {
    return std::make_unique<PosixParentPipeWatcher>(0, std::move(onClosed));
  };
}

std::function<void()> KeyloftServices::processEnd() {
  // std::_Exit runs no atexit handlers or static destructors, so a main thread blocked in a write
  // cannot delay the exit.
  return [] { std::_Exit(0); };
}

}  // namespace Sablekit
