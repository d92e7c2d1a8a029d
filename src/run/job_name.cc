// Finding the job's name: the command-line split and the name cut.
#include <cstddef>

#include "run/run.h"

namespace fsw {

namespace {

bool IsSeparator(unsigned char c) { return c >= 0x01 && c <= 0x20; }

}  // namespace

Text SplitArgument(const Text& line, int n, const CodePage& cp) {
  // A NUL ends the command line.
  const std::size_t end = line.find('\0') == Text::npos ? line.size()
                                                         : line.find('\0');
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
      const std::size_t width = (cp.IsLead(c) && pos + 1 < end) ? 2 : 1;
      arg.append(line, pos, width);
      pos += width;
    }
    if (arg.empty()) return Text();  // only at the end of the line
  }
  return arg;
}

Text NameCut(const Text& s, const CodePage& cp) {
  // A byte is the second byte of a double-byte character when the run of
  // lead bytes directly before it has odd length; such a byte never counts
  // as a delimiter, whatever its value.
  auto last_of = [&cp](const Text& t, const char* delimiters) {
    std::size_t found = Text::npos;
    std::size_t lead_run = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      const bool second_byte = lead_run % 2 == 1;
      if (!second_byte) {
        for (const char* d = delimiters; *d; ++d)
          if (c == static_cast<unsigned char>(*d)) found = i;
      }
      lead_run = cp.IsLead(c) ? lead_run + 1 : 0;
    }
    return found;
  };
  const std::size_t dir = last_of(s, "\\:");
  const Text rest = dir == Text::npos ? s : s.substr(dir + 1);
  const std::size_t ext = last_of(rest, ".\\:");
  if (ext != Text::npos && rest[ext] == '.') return rest.substr(0, ext);
  return rest;
}

Text DeriveJobName(const Text& argument1, const Text& executable_path,
                   const CodePage& cp) {
  Text name = NameCut(argument1, cp);
  if (name.empty()) name = NameCut(executable_path, cp);
  return name;
}

}  // namespace fsw
