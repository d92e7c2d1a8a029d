// Conversions between the job's ANSI text and the system's wide names, and
// the absolute "\\?\" paths every call of the Win32 host is made with.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cwctype>
#include <vector>

#include "host/argument_split.h"
#include "host/code_table.h"
#include "host/win32/win32_calls.h"
#include "host/win32/win32_names.h"

namespace fsw {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool HasSurrogate(std::wstring_view wide) {
  for (wchar_t c : wide)
    if (c >= 0xD800 && c <= 0xDFFF) return true;
  return false;
}

// `wide` with each character outside the code page's reach as one '?': a
// whole surrogate pair (kept where the code page is UTF-8, which spells
// it) and each lone surrogate. `lost` tells whether any was replaced.
Wide OneUnitPerCharacter(std::wstring_view wide, bool utf8, bool* lost) {
  Wide out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    const bool pair = IsHighSurrogate(c) && i + 1 < wide.size() &&
                      IsLowSurrogate(wide[i + 1]);
    if (pair && utf8) {
      out += c;
      out += wide[++i];
    } else if (pair || IsHighSurrogate(c) || IsLowSurrogate(c)) {
      out += L'?';
      *lost = true;
      if (pair) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Wide WideFromAnsi(const Text& ansi, unsigned code_page) {
  if (ansi.empty()) return Wide();
  const UINT cp = code_page == 0 ? CP_ACP : code_page;
  const int n = win32.MultiByteToWideChar(
      cp, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  if (n <= 0) return Wide();
  Wide wide(static_cast<std::size_t>(n), L'\0');
  if (win32.MultiByteToWideChar(cp, 0, ansi.data(),
                                static_cast<int>(ansi.size()), wide.data(),
                                n) != n)
    return Wide();
  return wide;
}

// The system's own ANSI calls would convert with best fit (an "Ā" read as
// "A"), and a name so converted may name another file. Without it a
// character that has no form of its own in the code page reads '?', which
// no file's name can hold.
bool AnsiFromWide(std::wstring_view wide, Text* ansi, unsigned code_page,
                  bool* exact) {
  if (exact != nullptr) *exact = true;
  ansi->clear();
  if (wide.empty()) return true;
  // ASCII is itself in every ANSI code page and in UTF-8; most names are
  // nothing else, and need no call.
  bool ascii = true;
  for (wchar_t c : wide) ascii = ascii && c < 0x80;
  if (ascii) {
    ansi->assign(wide.begin(), wide.end());
    return true;
  }
  const UINT cp = code_page == 0 ? CP_ACP : code_page;
  const bool utf8 =
      cp == CP_UTF8 || (cp == CP_ACP && win32.GetACP() == CP_UTF8);
  // The system gives a '?' for each UTF-16 unit it cannot spell, so an
  // emoji (a surrogate pair) would read "??" and escape a "?" mask that
  // the Linux build applies to it: each character the code page has no
  // form for is one '?', and a lone surrogate, which no conversion can
  // spell, is one too.
  Wide whole;
  bool surrogates_lost = false;
  if (HasSurrogate(wide)) {
    whole = OneUnitPerCharacter(wide, utf8, &surrogates_lost);
    wide = whole;
  }
  // UTF-8 spells every character; it takes neither flag nor default.
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = utf8 ? nullptr : "?";
  BOOL used = FALSE;
  BOOL* used_at = utf8 ? nullptr : &used;
  // One call into room enough for any code page (UTF-8 takes at most three
  // bytes a wide unit): a listing converts every name it gives.
  ansi->resize(wide.size() * 3);
  const int n = win32.WideCharToMultiByte(
      cp, flags, wide.data(), static_cast<int>(wide.size()), ansi->data(),
      static_cast<int>(ansi->size()), fallback, used_at);
  if (n <= 0) {
    ansi->clear();
    return false;
  }
  ansi->resize(static_cast<std::size_t>(n));
  if (exact != nullptr) *exact = !used && !surrogates_lost;
  return true;
}

Text Spelled(std::wstring_view wide) {
  Text ansi;
  if (!AnsiFromWide(wide, &ansi)) ansi.assign(wide.size(), '?');
  return ansi;
}

bool IsBareName(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"\\/:*?<>\"", 0) == std::wstring_view::npos &&
         UsableName(name);
}

std::size_t RootLength(std::wstring_view full) {
  std::size_t at = 0;
  std::wstring_view rest = full;
  if (StartsWith(rest, L"\\\\?\\UNC\\")) {
    at = 8;
  } else if (StartsWith(rest, L"\\\\?\\") || StartsWith(rest, L"\\\\.\\")) {
    at = 4;
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    at = 2;
  } else {
    return full.size() >= 3 ? 3 : full.size();  // "C:\"
  }
  if (at == 4 && full.size() >= at + 2 && full[at + 1] == L':')
    return full.size() >= at + 3 ? at + 3 : full.size();  // "\\?\C:\"
  // A share: server and share name, then the separator after them.
  for (int parts = 0; parts < 2; ++parts) {
    const std::size_t next = full.find_first_of(L"\\/", at);
    if (next == Wide::npos) return full.size();
    at = next + 1;
  }
  return at;
}

Wide ExtendedPath(std::wstring_view full) {
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\"))
    return Wide(full);
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1]))
    return L"\\\\?\\UNC\\" + Wide(full.substr(2));
  return L"\\\\?\\" + Wide(full);
}

