// The one table through which the Win32 host makes every system call, so a
// test can swap an entry (fail the Nth CreateFileW, say) while the job's own
// code never sees it. A call through the table costs what a call through
// the import table costs: one indirect jump. Include after <windows.h>.
#pragma once

// The owner lookups are declared apart from <windows.h>.
#include <aclapi.h>
#include <sddl.h>

namespace fsw {

struct Win32Calls {
  // Files and handles. Names go to the system as wide text, absolute and
  // in the "\\?\" form, so no conversion of the system's own picks a file.
  decltype(&::CreateFileW) CreateFileW = &::CreateFileW;
  decltype(&::ReadFile) ReadFile = &::ReadFile;
  decltype(&::WriteFile) WriteFile = &::WriteFile;
  decltype(&::CloseHandle) CloseHandle = &::CloseHandle;
  decltype(&::GetFileSizeEx) GetFileSizeEx = &::GetFileSizeEx;
  decltype(&::GetFileType) GetFileType = &::GetFileType;
  decltype(&::GetFileInformationByHandle) GetFileInformationByHandle =
      &::GetFileInformationByHandle;
  decltype(&::SetEndOfFile) SetEndOfFile = &::SetEndOfFile;
  decltype(&::GetFileInformationByHandleEx) GetFileInformationByHandleEx =
      &::GetFileInformationByHandleEx;
  decltype(&::SetFileInformationByHandle) SetFileInformationByHandle =
      &::SetFileInformationByHandle;
  // A link's own text (its reparse data).
  decltype(&::DeviceIoControl) DeviceIoControl = &::DeviceIoControl;
  decltype(&::GetLastError) GetLastError = &::GetLastError;
  // The run record: made anew, flushed and renamed into place.
  decltype(&::FlushFileBuffers) FlushFileBuffers = &::FlushFileBuffers;
  decltype(&::MoveFileExW) MoveFileExW = &::MoveFileExW;
  decltype(&::DeleteFileW) DeleteFileW = &::DeleteFileW;
  decltype(&::GetCurrentProcessId) GetCurrentProcessId = &::GetCurrentProcessId;
  decltype(&::GetSystemTimeAsFileTime) GetSystemTimeAsFileTime =
      &::GetSystemTimeAsFileTime;
  decltype(&::FormatMessageW) FormatMessageW = &::FormatMessageW;
  // Folders and their search.
  decltype(&::FindFirstFileExW) FindFirstFileExW = &::FindFirstFileExW;
  decltype(&::FindNextFileW) FindNextFileW = &::FindNextFileW;
  decltype(&::FindClose) FindClose = &::FindClose;
  decltype(&::SetCurrentDirectoryW) SetCurrentDirectoryW =
      &::SetCurrentDirectoryW;
  decltype(&::GetCurrentDirectoryW) GetCurrentDirectoryW =
      &::GetCurrentDirectoryW;
  decltype(&::GetFullPathNameW) GetFullPathNameW = &::GetFullPathNameW;
  decltype(&::GetDiskFreeSpaceExW) GetDiskFreeSpaceExW = &::GetDiskFreeSpaceExW;
  // Names between the job's code page and the system's wide text.
  decltype(&::MultiByteToWideChar) MultiByteToWideChar = &::MultiByteToWideChar;
  decltype(&::WideCharToMultiByte) WideCharToMultiByte = &::WideCharToMultiByte;
  decltype(&::LCMapStringW) LCMapStringW = &::LCMapStringW;
  decltype(&::CompareStringOrdinal) CompareStringOrdinal =
      &::CompareStringOrdinal;
  // Owners of the folders and links along the target folder's path, and
  // the job's own account.
  decltype(&::GetSecurityInfo) GetSecurityInfo = &::GetSecurityInfo;
  decltype(&::ConvertSidToStringSidA) ConvertSidToStringSidA =
      &::ConvertSidToStringSidA;
  decltype(&::GetAce) GetAce = &::GetAce;
  decltype(&::LocalFree) LocalFree = &::LocalFree;
  decltype(&::GetCurrentProcess) GetCurrentProcess = &::GetCurrentProcess;
  decltype(&::OpenProcessToken) OpenProcessToken = &::OpenProcessToken;
  decltype(&::GetTokenInformation) GetTokenInformation = &::GetTokenInformation;
  // Clock, time zone and locale.
  decltype(&::GetLocalTime) GetLocalTime = &::GetLocalTime;
  decltype(&::FileTimeToSystemTime) FileTimeToSystemTime =
      &::FileTimeToSystemTime;
  decltype(&::SystemTimeToTzSpecificLocalTime) SystemTimeToTzSpecificLocalTime =
      &::SystemTimeToTzSpecificLocalTime;
  decltype(&::GetThreadLocale) GetThreadLocale = &::GetThreadLocale;
  decltype(&::GetLocaleInfoA) GetLocaleInfoA = &::GetLocaleInfoA;
  decltype(&::GetACP) GetACP = &::GetACP;
  decltype(&::IsDBCSLeadByte) IsDBCSLeadByte = &::IsDBCSLeadByte;
  // The process: command line, program file, console, error mode.
  decltype(&::GetCommandLineW) GetCommandLineW = &::GetCommandLineW;
  decltype(&::GetModuleFileNameW) GetModuleFileNameW = &::GetModuleFileNameW;
  decltype(&::GetModuleHandleA) GetModuleHandleA = &::GetModuleHandleA;
  decltype(&::GetStdHandle) GetStdHandle = &::GetStdHandle;
  decltype(&::SetErrorMode) SetErrorMode = &::SetErrorMode;
  // The Application event log, where the notices and failure lines go as
  // well: the Task Scheduler keeps neither standard stream.
  decltype(&::RegisterEventSourceW) RegisterEventSourceW =
      &::RegisterEventSourceW;
  decltype(&::ReportEventW) ReportEventW = &::ReportEventW;
  decltype(&::DeregisterEventSource) DeregisterEventSource =
      &::DeregisterEventSource;
};

/// The table the host calls through. A test assigns an entry to swap it and
/// `win32 = Win32Calls{}` to put every entry back.
extern Win32Calls win32;

}  // namespace fsw
