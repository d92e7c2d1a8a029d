// The POSIX host: command line, regional settings, clock and console, and
// SystemHost, which ties them to the file system and the log file.
#include "host/posix/system-posix.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <limits.h>
#include <locale.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <new>

#include "host/locale_conventions.h"
#include "host/posix/kernel.h"
#include "host/system.h"

// Start of the executable's image, placed by the linker; failure places are
// offsets from here, so they stay the same whatever address the image loads at.
extern "C" const char __executable_start[];

namespace fsw {

namespace {

Text AfterLastSlash(const Text& path) {
  const std::size_t slash = path.rfind('/');
  return slash == Text::npos ? path : path.substr(slash + 1);
}

Text Item(nl_item item) {
  const char* s = nl_langinfo(item);
  return s ? Text(s) : Text();
}

}  // namespace

PosixCommandLine::PosixCommandLine(int argc, char** argv) {
  if (argc > 1 && argv[1]) argument1_ = argv[1];
  if (argc > 0 && argv[0]) argv0_ = argv[0];
  for (int i = 1; i < argc; ++i)
    arguments_.emplace_back(argv[i] ? argv[i] : "");
}

Text PosixCommandLine::Argument1() { return argument1_; }
std::vector<Text> PosixCommandLine::Arguments() { return arguments_; }

// argv[0] rather than the real file, so a link named after a job serves that
// job; the directory is dropped so the job never reads or writes beside the
// program file.
Text PosixCommandLine::ExecutablePath() {
  return AfterLastSlash(argv0_.empty() ? OwnProgramPath() : argv0_);
}

PosixProgramImage::PosixProgramImage(int argc, char** argv) {
  if (argc > 0 && argv[0]) argv0_ = argv[0];
}

Text PosixProgramImage::ModuleName() {
  const Text exe = OwnProgramPath();
  return AfterLastSlash(exe.empty() ? argv0_ : exe);
}

std::uint32_t PosixProgramImage::PlaceOf(const void* code_address) {
  return static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(code_address) -
      reinterpret_cast<std::uintptr_t>(__executable_start));
}

namespace {

// A locale that could not be loaded for want of memory is no reason to
// run in the C locale's conventions instead: memory ran out, and the run
// ends as it does then. Only where the C library says so: when the
// archive cannot be mapped, it looks for the locale's own files next and
// reports a missing locale.
void UseHostLocale(int category) {
  errno = 0;
  if (setlocale(category, "") == nullptr && errno == ENOMEM)
    throw std::bad_alloc();
}

}  // namespace

PosixRegional::PosixRegional() {
  UseHostLocale(LC_TIME);
  UseHostLocale(LC_CTYPE);
}

namespace {

CodePage LocaleCodePage() {
  CodePage page;
  page.utf8 = Item(CODESET) == "UTF-8";
  // Only a double-byte code set has lead bytes; UTF-8 sequences are taken
  // whole where it matters, and single-byte sets have none.
  if (!page.utf8 && MB_CUR_MAX == 2) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char c = static_cast<char>(b);
      std::mbstate_t state{};
      wchar_t wc;
      if (std::mbrtowc(&wc, &c, 1, &state) == static_cast<std::size_t>(-2))
        page.lead[static_cast<std::size_t>(b)] = true;
    }
  }
  return page;
}

