// The one way text from the file system is shown.
#include "base/shown_text.h"

namespace fsw {

namespace {

// Code points that a reader may take for a line break or a terminal's
// control, or that turn the direction in which the rest of a line is
// drawn: C0 and C1 controls, DEL, LINE and PARAGRAPH SEPARATOR, and the
// bidi embeddings, overrides, isolates and marks.
bool HiddenCodePoint(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x200E || c == 0x200F || c == 0x061C;
}

// A sequence as a lax decoder reads it: the lead byte says how many
// continuation bytes follow, and the value is taken whether or not it was
// written in its shortest form, lies past U+10FFFF or is a surrogate.
// Such decoders (old ones, and some terminals) turn C0 8A into a line feed.
struct LaxSequence {
  char32_t value = 0;
  std::size_t width = 0;  // 0: no sequence starts here
  bool well_formed = false;
};

LaxSequence ReadLax(std::string_view text, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  std::size_t width;
  char32_t value;
  if (lead < 0xC0) return {};  // ASCII or a continuation byte
  if (lead < 0xE0) {
    width = 2, value = lead & 0x1F;
  } else if (lead < 0xF0) {
    width = 3, value = lead & 0x0F;
  } else if (lead < 0xF8) {
    width = 4, value = lead & 0x07;
  } else if (lead < 0xFC) {
    width = 5, value = lead & 0x03;
  } else if (lead < 0xFE) {
    width = 6, value = lead & 0x01;
  } else {
    return {};
  }
  if (text.size() - i < width) return {};
  for (std::size_t k = 1; k < width; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return {};
    value = value << 6 | (c & 0x3F);
  }
  // The least value each width may carry; anything less is an overlong form.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool well_formed = width <= 4 && value >= kLeast[width] &&
                           value <= 0x10FFFF &&
                           (value < 0xD800 || value > 0xDFFF);
  return {value, width, well_formed};
}

// Bytes of the hidden text starting at text[i], 0 when it is shown as it
// is; `*kept` is set to the bytes of a well-formed character shown whole,
// so that its continuation bytes are not taken for stray ones.
std::size_t HiddenUtf8(std::string_view text, std::size_t i,
                       std::size_t* kept) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  const LaxSequence s = ReadLax(text, i);
  if (s.width != 0 && HiddenCodePoint(s.value)) return s.width;
  if (s.well_formed) {
    *kept = s.width;
    return 0;
  }
  // A byte no well-formed sequence takes in: 80 to 9F are the C1 controls
  // to a reader of an 8-bit code (Latin-1, an 8-bit terminal: 9B is CSI);
  // A0 to FF are letters and signs there.
  return b <= 0x9F ? 1 : 0;
}

}  // namespace

void AppendShownText(Text& out, std::string_view text, ShownTextRule rule) {
  std::size_t done = 0;  // text[0, done) is in out
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t width = b < 0x20 || b == 0x7F ? 1 : 0;
    if (width == 0) {
      if (b < 0x80 || !rule.utf8) continue;  // the common case: nothing to do
      std::size_t kept = 0;
      width = HiddenUtf8(text, i, &kept);
      if (width == 0) {
        if (kept != 0) i += kept - 1;
        continue;
      }
    }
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
