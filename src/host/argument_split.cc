// The Windows-style split of a whole command line into its arguments, of
// the ANSI line and of the wide one, by one rule.
#include "host/argument_split.h"

#include <cstddef>
#include <string_view>

namespace fsw {

namespace {

template <typename Char>
bool IsSeparator(Char c) {
  return c >= 0x01 && c <= 0x20;
}

// `width(text, pos)`: how many units the character at `pos` takes.
template <typename Char, typename Width>
std::basic_string<Char> Split(std::basic_string_view<Char> line, int n,
                              const Width& width) {
  // A NUL ends the command line.
  const std::size_t nul = line.find(Char(0));
  const std::size_t end =
      nul == std::basic_string_view<Char>::npos ? line.size() : nul;
  const std::basic_string_view<Char> text = line.substr(0, end);
  const Char quote = Char('"');
  std::size_t pos = 0;
  std::basic_string<Char> arg;
  for (int found = 0; found <= n; ++found) {
    for (;;) {
      while (pos < end && IsSeparator(text[pos])) ++pos;
      // An empty pair of quotes before an argument is dropped.
      if (pos + 1 < end && text[pos] == quote && text[pos + 1] == quote) {
        pos += 2;
        continue;
      }
      break;
    }
    arg.clear();
    bool quoted = false;
    while (pos < end) {
      const Char c = text[pos];
      if (c == quote) {
        quoted = !quoted;
        ++pos;
        continue;
      }
      if (!quoted && IsSeparator(c)) break;
      // A double-byte character is taken whole.
      const std::size_t w = width(text, pos);
      arg.append(text.substr(pos, w));
      pos += w;
    }
    if (arg.empty()) return {};  // only at the end of the line
  }
  return arg;
}

}  // namespace

Text SplitArgument(const Text& line, int n, const CodePage& cp) {
  return Split<char>(
      std::string_view(line), n,
      [&cp](std::string_view t, std::size_t i) { return cp.CharWidth(t, i); });
}

std::wstring SplitWideArgument(std::wstring_view line, int n) {
  return Split<wchar_t>(
      line, n, [](std::wstring_view, std::size_t) { return std::size_t{1}; });
}

}  // namespace fsw
