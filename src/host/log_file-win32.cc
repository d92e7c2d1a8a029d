// The Win32 log file: created anew, shared with readers only, so a second
// run of the same job, or anyone else, can neither write nor delete it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#undef DeleteFile

#include "host/system-win32.h"
#include "host/win32_calls.h"

namespace fsw {

Win32LogFile::~Win32LogFile() {
  if (handle_ != nullptr) win32.CloseHandle(handle_);
}

LogOpenResult Win32LogFile::Open(const Text& name) {
  LogOpenResult result;
  if (handle_ != nullptr) {
    win32.CloseHandle(handle_);
    handle_ = nullptr;
  }
  if (name.find('\0') != Text::npos) {
    result.code = ERROR_INVALID_NAME;
    return result;
  }
  const HANDLE h = win32.CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    result.code = static_cast<int>(win32.GetLastError());
    return result;
  }
  result.char_device = win32.GetFileType(h) == FILE_TYPE_CHAR;
  handle_ = h;
  return result;
}

int Win32LogFile::Write(const char* data, std::size_t size) {
  if (handle_ == nullptr) return ERROR_INVALID_HANDLE;
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!win32.WriteFile(handle_, data, chunk, &done, nullptr))
      return static_cast<int>(win32.GetLastError());
    if (done == 0) return ERROR_WRITE_FAULT;  // would loop for ever otherwise
    data += done;
    size -= done;
  }
  return 0;
}

// The handle is gone after CloseHandle whatever it reports.
int Win32LogFile::Close() {
  if (handle_ == nullptr) return ERROR_INVALID_HANDLE;
  const HANDLE h = handle_;
  handle_ = nullptr;
  return win32.CloseHandle(h) ? 0 : static_cast<int>(win32.GetLastError());
}

}  // namespace fsw
