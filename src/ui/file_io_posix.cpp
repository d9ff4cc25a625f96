/*
 * Carries out the platform half of the safe write on POSIX: creating and filling a new file,
 * forcing its data to disk, and renaming over a target, each failure reported as strerror text in
 * a FileResult.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ui/file_io.h"

namespace roamsync {

namespace {
FileResult Failure(int error) { return {false, std::strerror(error)}; }
}  // namespace

FileResult WriteNewFile(const std::string& path, std::string_view bytes) {
  // O_EXCL makes an existing path fail with EEXIST instead of being truncated.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Failure(errno);
  auto fail = [&](int error) {
    close(fd);
    unlink(path.c_str());
    return Failure(error);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    // Interrupted writes are retried, and a write that stores zero bytes is reported as a full
    // disk.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fail(errno);
    if (put == 0) return fail(ENOSPC);
    done += static_cast<std::size_t>(put);
  }
  // A full disk may only show when the data reaches it.
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(path.c_str());
    return Failure(error);
  }
  return {true, {}};
}

FileResult SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure(errno);
  const int synced = fsync(fd);
  // errno is saved before close, which may overwrite it.
  const int error = errno;
  close(fd);
  return synced == 0 ? FileResult{true, {}} : Failure(error);
}

FileResult ReplaceFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Failure(errno);
  return {true, {}};
}

}  // namespace roamsync
