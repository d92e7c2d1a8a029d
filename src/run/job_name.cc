// Finding the job's name: the name cut, and the preview's reading of its
// own program name.
#include <cstddef>

#include "run/run.h"

namespace fsw {

namespace {

// Position of the last character of `t` that is one of `delimiters`, or
// npos. The second byte of a double-byte character is never a delimiter,
// whatever its value.
std::size_t LastDelimiter(const Text& t, const char* delimiters,
                          const CodePage& cp) {
  std::size_t found = Text::npos;
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t width = cp.CharWidth(t, i);
    if (width == 1) {
      for (const char* d = delimiters; *d; ++d)
        if (t[i] == *d) found = i;
    }
    i += width;
  }
  return found;
}

// Where the name that NameCut gives begins and ends within `s`.
struct NameSpan {
  std::size_t begin;
  std::size_t end;
};

NameSpan NameSpanOf(const Text& s, const CodePage& cp) {
  const std::size_t dir = LastDelimiter(s, "\\:", cp);
  const std::size_t begin = dir == Text::npos ? 0 : dir + 1;
  const Text rest = s.substr(begin);
  const std::size_t ext = LastDelimiter(rest, ".\\:", cp);
  if (ext != Text::npos && rest[ext] == '.') return {begin, begin + ext};
  return {begin, s.size()};
}

}  // namespace

Text NameCut(const Text& s, const CodePage& cp) {
  const NameSpan span = NameSpanOf(s, cp);
  return s.substr(span.begin, span.end - span.begin);
}

Text DropPreviewSuffix(const Text& path, const CodePage& cp) {
  static constexpr char kSuffix[] = "-preview";
  constexpr std::size_t kLength = sizeof kSuffix - 1;
  const NameSpan span = NameSpanOf(path, cp);
  if (span.end - span.begin < kLength ||
      path.compare(span.end - kLength, kLength, kSuffix) != 0)
    return path;
  // The hyphen must be a character of its own, not the tail of a
  // double-byte one.
  const std::size_t at = span.end - kLength;
  std::size_t i = span.begin;
  while (i < at) i += cp.CharWidth(path, i);
  if (i != at) return path;
  return path.substr(0, at) + path.substr(span.end);
}

Text DeriveJobName(const Text& argument1, const Text& executable_path,
                   const CodePage& cp) {
  Text name = NameCut(argument1, cp);
  if (name.empty()) name = NameCut(executable_path, cp);
  return name;
}

}  // namespace fsw
