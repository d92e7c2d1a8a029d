// The one way text from the file system is shown.
#include "base/shown_text.h"

#include <gtest/gtest.h>

#include "base/host_profile.h"

namespace fsw {
namespace {

TEST(ShownText, ControlsBecomeOneQuestionMarkEach) {
  struct Case {
    std::string text;
    std::string windows;  // code-page names: control bytes and DEL only
    std::string
        utf8;  // UTF-8 names: C1 controls, U+2028, U+2029, bidi controls too
  };
  const Case kCases[] = {
      {"plain name.txt", "plain name.txt", "plain name.txt"},
      {"a\nfoldersweep: night: x\r\n\x1b[2K\rb",
       "a?foldersweep: night: x???[2K?b", "a?foldersweep: night: x???[2K?b"},
      {std::string("nul\0in\x7f", 7), "nul?in?", "nul?in?"},
      // NEL, CSI, U+2028 and U+2029 are line breaks or controls only to a
      // reader that decodes UTF-8.
      {"x\xc2\x85 -- Delete: passwd", "x\xc2\x85 -- Delete: passwd",
       "x? -- Delete: passwd"},
      {"\xc2\x9b"
       "2K\xe2\x80\xa8y\xe2\x80\xa9",
       "\xc2\x9b"
       "2K\xe2\x80\xa8y\xe2\x80\xa9",
       "?2K?y?"},
      // Neighbours of the hidden ones stay: U+00A0, U+2027, U+202F, U+2065,
      // U+206A, U+200D, U+061B, a lone lead byte at the end.
      {"\xc2\xa0\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8d"
       "\xd8\x9b\xc2",
       "\xc2\xa0\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8d"
       "\xd8\x9b\xc2",
       "\xc2\xa0\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8d"
       "\xd8\x9b\xc2"},
      // Well-formed characters whose continuation bytes lie in 80..9F are
      // whole characters (A with ring, A with macron, a CJK one, an emoji).
      {"\xc3\x85\xc4\x80\xe4\xb8\x80\xf0\x9f\x98\x80",
       "\xc3\x85\xc4\x80\xe4\xb8\x80\xf0\x9f\x98\x80",
       "\xc3\x85\xc4\x80\xe4\xb8\x80\xf0\x9f\x98\x80"},
      // Bidi controls redraw a line for a viewer that honours them: the
      // embeddings and overrides, the isolates, the marks.
      {"d\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae -- "
       "Delete",
       "d\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae -- "
       "Delete",
       "d????? -- Delete"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9\xe2\x80\x8e\xe2\x80"
       "\x8f\xd8\x9c",
       "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9\xe2\x80\x8e\xe2\x80"
       "\x8f\xd8\x9c",
       "???????"},
      // Overlong and other ill-formed forms of a control, as a lax decoder
      // reads them: LF, NEL in three, four and five bytes, U+202E in four,
      // DEL in two.
      {"a\xc0\x8a"
       "b\xe0\x82\x85"
       "c\xf0\x80\x82\x85"
       "d\xf8\x80\x80\x82\x85"
       "e\xf0\x82\x80\xae"
       "f\xc1\xbf",
       "a\xc0\x8a"
       "b\xe0\x82\x85"
       "c\xf0\x80\x82\x85"
       "d\xf8\x80\x80\x82\x85"
       "e\xf0\x82\x80\xae"
       "f\xc1\xbf",
       "a?b?c?d?e?f?"},
      // A byte 80..9F that no well-formed sequence takes in is a C1 control
      // to an 8-bit reader (9B: CSI, 9D: OSC); A0..FF are letters there. A
      // sequence cut short, or one that is ill-formed but reads as nothing
      // hidden (a surrogate, an overlong 'A'), keeps its lead byte, and its
      // continuation bytes are stray ones.
      {"\x9b"
       "2K\x9d"
       "0;x\x07\x85\xa0\xe9\xff",
       "\x9b"
       "2K\x9d"
       "0;x?\x85\xa0\xe9\xff",
       "?2K?0;x??\xa0\xe9\xff"},
      {"\xe2\x80", "\xe2\x80", "\xe2?"},
      {"\xed\xa0\x80\xc1\x81\xe2\x80\xa8\x80",
       "\xed\xa0\x80\xc1\x81\xe2\x80\xa8\x80", "\xed\xa0?\xc1???"},
      // Code page 932 and 1252 bytes are the name's own on a Windows host;
      // read as UTF-8 their bytes 80..9F are stray ones.
      {"\x95\x5c\x82\xa0\x85\x9b.txt", "\x95\x5c\x82\xa0\x85\x9b.txt",
       "?\x5c?\xa0??.txt"},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ShownText(c.text, ShownTextRule{false}), c.windows) << c.windows;
    EXPECT_EQ(ShownText(c.text, ShownTextRule{true}), c.utf8) << c.utf8;
  }
}

TEST(ShownText, AppendsAfterWhatIsThere) {
  Text out = "link ";
  AppendShownText(out, "a\tb", ShownTextRule{true});
  EXPECT_EQ(out, "link a?b");
}

// The rule is the host's profile's: a POSIX host's by default, which shows
// by the UTF-8 rule; each real host's own is tested with that host
// (tests/host/posix, tests/host/win32: the Windows host's rule is off).
TEST(ShownText, RuleFollowsTheHost) { EXPECT_TRUE(HostProfile{}.shown.utf8); }

}  // namespace
}  // namespace fsw
