// The Win32 host: command line, regional settings, clock and console, and
// SystemHost, which ties them to the file system and the log file.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "host/argument_split.h"
#include "host/locale_conventions.h"
#include "host/win32/system-win32.h"
#include "host/win32/win32_calls.h"
#include "host/win32/win32_names.h"
#include "host/system.h"

namespace fsw {

std::int64_t Win32Clock::UnixMilliseconds() {
  FILETIME ft;
  win32.GetSystemTimeAsFileTime(&ft);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // 100-ns ticks since 1601-01-01.
  return static_cast<std::int64_t>(ticks / 10000) - 11644473600000LL;
}

namespace {

// The program's path as the job is handed it: without best fit, a
// character the code page cannot spell as '?'.
Text ModulePath() { return Spelled(ModulePathWide()); }

CodePage AnsiCodePage() {
  CodePage page;
  page.utf8 = win32.GetACP() == CP_UTF8;
  if (!page.utf8) {
    for (int b = 0x80; b <= 0xFF; ++b)
      page.lead[static_cast<std::size_t>(b)] =
          win32.IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
  }
  return page;
}

// `text` (characters of the ANSI code page) in its upper case as
// CharUpperBuffA makes it, through the wide text and back, with the user's
// own case rules; kernel32's calls only, since loading user32 for
// CharUpperBuffA costs a run under Wine more than listing 20,000 names.
// Unchanged where the system cannot say.
void UpperInCodePage(Text& text) {
  if (text.empty()) return;
  const int n = win32.MultiByteToWideChar(
      CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (win32.MultiByteToWideChar(CP_ACP, 0, text.data(),
                                static_cast<int>(text.size()), wide.data(),
                                n) != n)
    return;
  std::wstring upper(wide.size(), L'\0');
  if (win32.LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, wide.data(), n,
                         upper.data(), n) != n)
    return;
  Text back(text.size(), '\0');
  const int m = win32.WideCharToMultiByte(
      CP_ACP, 0, upper.data(), n, back.data(), static_cast<int>(back.size()),
      nullptr, nullptr);
  if (m != static_cast<int>(text.size()))
    return;  // a case of another width: none
  text = std::move(back);
}

// The code page's own upper case, as CharUpperBuffA gives it: the host's
// search takes names that differ only so for the same entry. Asked a whole
// run of characters at a time; a character counts only where it stands for
// itself (it converts to wide text and back unchanged) and its upper case
// is a character of the same width.
void AddHostUpperCase(CodePage& page) {
  if (page.utf8) return;  // names compare as the Linux build's do
  // The one-byte characters alone, so no lead byte takes the next as its
  // second.
  Text singles;
  for (int b = 1; b < 256; ++b)
    if (!page.IsLead(static_cast<unsigned char>(b)))
      singles += static_cast<char>(b);
  Text upper_singles = singles;
  UpperInCodePage(upper_singles);
  for (std::size_t i = 0; i < singles.size(); ++i) {
    const auto byte = static_cast<unsigned char>(singles[i]);
    const auto upper = static_cast<unsigned char>(upper_singles[i]);
    if (!page.IsLead(upper) && (byte >= 0x80 || upper < 0x80))
      page.upper[byte] = upper;
  }
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    if (!page.IsLead(static_cast<unsigned char>(lead))) continue;
    Text pairs;
    for (int second = 0x40; second <= 0xFC; ++second) {
      if (second == 0x7F) continue;
      pairs += static_cast<char>(lead);
      pairs += static_cast<char>(second);
    }
    const std::size_t count = pairs.size() / 2;
    wchar_t wide[256];
    const int n = win32.MultiByteToWideChar(
        CP_ACP, 0, pairs.data(), static_cast<int>(pairs.size()), wide, 256);
    if (n != static_cast<int>(count)) continue;  // not one character a pair
    char back[512];
    BOOL used = FALSE;
    const int m = win32.WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide,
                                            n, back, sizeof back, "?", &used);
    Text upper = pairs;
    UpperInCodePage(upper);
    if (m != static_cast<int>(pairs.size())) continue;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      if (back[i] != pairs[i] || back[i + 1] != pairs[i + 1])
        continue;  // no char
      if (upper[i] == pairs[i] && upper[i + 1] == pairs[i + 1]) continue;
      if (!page.IsLead(static_cast<unsigned char>(upper[i]))) continue;
      const auto code = [](const Text& t, std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(t[at]))
                   << 8 |
               static_cast<unsigned char>(t[at + 1]);
      };
      page.upper_pairs.push_back(code(pairs, i) << 16 | code(upper, i));
    }
  }
  std::sort(page.upper_pairs.begin(), page.upper_pairs.end());
}

