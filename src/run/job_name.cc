// Finding the job's name: the name cut of argument 1 or of the program.
#include "run/job_name.h"

#include <cstddef>

namespace fsw {

// The directory part ends at the last '\\' or ':', and the extension is sought only in what
// follows: "C:\jobs\night.ini" gives begin 8 and end 13, "night". With no '.' the span runs to the
// text's end, and ".ini" gives an empty span.
NameSpan NameSpanOf(const Text& s, const CodePage& cp) {
  const std::size_t dir = LastDelimiter(s, "\\:", cp);
  const std::size_t begin = dir == Text::npos ? 0 : dir + 1;
  const Text rest = s.substr(begin);
  const std::size_t ext = LastDelimiter(rest, ".\\:", cp);
  if (ext != Text::npos && rest[ext] == '.') return {begin, begin + ext};
  return {begin, s.size()};
}

Text NameCut(const Text& s, const CodePage& cp) {
  const NameSpan span = NameSpanOf(s, cp);
  return s.substr(span.begin, span.end - span.begin);
}

Text DeriveJobName(const Text& argument1, const Text& executable_path,
                   const CodePage& cp, JobNameSource* source) {
  JobNameSource from{1, NameSpanOf(argument1, cp)};
  const Text* text = &argument1;
  // An empty cut, as of "" or ".ini", falls back to the executable path, reported as argument 0.
  if (from.span.end == from.span.begin) {
    from = {0, NameSpanOf(executable_path, cp)};
    text = &executable_path;
  }
  if (source != nullptr) *source = from;
  return text->substr(from.span.begin, from.span.end - from.span.begin);
}

bool RelativeFolder(const Text& folder, const Text& folder_ends) {
  // An empty folder is never relative, nor is one that begins with any of `folder_ends`.
  if (folder.empty() || folder_ends.find(folder[0]) != Text::npos) return false;
  const bool drives = folder_ends.find(':') != Text::npos;
  return !(drives && folder.size() >= 2 && folder[1] == ':');
}

}  // namespace fsw
