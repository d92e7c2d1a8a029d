// The one way text from the file system is shown.
#include "base/shown_text.h"

namespace fsw {

namespace {

// Bytes that may begin something to hide: a control byte, or the first
// byte of an encoded C1 control (C2 80..9F) or of U+2028/U+2029 (E2 80 A8/A9).
inline bool MayHide(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xE2;
}

// Bytes of the hidden sequence starting at text[i] under the UTF-8 rule;
// 0 when none starts there.
std::size_t HiddenUtf8(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  if (at(i) == 0xC2 && i + 1 < text.size() && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F)
    return 2;
  if (at(i) == 0xE2 && i + 2 < text.size() && at(i + 1) == 0x80 &&
      (at(i + 2) == 0xA8 || at(i + 2) == 0xA9))
    return 3;
  return 0;
}

}  // namespace

void AppendShownText(Text& out, std::string_view text, ShownTextRule rule) {
  std::size_t done = 0;  // text[0, done) is in out
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (!MayHide(b)) continue;  // the common case: nothing to do
    std::size_t width = b < 0x20 || b == 0x7F ? 1 : 0;
    if (width == 0 && rule.utf8) width = HiddenUtf8(text, i);
    if (width == 0) continue;
    out.append(text.data() + done, i - done);
    out += '?';
    i += width - 1;
    done = i + 1;
  }
  out.append(text.data() + done, text.size() - done);
}

Text ShownText(std::string_view text, ShownTextRule rule) {
  Text out;
  out.reserve(text.size());
  AppendShownText(out, text, rule);
  return out;
}

}  // namespace fsw
