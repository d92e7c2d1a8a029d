// The Windows-style split of a whole command line into its arguments.
#include "host/argument_split.h"

#include <cstddef>
#include <string_view>

namespace fsw {

namespace {

bool IsSeparator(unsigned char c) { return c >= 0x01 && c <= 0x20; }

}  // namespace

Text SplitArgument(const Text& line, int n, const CodePage& cp) {
  // A NUL ends the command line.
  const std::size_t end = line.find('\0') == Text::npos ? line.size()
                                                         : line.find('\0');
  const std::string_view text(line.data(), end);
  std::size_t pos = 0;
  Text arg;
  for (int found = 0; found <= n; ++found) {
    for (;;) {
      while (pos < end && IsSeparator(static_cast<unsigned char>(line[pos])))
        ++pos;
      // An empty pair of quotes before an argument is dropped.
      if (pos + 1 < end && line[pos] == '"' && line[pos + 1] == '"') {
        pos += 2;
        continue;
      }
      break;
    }
    arg.clear();
    bool quoted = false;
    while (pos < end) {
      const unsigned char c = static_cast<unsigned char>(line[pos]);
      if (c == '"') {
        quoted = !quoted;
        ++pos;
        continue;
      }
      if (!quoted && IsSeparator(c)) break;
      // A double-byte character is taken whole.
      const std::size_t width = cp.CharWidth(text, pos);
      arg.append(line, pos, width);
      pos += width;
    }
    if (arg.empty()) return Text();  // only at the end of the line
  }
  return arg;
}

}  // namespace fsw