Win32LocaleItems::Item LocaleItem(LCID locale, LCTYPE type) {
  Win32LocaleItems::Item item;
  char buf[256];
  const int n = win32.GetLocaleInfoA(locale, type, buf, sizeof buf);
  if (n <= 0) return item;  // the host gives none
  item.value.assign(buf, static_cast<std::size_t>(n - 1));
  item.present = true;
  return item;
}

}  // namespace

// The wide command line, split as the ANSI one would be: its arguments
// reach the job without best fit (Ōsaka under 1252 is "?saka", never the
// "Osaka" of another job), and the files the job names after itself are
// opened by their exact wide names (ExactJobFileName).
namespace {
Text WideArgument(int n) {
  return Spelled(SplitWideArgument(CommandLineWide(), n));
}
}  // namespace

Text Win32CommandLine::Argument1() { return WideArgument(1); }

// One split per argument from the line's beginning, as Argument1 does; a
// command line holds few.
std::vector<Text> Win32CommandLine::Arguments() {
  const Wide line = CommandLineWide();
  std::vector<Text> all;
  for (int n = 1;; ++n) {
    const Wide argument = SplitWideArgument(line, n);
    if (argument.empty()) break;
    all.push_back(Spelled(argument));
  }
  return all;
}

Text Win32CommandLine::ExecutablePath() { return ModulePath(); }

void Win32CommandLine::NameJobFrom(int argument, std::size_t begin,
                                   std::size_t end) {
  SetJobNamePiece(argument, begin, end);
}

Text Win32ProgramImage::ModuleName() {
  const Wide path = ModulePathWide();
  const std::size_t cut = path.find_last_of(L'\\');
  return Spelled(cut == Wide::npos ? path : path.substr(cut + 1));
}

// An offset from the image's start, so the place stays the same wherever
// the image is loaded.
std::uint32_t Win32ProgramImage::PlaceOf(const void* code_address) {
  return static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(code_address) -
      reinterpret_cast<std::uintptr_t>(win32.GetModuleHandleA(nullptr)));
}

