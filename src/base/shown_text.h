// How text that came from the file system (names, link texts, paths built
// from them) is shown to a person or a monitor: in the log's delete lines,
// the preview's lines and every notice on standard error. A name is the
// file system's to choose, so it must never end a line, begin a false one
// or drive a terminal; what is deleted is always the real name.
#pragma once

#include <string_view>

#include "base/types.h"

namespace fsw {

// Which characters a reader may take for a line break or a terminal's
// control besides the bytes below 0x20 and DEL.
struct ShownTextRule {
  // Names are UTF-8 (the POSIX hosts): the C1 controls (U+0080 to U+009F:
  // NEL, CSI ...), LINE SEPARATOR, PARAGRAPH SEPARATOR and the bidi
  // controls too, however they are spelt: well-formed, in an overlong or
  // otherwise ill-formed form that a lax decoder still reads as one of
  // them, or as a byte 80 to 9F of its own, which an 8-bit reader takes
  // for a C1 control. A Windows code page spells none of these (its bytes
  // 80 to 9F are letters or lead bytes), so there it stays off and every
  // name a Windows host can hold shows exactly as it is.
  bool utf8 = false;
};

// Appends `text` to `out`, each byte below 0x20 and DEL written as '?',
// and under the UTF-8 rule each sequence that reads as a C0 or C1
// control, DEL, U+2028, U+2029 or a bidi control (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) as one '?', and so each byte 80 to
// 9F that continues no well-formed sequence. Well-formed UTF-8 without
// these, and stray bytes A0 to FF, stay as they are.
void AppendShownText(Text& out, std::string_view text, ShownTextRule rule);

// The same as a text of its own.
Text ShownText(std::string_view text, ShownTextRule rule);

}  // namespace fsw
