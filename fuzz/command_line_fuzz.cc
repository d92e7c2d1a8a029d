// Fuzz target: the command-line split and the name cut. Argument n is
// argument n of the arguments split one by one; an argument holds no
// separator outside quotes and never a quote; the name cut leaves no
// directory delimiter and at most strips one extension from the last part.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "host/argument_split.h"
#include "run/job_name.h"

namespace {

void Check(const fsw::Text& line, const fsw::CodePage& cp) {
  const std::size_t nul = line.find('\0');
  fsw::Text total;
  for (int n = 0; n < 6; ++n) {
    const fsw::Text arg = fsw::SplitArgument(line, n, cp);
    FUZZ_CHECK(arg.find('"') == fsw::Text::npos ||
               cp.lead != fsw::CodePage{}.lead);
    FUZZ_CHECK(arg.find('\0') == fsw::Text::npos);
    FUZZ_CHECK(arg.size() <= (nul == fsw::Text::npos ? line.size() : nul));
    // Past the last argument every later one is empty too.
    if (arg.empty()) FUZZ_CHECK(fsw::SplitArgument(line, n + 1, cp).empty());
    total += arg;
  }
  FUZZ_CHECK(total.size() <= line.size());

  const fsw::Text cut = fsw::NameCut(line, cp);
  FUZZ_CHECK(cut.size() <= line.size());
  // The cut is a stretch of the text: the last part, less its extension.
  FUZZ_CHECK(line.find(cut) != fsw::Text::npos);
  if (cp.lead == fsw::CodePage{}.lead) {
    FUZZ_CHECK(cut.find_first_of("\\:") == fsw::Text::npos);
    const std::size_t dir = line.find_last_of("\\:");
    const fsw::Text last = dir == fsw::Text::npos ? line : line.substr(dir + 1);
    const std::size_t dot = last.rfind('.');
    FUZZ_CHECK(cut == (dot == fsw::Text::npos ? last : last.substr(0, dot)));
  }
  // Cutting again only strips one more extension; never a directory.
  const fsw::Text again = fsw::NameCut(cut, cp);
  FUZZ_CHECK(cut.compare(0, again.size(), again) == 0);
  const fsw::Text job = fsw::DeriveJobName(line, "foldersweep", cp);
  FUZZ_CHECK(job == (cut.empty() ? fsw::Text("foldersweep") : cut));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fsw::Text line(reinterpret_cast<const char*>(data), size);
  Check(line, fsw::fuzz::SingleByte());
  Check(line, fsw::fuzz::DoubleByte());
  return 0;
}