Wide JoinPath(std::wstring_view folder, std::wstring_view name) {
  Wide path(folder);
  if (!path.empty() && !IsSeparator(path.back())) path += L'\\';
  path += name;
  return path;
}

namespace {

// The text of a call that fills a buffer and, when it is too small, gives
// the size it needs (the terminating NUL counted); empty when it fails.
template <typename Call>
Wide Filled(const Call& call) {
  Wide buffer(MAX_PATH, L'\0');
  for (int tries = 0; tries < 4; ++tries) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return Wide();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n);
  }
  return Wide();
}

}  // namespace

Wide ProcessFolder() {
  return Filled([](wchar_t* at, DWORD size) {
    return win32.GetCurrentDirectoryW(size, at);
  });
}

// The system resolves ".." and the trailing dots and blanks of what the
// settings wrote, as its ANSI calls would have; the "\\?\" form the host
// then uses would take them literally. The join with the host's own folder
// is made here, so a folder past 260 characters is never asked of the
// process's current directory.
Wide FullPathFrom(const Wide& base, const Text& written) {
  if (!UsableName(written)) return Wide();
  const Wide w = WideFromAnsi(written);
  if (!written.empty() && w.empty()) return Wide();
  return FullPathFromWide(base, w);
}

Wide FullPathFromWide(const Wide& base_in, const Wide& w) {
  if (!UsableName(w)) return Wide();
  const Wide base = base_in.empty() ? ProcessFolder() : base_in;
  if (w.empty()) return base;
  if (StartsWith(w, L"\\\\?\\")) return w;
  Wide joined;
  const bool two = w.size() >= 2 && IsSeparator(w[0]) && IsSeparator(w[1]);
  const bool drive = w.size() >= 2 && w[1] == L':';
  if (two || (drive && w.size() >= 3 && IsSeparator(w[2]))) {
    joined = w;  // absolute already
  } else if (IsSeparator(w[0])) {
    joined = JoinPath(base.substr(0, RootLength(base)), w.substr(1));
  } else if (drive) {
    // The same drive as the host's folder: from there. Another drive's
    // current folder is the system's to know.
    const bool same = base.size() >= 2 && base[1] == L':' &&
                      std::towupper(base[0]) == std::towupper(w[0]);
    const std::size_t plain = StartsWith(base, L"\\\\?\\") ? 4 : 0;
    const bool same_extended = plain == 4 && base.size() >= 6 &&
                               base[5] == L':' &&
                               std::towupper(base[4]) == std::towupper(w[0]);
    joined = same || same_extended ? JoinPath(base, w.substr(2)) : w;
  } else {
    joined = JoinPath(base, w);
  }
  if (StartsWith(joined, L"\\\\?\\")) return joined;
  return Filled([&](wchar_t* at, DWORD size) {
    return win32.GetFullPathNameW(joined.c_str(), size, at, nullptr);
  });
}

Wide CommandLineWide() {
  const wchar_t* line = win32.GetCommandLineW();
  return line != nullptr ? Wide(line) : Wide();
}

Wide ModulePathWide() {
  return Filled([](wchar_t* at, DWORD size) {
    const DWORD n = win32.GetModuleFileNameW(nullptr, at, size);
    // Cut off: it gives the size it had, and asks for more room.
    return n == size ? size + MAX_PATH : n;
  });
}

