// Names and paths of the Win32 host: the job's text in the ANSI code page on
// one side, the system's wide text on the other. Every name the host hands
// the system is wide and absolute, in the "\\?\" form, so neither the
// system's best-fit conversion nor its 260-character limit decides which
// file a call reaches. No OS header here: the tests include it as it is.
#pragma once

#include <string>
#include <string_view>

#include "base/types.h"
#include "host/host.h"

namespace fsw {

using Wide = std::wstring;

/// The wide form of ANSI text, as the system's ANSI calls would read it
/// (`code_page` 0: the system's ANSI code page).
Wide WideFromAnsi(const Text& ansi, unsigned code_page = 0);

/// ANSI text of a wide name without best fit: a character the code page
/// cannot spell exactly becomes '?'. `exact` (when given) tells whether
/// every character had its own form. False when the system could not
/// convert it at all.
bool AnsiFromWide(std::wstring_view wide, Text* ansi, unsigned code_page = 0,
                  bool* exact = nullptr);

/// The same for a message: a name that cannot be converted reads as '?'s.
Text Spelled(std::wstring_view wide);

/// True when `name` names an entry of a folder and nothing else: not empty,
/// no folder part, drive, stream or wildcard, neither "." nor "..".
bool IsBareName(std::wstring_view name);

/// Where the first component of an absolute path begins: after "C:\", after
/// "\\server\share\", after "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t RootLength(std::wstring_view full);

/// The "\\?\" form of an absolute path: "C:\x" gives "\\?\C:\x",
/// "\\server\share" gives "\\?\UNC\server\share"; one already in that form
/// (or a "\\.\" device path) stays as it is.
Wide ExtendedPath(std::wstring_view full);

/// `name` appended to the folder `folder` with one backslash between.
Wide JoinPath(std::wstring_view folder, std::wstring_view name);

/// The process's current directory as the system holds it; empty when the
/// system cannot say.
Wide ProcessFolder();

/// The absolute path of `written` (relative, drive-relative, rooted or
/// absolute, '/' or '\') taken from `base` (an absolute folder; empty: the
/// process's current directory), resolved by the system's own rules ("..",
/// ".", a trailing dot or blank), not yet in the "\\?\" form. Empty when
/// the system refuses the name.
Wide FullPathFrom(const Wide& base, const Text& written);

/// The same for a wide `written`.
Wide FullPathFromWide(const Wide& base, const Wide& written);

/// The process's wide command line, as the system holds it.
Wide CommandLineWide();

/// The running program's full path, wide; empty when the system cannot say.
Wide ModulePathWide();

/// Records where the job's name was cut from (CommandLine::NameJobFrom):
/// bytes `begin` to `end` of argument `argument` as the job was handed it,
/// or of the program's path for 0.
void SetJobNamePiece(int argument, std::size_t begin, std::size_t end);

/// The exact wide name of a file the job names after itself (`<job>.ini`,
/// `<job>.log`): the job's name was handed over without best fit, with '?'
/// for what the code page cannot spell, and is here read back as the
/// characters of the piece of the argument or program path it was cut
/// from; as converted from `name` when it is no such piece.
Wide ExactJobFileName(const Text& name);

/// The absolute path of such a file, in the folder the process started in.
Wide JobFilePath(const Text& name);

/// The path from the volume's root of what `handle` (a HANDLE) is open on,
/// as the system resolves it; empty when the system gives none.
Wide PathOfHandle(void* handle);

/// True when two names are one on Windows: equal but for letter case.
bool SameNameAnyCase(std::wstring_view a, std::wstring_view b);

/// The system's text for an error code, in the ANSI code page, on one line.
Text SystemErrorText(unsigned long code);

/// The log's code for a Win32 error (host/code_table.h).
int Win32ErrorCode(unsigned long error);

/// The failure of a call that ended in that Win32 error: its code in the
/// log's table and the system's text for the error.
HostStatus ErrorStatus(unsigned long code);

}  // namespace fsw
