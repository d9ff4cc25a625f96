// The process runner on Windows. Kept compiling; Linux is what runs and is tested.
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <optional>
#include <thread>

#include "link/clock.h"
#include "tools/process.h"

namespace roamsync {

namespace {
// The pause between two looks at the child, so idle is called about every 5 ms.
constexpr unsigned kPollPauseMs = 5;

// One command-line argument quoted so CommandLineToArgvW gives it back unchanged.
std::string Quoted(const std::string& argument) {
  // Every argument is wrapped in quotes, so an empty one or one with blanks stays a single
  // argument.
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes stay literal unless a quote follows. Before a quote each one is doubled and one
    // more escapes the quote, so a\"b comes out as a\\\"b.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

ProcessResult NotStarted(const std::string& what, DWORD error) {
  char text[256] = {};
  // When FormatMessageA finds no text it returns 0, and text stays empty, leaving reason as just
  // the prefix.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      text, sizeof(text), nullptr);
  // The system's texts end with a line break that does not belong in a log line.
  for (DWORD end = length; end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ');) {
    // Trailing CR, LF and blanks are cut one at a time from the end.
    text[--end] = 0;
  }
  // outcome keeps its default, kCouldNotStart.
  ProcessResult result;
  result.reason = (what.empty() ? "" : what + ": ") + text;
  result.error_number = static_cast<int>(error);
  return result;
}

// Owns the process handle and, when one could be made, the job the process was put in.
class Win32Child final : public ChildProcess {
 public:
  Win32Child(HANDLE process, HANDLE job) : process_(process), job_(job) {}
  // A wait with deadline 0 is already past, so a child still running is killed before its handles
  // are closed.
  ~Win32Child() override {
    if (!result_) Wait(0, {}, {});
    CloseHandle(process_);
    if (job_) CloseHandle(job_);
  }

  ProcessResult Wait(std::uint64_t deadline_ms, const IdleHook& idle, const StopHook& stop) override {
    while (!result_) {
      // A zero timeout only checks whether the process has ended, without blocking.
      if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        // Every end is reported as kExited with the exit code. This class never reports
        // kSignalled.
        result_ = ProcessResult{ProcessOutcome::kExited, static_cast<int>(code), 0, {}};
        break;
      }
      const bool stopped = stop && stop();
      if (stopped || SystemClock().NowMs() >= deadline_ms) {
        // The job goes first so that whatever the child started ends too. Without a job, only the
        // child itself is ended.
        if (job_) TerminateJobObject(job_, 1);
        TerminateProcess(process_, 1);
        // Waits, with no limit, until the process is really gone before the result is set.
        WaitForSingleObject(process_, INFINITE);
        result_ = ProcessResult{stopped ? ProcessOutcome::kStopped : ProcessOutcome::kTimedOut, -1, 0, {}};
        break;
      }
      if (idle) idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollPauseMs));
    }
    return *result_;
  }

 private:
  HANDLE process_;
  HANDLE job_;
  std::optional<ProcessResult> result_;
};
}  // namespace

std::unique_ptr<ChildProcess> StartProcess(const ProcessRequest& request) {
  if (request.argv.empty()) return FinishedProcess(NotStarted({}, ERROR_INVALID_PARAMETER));
  std::string command_line;
  // With no application name, CreateProcessA takes the program from this first quoted token.
  for (const auto& a : request.argv) command_line += (command_line.empty() ? "" : " ") + Quoted(a);

  // Inheritable, so the child receives out and nul (CreateProcessA is called with handle
  // inheritance on).
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = INVALID_HANDLE_VALUE;
  if (request.stdout_file) {
    out = CreateFileA(request.stdout_file->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // The output file's name leads the reason, so the log says which file could not be made.
    if (out == INVALID_HANDLE_VALUE) return FinishedProcess(NotStarted(*request.stdout_file, GetLastError()));
  }
  // Empty input, output nowhere unless asked for, errors nowhere.
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = nul;
  startup.hStdOutput = out == INVALID_HANDLE_VALUE ? nul : out;
  startup.hStdError = out != INVALID_HANDLE_VALUE && request.stderr_with_stdout ? out : nul;
  PROCESS_INFORMATION process{};
  // Created suspended so that the child is in the job before it runs and can start anything
  // outside it.
  const BOOL started = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
  // Read before the CloseHandle calls, which could replace the last error.
  const DWORD error = GetLastError();
  // Only this process's copies are closed; the child keeps the copies it inherited.
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) return FinishedProcess(NotStarted({}, error));
  // A job object lets a time-out stop whatever the child started.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  // If the job cannot be made or the child cannot join it, job stays null and a time-out ends only
  // the child.
  if (job && !AssignProcessToJobObject(job, process.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  // Resumed only after the job assignment above.
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  return std::make_unique<Win32Child>(process.hProcess, job);
}

std::string OwnExecutableFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // 0 means failure and MAX_PATH means the path was cut short, so both give an empty folder.
  if (length == 0 || length >= MAX_PATH) return {};
  std::string folder(path, length);
  // Either separator counts; a path with neither gives an empty folder.
  const std::size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

namespace {
// The user a process runs as, as the bytes of its SID; empty when it cannot be read.
std::string ProcessUser(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  char buffer[256] = {};
  DWORD length = 0;
  std::string sid;
  // A TOKEN_USER larger than 256 bytes makes this call fail, leaving sid empty.
  if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &length)) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    // The SID bytes are copied into a string so that two users can be compared with ==.
    sid.assign(static_cast<const char*>(user), GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

// Whether the process of this id runs one of the named programs (with or without ".exe").
bool IsChildOfOneOf(HANDLE, DWORD parent, const std::vector<std::string>& names) {
  // The handle argument is unused; each call takes a fresh snapshot.
  if (names.empty()) return false;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID != parent) continue;
    for (const std::string& n : names) {
      // A name given without ".exe" matches both forms, ignoring case: "rsx" matches rsx and
      // RSX.EXE.
      found = found || lstrcmpiA(entry.szExeFile, n.c_str()) == 0 || lstrcmpiA(entry.szExeFile, (n + ".exe").c_str()) == 0;
    }
  }
  CloseHandle(snapshot);
  return found;
}
}  // namespace

int KillProcessByName(const std::string& name, const std::vector<std::string>& spare_children_of) {
  if (name.empty() || name.size() > 260) return 632;
  const std::string me = ProcessUser(GetCurrentProcess());
  // 704 when this program's own user cannot be read, and likewise when no snapshot can be taken.
  if (me.empty()) return 704;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 704;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  // Stays 603 when no match could be opened or every match belongs to another user.
  int code = 603;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    // Executable names compare without regard to case, as the system treats them.
    if (lstrcmpiA(entry.szExeFile, name.c_str()) != 0 || entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (IsChildOfOneOf(snapshot, entry.th32ParentProcessID, spare_children_of)) continue;
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    // A process that cannot be opened is passed over; it does not count as 604.
    if (!process) continue;
    const bool mine = ProcessUser(process) == me;  // another user's tool is never ended
    // The first process of this user decides the code: 0 if it was ended, 604 if not.
    if (mine) code = TerminateProcess(process, 0) ? 0 : 604;
    CloseHandle(process);
    if (mine) break;
  }
  CloseHandle(snapshot);
  return code;
}

}  // namespace roamsync
