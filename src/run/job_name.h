// The job's name: the name cut of argument 1, else of the executable path.
#pragma once

#include <cstddef>

#include "base/types.h"

namespace fsw {

// The text without directory part (cut at '\\' or ':') and last extension.
Text NameCut(const Text& text, const CodePage& cp);

// Where the name that NameCut gives begins and ends within a text.
struct NameSpan {
  std::size_t begin;
  std::size_t end;
};
NameSpan NameSpanOf(const Text& text, const CodePage& cp);

// Where the job's name was cut from: argument 1, or the executable path
// (argument 0), and the name's place within it.
struct JobNameSource {
  int argument = 0;
  NameSpan span{0, 0};
};

// The job name from argument 1, else from the executable path; `source`,
// when given, says which and where.
Text DeriveJobName(const Text& argument1, const Text& executable_path,
                   const CodePage& cp, JobNameSource* source = nullptr);

// True when `folder` starts from the current directory: it begins with
// none of `folder_ends` (the host's folder separators, ':' among them
// where a drive letter is written) and, where ':' is one, has no drive.
bool RelativeFolder(const Text& folder, const Text& folder_ends);

}  // namespace fsw