namespace {

// One character of a wide text and how the job was handed it.
struct Spelling {
  std::size_t begin, end;  // its units in the wide text
  Text ansi;               // its ANSI form, '?' when it has none
  bool exact;
};

std::vector<Spelling> SpellingsOf(std::wstring_view wide) {
  std::vector<Spelling> out;
  for (std::size_t i = 0; i < wide.size();) {
    std::size_t n = 1;
    if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() &&
        IsLowSurrogate(wide[i + 1]))
      n = 2;
    Spelling s{i, i + n, Text(), true};
    if (!AnsiFromWide(wide.substr(i, n), &s.ansi, 0, &s.exact)) {
      s.ansi = "?";
      s.exact = false;
    }
    out.push_back(std::move(s));
    i += n;
  }
  return out;
}

}  // namespace

namespace {

// Where the job's name was cut from (NameJobFrom); argument -1 before any.
struct JobNamePiece {
  int argument = -1;
  std::size_t begin = 0, end = 0;
} job_name_piece;

}  // namespace

void SetJobNamePiece(int argument, std::size_t begin, std::size_t end) {
  job_name_piece = {argument, begin, end};
}

// The job's name is the piece of one argument, or of the program's path,
// that the name cut took: the characters whose spellings fill exactly
// those bytes of what the job was handed are its exact characters. The
// rest of `name` ("." and the extension) is the job's own text.
Wide ExactJobFileName(const Text& name) {
  const JobNamePiece piece = job_name_piece;
  if (piece.argument < 0) return WideFromAnsi(name);
  const Wide source = piece.argument > 0
                          ? SplitWideArgument(CommandLineWide(), piece.argument)
                          : ModulePathWide();
  Wide exact;
  Text spelled;
  std::size_t at = 0;
  for (const Spelling& c : SpellingsOf(source)) {
    const std::size_t next = at + c.ansi.size();
    if (at >= piece.begin && next <= piece.end) {
      exact.append(source, c.begin, c.end - c.begin);
      spelled += c.ansi;
    } else if (at < piece.end && next > piece.begin) {
      return WideFromAnsi(name);  // the piece cuts a character: no such name
    }
    at = next;
  }
  // A name the job was not handed from there is its own text.
  if (spelled.size() != piece.end - piece.begin ||
      name.compare(0, spelled.size(), spelled) != 0)
    return WideFromAnsi(name);
  const Text rest = name.substr(spelled.size());
  const Wide rest_wide = WideFromAnsi(rest);
  if (!rest.empty() && rest_wide.empty()) return Wide();
  return exact + rest_wide;
}

Wide JobFilePath(const Text& name) {
  if (!UsableName(name)) return Wide();
  const Wide w = ExactJobFileName(name);
  if (!name.empty() && w.empty()) return Wide();
  return FullPathFromWide(Wide(), w);
}

// The path, from the volume's root, of what a handle is open on, as the
// host resolves it (Wine names the target of a Unix link it followed).
// Not the final path by drive letter: Wine gives none past 260
// characters.
Wide PathOfHandle(void* handle) {
  const HANDLE h = static_cast<HANDLE>(handle);
  alignas(FILE_NAME_INFO) unsigned char small[sizeof(FILE_NAME_INFO) + 1024];
  if (win32.GetFileInformationByHandleEx(h, FileNameInfo, small,
                                         sizeof small)) {
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(small);
    return Wide(info->FileName, info->FileNameLength / sizeof(wchar_t));
  }
  if (win32.GetLastError() != ERROR_MORE_DATA) return Wide();
  std::vector<unsigned char> large(sizeof(FILE_NAME_INFO) + 65536);
  if (!win32.GetFileInformationByHandleEx(h, FileNameInfo, large.data(),
                                          static_cast<DWORD>(large.size())))
    return Wide();
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(large.data());
  return Wide(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

bool SameNameAnyCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  return win32.CompareStringOrdinal(a.data(), static_cast<int>(a.size()),
                                    b.data(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_EQUAL;
}

Text SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD n = win32.FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  Text out;
  if (n != 0 && text != nullptr) {
    out = Spelled(std::wstring_view(text, n));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' ||
                            out.back() == ' ' || out.back() == '.'))
      out.pop_back();
    for (char& c : out)
      if (c == '\r' || c == '\n') c = ' ';
  }
  if (text != nullptr) win32.LocalFree(text);
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

// The table's codes are Windows' own for the causes they name, so those
// errors keep their number; any other keeps it too unless it collides.
int Win32ErrorCode(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
      return static_cast<int>(error);
    case ERROR_SHARING_VIOLATION:
      return kHeldCode;
    default:
      return UnmappedCode(static_cast<int>(error));
  }
}

HostStatus ErrorStatus(unsigned long code) {
  return {Win32ErrorCode(code), SystemErrorText(code)};
}

}  // namespace fsw
