// The Win32 log file: shared with readers only, so a second run of the same
// job, or anyone else, can neither write nor delete it; never written
// through a link; an existing one is emptied only once it is known to be
// no other file's second name.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/win32/system-win32.h"
#include "host/win32/win32_calls.h"
#include "host/win32/win32_names.h"

namespace fsw {

namespace {

// The path of the file the job's log is open on, as its handle gives it,
// for the deletions to leave alone; empty while none is open.
Wide open_log_path;

DWORD Fail(HANDLE h, DWORD code) {
  win32.CloseHandle(h);
  return code;
}

// The failure of a log call: a log held by another process has words of
// its own. A sharing violation on the log is told as another run's, as it
// always was; the host names no holder of a file to tell it by.
HostStatus LogFailure(DWORD code) {
  if (code == ERROR_SHARING_VIOLATION)
    return {kHeldCode, "held by another run"};
  return ErrorStatus(code);
}

// An existing log on disk: refused when emptying it would empty another
// name's file too (a user could so have the job wipe any file it can
// hard-link to), else emptied. Checked on the open handle, before anything
// changes. A hidden or system log stays refused, as an overwrite refuses it.
DWORD EmptyExisting(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!win32.GetFileInformationByHandle(h, &info)) return win32.GetLastError();
  if (info.nNumberOfLinks > 1) return ERROR_ACCESS_DENIED;
  if ((info.dwFileAttributes &
       (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
    return ERROR_ACCESS_DENIED;
  if (!win32.SetEndOfFile(h)) return win32.GetLastError();
  return 0;
}

// 0 when the handle is open on the log's own entry: no reparse point, and
// the path the system gives for it that of the entry's folder and name
// (its letter case aside); else the code of the refusal.
DWORD NotAFileOfItsOwn(HANDLE h, const Wide& full) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!win32.GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag,
                                          sizeof tag))
    return win32.GetLastError();
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return ERROR_CANT_ACCESS_FILE;
  const std::size_t cut = full.find_last_of(L'\\');
  if (cut == Wide::npos) return ERROR_INVALID_NAME;
  const HANDLE folder = win32.CreateFileW(
      ExtendedPath(full.substr(0, cut)).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return win32.GetLastError();
  const Wide folder_path = PathOfHandle(folder);
  win32.CloseHandle(folder);
  const Wide own = PathOfHandle(h);
  if (folder_path.empty() || own.empty()) return ERROR_CANT_ACCESS_FILE;
  if (!SameNameAnyCase(own, JoinPath(folder_path, full.substr(cut + 1))))
    return ERROR_CANT_ACCESS_FILE;
  return 0;
}

}  // namespace

Win32LogFile::~Win32LogFile() {
  if (handle_ != nullptr) win32.CloseHandle(handle_);
  open_log_path.clear();
}

// The log is written only into a plain file of its own name in its
// folder, never through a link: made anew where there is none (a dangling
// link is no "none"), else opened as itself and refused when it is a
// reparse point of any kind, or when the handle shows another file than
// the folder's own entry of that name (Wine follows a Unix link whatever
// the flags say). Nothing is emptied before those checks.
HostStatus Win32LogFile::Open(const Text& name, LogTarget* target) {
  *target = LogTarget();
  open_log_path.clear();
  if (handle_ != nullptr) {
    win32.CloseHandle(handle_);
    handle_ = nullptr;
  }
  if (!UsableName(name)) return LogFailure(ERROR_INVALID_NAME);
  // The log stays in the folder the process started in: it is opened
  // before the target folder is entered. Its name is the job's, exactly.
  const Wide full = JobFilePath(name);
  if (full.empty()) return LogFailure(ERROR_INVALID_NAME);
  const Wide path = ExtendedPath(full);
  HANDLE h = win32.CreateFileW(
      path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const bool existed = h == INVALID_HANDLE_VALUE &&
                       (win32.GetLastError() == ERROR_FILE_EXISTS ||
                        win32.GetLastError() == ERROR_ALREADY_EXISTS);
  if (existed)
    h = win32.CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LogFailure(win32.GetLastError());
  const DWORD type = win32.GetFileType(h);
  // A device or pipe has no content to lose; a log made anew has nothing to
  // empty. The write position of a file just opened is its start.
  if (existed && type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
    DWORD code = NotAFileOfItsOwn(h, full);
    if (code == 0) code = EmptyExisting(h);
    if (code != 0) return LogFailure(Fail(h, code));
  }
  target->char_device = type == FILE_TYPE_CHAR;
  handle_ = h;
  if (type == FILE_TYPE_DISK) open_log_path = PathOfHandle(h);
  return {};
}

bool IsOpenLogPath(const std::wstring& path) {
  return !open_log_path.empty() && SameNameAnyCase(open_log_path, path);
}

HostStatus Win32LogFile::Write(const char* data, std::size_t size) {
  if (handle_ == nullptr) return LogFailure(ERROR_INVALID_HANDLE);
  while (size > 0) {
    const DWORD chunk =
        size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!win32.WriteFile(handle_, data, chunk, &done, nullptr))
      return LogFailure(win32.GetLastError());
    if (done == 0)
      return LogFailure(ERROR_WRITE_FAULT);  // would loop for ever otherwise
    data += done;
    size -= done;
  }
  return {};
}

// The handle is gone after CloseHandle whatever it reports.
HostStatus Win32LogFile::Close() {
  if (handle_ == nullptr) return LogFailure(ERROR_INVALID_HANDLE);
  const HANDLE h = handle_;
  handle_ = nullptr;
  open_log_path.clear();
  if (win32.CloseHandle(h)) return {};
  return LogFailure(win32.GetLastError());
}

}  // namespace fsw
