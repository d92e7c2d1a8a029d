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
  // Names are UTF-8 (the POSIX hosts): the encoded C1 controls (U+0080 to
  // U+009F: NEL, CSI ...), LINE SEPARATOR and PARAGRAPH SEPARATOR too. A
  // Windows code page spells none of these, so there it stays off and
  // every name a Windows host can hold shows exactly as it is.
  bool utf8 = false;
};

// Appends `text` to `out`, each byte below 0x20 and DEL written as '?',
// and under the UTF-8 rule each encoded C1 control, U+2028 and U+2029 as
// one '?'. Every other byte stays as it is.
void AppendShownText(Text& out, std::string_view text, ShownTextRule rule);

// The same as a text of its own.
Text ShownText(std::string_view text, ShownTextRule rule);

}  // namespace fsw