// The C and POSIX locales (what a scheduler usually starts a job with) give
// the fallbacks throughout, so their log reads the same everywhere.
TimeConventions LocaleTimeConventions() {
  const char* name = setlocale(LC_TIME, nullptr);
  if (name == nullptr || std::strcmp(name, "C") == 0 ||
      std::strcmp(name, "POSIX") == 0)
    return TimeConventions{};

  PosixLocaleItems items;
  items.d_fmt = Item(D_FMT);
  items.t_fmt = Item(T_FMT);
  items.t_fmt_ampm = Item(T_FMT_AMPM);
  items.am_str = Item(AM_STR);
  items.pm_str = Item(PM_STR);
  static constexpr nl_item kMon[12] = {MON_1, MON_2,  MON_3,  MON_4,
                                       MON_5, MON_6,  MON_7,  MON_8,
                                       MON_9, MON_10, MON_11, MON_12};
  static constexpr nl_item kAbMon[12] = {ABMON_1, ABMON_2,  ABMON_3,  ABMON_4,
                                         ABMON_5, ABMON_6,  ABMON_7,  ABMON_8,
                                         ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static constexpr nl_item kDay[7] = {DAY_1, DAY_2, DAY_3, DAY_4,
                                      DAY_5, DAY_6, DAY_7};
  static constexpr nl_item kAbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                        ABDAY_5, ABDAY_6, ABDAY_7};
  for (int i = 0; i < 12; ++i) {
    items.mon[static_cast<std::size_t>(i)] = Item(kMon[i]);
    items.abmon[static_cast<std::size_t>(i)] = Item(kAbMon[i]);
  }
  for (int i = 0; i < 7; ++i) {
    items.day[static_cast<std::size_t>(i)] = Item(kDay[i]);
    items.abday[static_cast<std::size_t>(i)] = Item(kAbDay[i]);
  }
  return ConventionsFromPosix(items);
}

}  // namespace

bool NamesStream(const char* journal_stream, std::uint64_t device,
                 std::uint64_t inode) {
  if (journal_stream == nullptr) return false;
  const std::string named(journal_stream);
  const std::string expected =
      std::to_string(device) + ":" + std::to_string(inode);
  return named == expected;
}

namespace {

// systemd names the stream it connects a service's standard error to in
// JOURNAL_STREAM; a stream the service passed on to another program (a
// shell's 2>file) no longer matches it.
bool StderrIsJournal() {
  struct stat st;
  return fstat(STDERR_FILENO, &st) == 0 &&
         NamesStream(std::getenv("JOURNAL_STREAM"),
                     static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino));
}

}  // namespace

// A POSIX host keeps the profile's defaults for paths, options, console
// lines and letter case, and shows names by the UTF-8 rule.
HostProfile PosixRegional::LoadProfile() {
  HostProfile profile;
  profile.code_page = LocaleCodePage();
  profile.conventions = LocaleTimeConventions();
  profile.stderr_levels = StderrIsJournal();
  return profile;
}

LocalDateTime PosixClock::Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm {};
  localtime_r(&ts.tv_sec, &tm);
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

std::int64_t PosixClock::UnixMilliseconds() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

// A console that cannot take the text leaves nowhere to report it. A pipe
// whose reader is gone (a logger that died) would end the job by SIGPIPE
// in the middle of its sweep, its log unfinished: the signal is held back
// for the write, which then fails with EPIPE, and the one it raised is
// taken back unless one was pending already.
void WriteConsole(int fd, const Text& bytes) {
  sigset_t pipe_signal, old_mask, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  if (sigprocmask(SIG_BLOCK, &pipe_signal, &old_mask) != 0) {
    WriteAll(fd, bytes.data(), bytes.size());
    return;
  }
  sigemptyset(&pending);
  const bool was_pending =
      sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  if (WriteAll(fd, bytes.data(), bytes.size()) == EPIPE && !was_pending) {
    const struct timespec now = {0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

}  // namespace

void PosixConsole::WriteStdout(const Text& bytes) {
  WriteConsole(STDOUT_FILENO, bytes);
}

void PosixConsole::WriteStderr(const Text& bytes) {
  WriteConsole(STDERR_FILENO, bytes);
}

Host& SystemHost(int argc, char** argv) {
  static PosixCommandLine command_line(argc, argv);
  static PosixRegional regional;
  static PosixClock clock;
  static PosixConsole console;
  static PosixLogFile log;
  static PosixFileSystem fs(&log);
  static PosixProgramImage image(argc, argv);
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
