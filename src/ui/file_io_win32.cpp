// Safe file writing on Windows. Kept compiling; Linux is what runs and is tested.
#include <windows.h>
// <windows.h> maps ReplaceFile to ReplaceFileA, which would rename the function defined below
// and leave roamsync::ReplaceFile undefined for its callers.
#undef ReplaceFile

#include <algorithm>

#include "ui/file_io.h"

namespace roamsync {

namespace {
FileResult Failure(DWORD error) {
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      text, sizeof(text), nullptr);
  // The system's texts end with a line break that does not belong in a log line.
  for (DWORD end = length; end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ');) {
    text[--end] = 0;
  }
  return {false, text};
}
}  // namespace

FileResult WriteNewFile(const std::string& path, std::string_view bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failure(GetLastError());
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      DeleteFileA(path.c_str());
      return Failure(error);
    }
    done += put;
  }
  if (!FlushFileBuffers(file)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    DeleteFileA(path.c_str());
    return Failure(error);
  }
  if (!CloseHandle(file)) {
    const DWORD error = GetLastError();
    DeleteFileA(path.c_str());
    return Failure(error);
  }
  return {true, {}};
}

FileResult SyncFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failure(GetLastError());
  const BOOL flushed = FlushFileBuffers(file);
  const DWORD error = GetLastError();
  CloseHandle(file);
  return flushed ? FileResult{true, {}} : Failure(error);
}

FileResult ReplaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Failure(GetLastError());
  }
  return {true, {}};
}

}  // namespace roamsync
