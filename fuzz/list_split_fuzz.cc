// Fuzz target: the comma/blank list split, without lead bytes, with the
// lead bytes of a double-byte code page, and under UTF-8. The split may drop
// separators (commas), blanks and quotes, but never any other byte, never
// adds one and keeps the bytes in order; the masks are the items trimmed.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "settings/settings.h"

namespace {

bool Droppable(unsigned char c) {
  return c == ',' || c == '"' || (c >= 1 && c <= 0x20);
}

fsw::Text Kept(const fsw::Text& t) {
  fsw::Text out;
  for (char c : t)
    if (!Droppable(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

void Check(const fsw::Text& text, const fsw::CodePage& cp) {
  const std::vector<fsw::Text> items = fsw::SplitList(text, cp);
  fsw::Text joined;
  std::size_t bytes = 0;
  for (const fsw::Text& item : items) {
    joined += Kept(item);
    bytes += item.size();
  }
  FUZZ_CHECK(joined == Kept(text));
  FUZZ_CHECK(bytes <= text.size());
  // Without quotes or lead bytes an item holds no separator and no blank.
  if (text.find('"') == fsw::Text::npos && cp.lead == fsw::CodePage{}.lead) {
    for (const fsw::Text& item : items)
      for (char c : item) FUZZ_CHECK(!Droppable(static_cast<unsigned char>(c)));
  }
  const std::vector<fsw::Text> masks = fsw::OffFileMasks(text, cp);
  FUZZ_CHECK(masks.size() == items.size());
  for (std::size_t i = 0; i < masks.size(); ++i)
    FUZZ_CHECK(masks[i] == fsw::Trim(items[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fsw::Text text(reinterpret_cast<const char*>(data), size);
  Check(text, fsw::fuzz::SingleByte());
  Check(text, fsw::fuzz::DoubleByte());
  Check(text, fsw::fuzz::Utf8());
  return 0;
}
