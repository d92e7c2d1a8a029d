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
    std::string utf8;     // UTF-8 names: the encoded C1 controls, U+2028, U+2029 too
  };
  const Case kCases[] = {
      {"plain name.txt", "plain name.txt", "plain name.txt"},
      {"a\nfoldersweep: night: x\r\n\x1b[2K\rb", "a?foldersweep: night: x???[2K?b",
       "a?foldersweep: night: x???[2K?b"},
      {std::string("nul\0in\x7f", 7), "nul?in?", "nul?in?"},
      // NEL, CSI, U+2028 and U+2029 are line breaks or controls only to a
      // reader that decodes UTF-8.
      {"x\xc2\x85 -- Delete: passwd", "x\xc2\x85 -- Delete: passwd", "x? -- Delete: passwd"},
      {"\xc2\x9b" "2K\xe2\x80\xa8y\xe2\x80\xa9", "\xc2\x9b" "2K\xe2\x80\xa8y\xe2\x80\xa9",
       "?2K?y?"},
      // Neighbours of the hidden ones stay: U+00A0, U+2027, U+202A, a lone
      // lead byte at the end, an encoded C1 cut short.
      {"\xc2\xa0\xe2\x80\xa7\xe2\x80\xaa\xc2", "\xc2\xa0\xe2\x80\xa7\xe2\x80\xaa\xc2",
       "\xc2\xa0\xe2\x80\xa7\xe2\x80\xaa\xc2"},
      {"\xe2\x80", "\xe2\x80", "\xe2\x80"},
      // Code page 932 and 1252 bytes are the name's own.
      {"\x95\x5c\x82\xa0\x85\x9b.txt", "\x95\x5c\x82\xa0\x85\x9b.txt",
       "\x95\x5c\x82\xa0\x85\x9b.txt"},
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
TEST(ShownText, RuleFollowsTheHost) {
  EXPECT_TRUE(HostProfile{}.shown.utf8);
}

}  // namespace
}  // namespace fsw
