// Fuzz target: the settings reader over whole file bytes. Every section and
// key the parse found is read back, and the read must give the value of the
// last matching key of the last matching section, found here by a plain
// search of the parsed copy; the job's own three keys are read as the run
// reads them.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "settings/settings.h"

namespace {

bool IsTrimmed(const fsw::Text& t) {
  return t.empty() || (static_cast<unsigned char>(t.front()) > 0x20 &&
                       static_cast<unsigned char>(t.back()) > 0x20);
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameName(const fsw::Text& a, const fsw::Text& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The last section named `section`, then the last key in it named `key`.
fsw::Text Expected(const fsw::LoadedSettings& s, const fsw::Text& section,
                   const fsw::Text& key) {
  const fsw::SettingsSection* last = nullptr;
  for (const auto& sec : s.sections)
    if (SameName(sec.name, section)) last = &sec;
  if (last == nullptr) return "<none>";
  fsw::Text value = "<none>";
  for (const auto& e : last->entries)
    if (!e.keyless && SameName(e.key, key)) value = e.value;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fsw::Text bytes(reinterpret_cast<const char*>(data), size);
  const fsw::LoadedSettings s = fsw::ParseSettings(bytes);
  const std::size_t nul = bytes.find('\0');
  const fsw::Text before_nul = bytes.substr(0, nul);
  for (const auto& sec : s.sections) {
    FUZZ_CHECK(IsTrimmed(sec.name));
    // Names and values never hold a line end, and nothing after a NUL.
    FUZZ_CHECK(sec.name.find_first_of("\r\n") == fsw::Text::npos);
    FUZZ_CHECK(before_nul.find(sec.name) != fsw::Text::npos);
    for (const auto& e : sec.entries) {
      FUZZ_CHECK(IsTrimmed(e.key) && IsTrimmed(e.value));
      FUZZ_CHECK(e.key.find_first_of("\r\n") == fsw::Text::npos);
      FUZZ_CHECK(e.value.find_first_of("\r\n") == fsw::Text::npos);
      FUZZ_CHECK(e.keyless || e.key.find('=') == fsw::Text::npos);
      FUZZ_CHECK(e.value.empty() ||
                 before_nul.find(e.value) != fsw::Text::npos);
      const fsw::Text want = Expected(s, sec.name, e.key);
      const fsw::Text got = fsw::ReadText(s, sec.name, e.key, "<none>");
      FUZZ_CHECK(got == want);
    }
  }
  // The run's own reads: a value or its default, and the integer read
  // agrees with converting the text read.
  const fsw::Text folder = fsw::ReadText(s, "Folder", "FolderName", "");
  FUZZ_CHECK(IsTrimmed(folder));
  const fsw::Text period = fsw::ReadText(s, "Period", "PreservePeriod", "");
  const auto converted = fsw::ConvertInteger(period);
  FUZZ_CHECK(fsw::ReadInteger(s, "Period", "PreservePeriod", 7) ==
             (converted ? *converted : 7));
  const std::int32_t days = fsw::NegatedDayCount(converted ? *converted : 7);
  FUZZ_CHECK(days <= 0);
  fsw::OffFileMasks(fsw::ReadText(s, "Folder", "OffFile", ""),
                    fsw::fuzz::SingleByte());
  return 0;
}