namespace {

// The masks compare letters as the host's own search does.
CodePage MasksCodePage() {
  CodePage page = AnsiCodePage();
  AddHostUpperCase(page);
  return page;
}

// The thread's locale, the user's own overrides included.
TimeConventions LocaleTimeConventions() {
  const LCID lcid = win32.GetThreadLocale();
  Win32LocaleItems items;
  items.short_date = LocaleItem(lcid, LOCALE_SSHORTDATE);
  items.date_mark = LocaleItem(lcid, LOCALE_SDATE);
  items.time_mark = LocaleItem(lcid, LOCALE_STIME);
  items.clock24 = LocaleItem(lcid, LOCALE_ITIME);
  items.hour_zero = LocaleItem(lcid, LOCALE_ITLZERO);
  items.marker_first = LocaleItem(lcid, LOCALE_ITIMEMARKPOSN);
  items.am = LocaleItem(lcid, LOCALE_S1159);
  items.pm = LocaleItem(lcid, LOCALE_S2359);
  items.calendar_type = LocaleItem(lcid, LOCALE_ICALENDARTYPE);
  for (int i = 0; i < 12; ++i) {
    items.months[i] = LocaleItem(lcid, LOCALE_SMONTHNAME1 + i);
    items.short_months[i] = LocaleItem(lcid, LOCALE_SABBREVMONTHNAME1 + i);
  }
  // The host counts weekdays from Monday; the job from Sunday.
  for (int i = 0; i < 7; ++i) {
    const int host_day = (i + 6) % 7;
    items.days[i] = LocaleItem(lcid, LOCALE_SDAYNAME1 + host_day);
    items.short_days[i] = LocaleItem(lcid, LOCALE_SABBREVDAYNAME1 + host_day);
  }
  const WORD language = PRIMARYLANGID(LANGIDFROMLCID(lcid));
  items.east_asian = language == LANG_CHINESE || language == LANG_JAPANESE ||
                     language == LANG_KOREAN;
  return ConventionsFromWin32(items, AnsiCodePage());
}

}  // namespace

HostProfile Win32Regional::LoadProfile() {
  HostProfile profile;
  profile.code_page = MasksCodePage();
  profile.conventions = LocaleTimeConventions();
  // The messages were written for code page 932 systems and go out so.
  profile.messages = kCp932Messages;
  // A backslash and a drive colon end a path's folder part as '/' does.
  profile.mask_folder_ends = "/\\:";
  profile.slash_asks_help = true;
  profile.line_end = "\r\n";
  // The file system finds a name in any letter case.
  profile.names_fold = true;
  profile.short_names = true;
  // A Windows code page spells none of the UTF-8 rule's controls.
  profile.shown = ShownTextRule{false};
  return profile;
}

LocalDateTime Win32Clock::Now() {
  SYSTEMTIME st;
  win32.GetLocalTime(&st);
  LocalDateTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.millisecond = st.wMilliseconds;
  return t;
}

namespace {

void WriteStandard(DWORD which, const Text& bytes) {
  const HANDLE out = win32.GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD done = 0;
    const DWORD chunk =
        left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    if (!win32.WriteFile(out, p, chunk, &done, nullptr) || done == 0)
      return;  // nowhere left to report it
    p += done;
    left -= done;
  }
}

}  // namespace

void Win32Console::WriteStdout(const Text& bytes) {
  WriteStandard(STD_OUTPUT_HANDLE, bytes);
}

void Win32Console::WriteStderr(const Text& bytes) {
  WriteStandard(STD_ERROR_HANDLE, bytes);
}

// Registered anew for each line: a run tells few, and a source held for
// the whole run would be one more thing to release on every way out.
void Win32Console::WriteEvent(EventLevel level, const Text& line) {
  const HANDLE source = win32.RegisterEventSourceW(nullptr, L"foldersweep");
  if (source == nullptr) return;
  const Wide text = WideFromAnsi(line);
  const wchar_t* strings[1] = {text.c_str()};
  // Event id 1: the source's message file gives it as the line itself.
  win32.ReportEventW(
      source,
      level == EventLevel::kError ? EVENTLOG_ERROR_TYPE : EVENTLOG_WARNING_TYPE,
      0, 1, nullptr, 1, 0, strings, nullptr);
  win32.DeregisterEventSource(source);
}

Host& SystemHost(int, char**) {
  // A job without a user shows no box: a drive without a medium is only a
  // failed call.
  win32.SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  static Win32CommandLine command_line;
  static Win32Regional regional;
  static Win32Clock clock;
  static Win32Console console;
  static Win32LogFile log;
  static Win32FileSystem fs(&log);
  static Win32ProgramImage image;
  static Host host{.command_line = command_line,
                   .regional = regional,
                   .clock = clock,
                   .console = console,
                   .fs = fs,
                   .log = log,
                   .image = image};
  return host;
}

}  // namespace fsw
