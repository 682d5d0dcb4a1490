#pragma once
// Names that come from outside (file names, port names) as they are shown
// in the log, in messages and on a terminal: readable, and unable to forge a
// line, move the cursor, retitle a terminal or turn text around.
#include <string>
#include <string_view>

// name with every control character (C0, DEL, C1) escaped as \n, \r, \t or
// \xNN (C1 as \u0080 to \u009f), the bidirectional controls and the line and
// paragraph separators as \uNNNN, and each byte that is not part of UTF-8 as
// \xNN. Everything else, the backslash too, stays as it is, so a clean name
// shows unchanged and a shown name shows the same again. For reading only:
// the real name is what is opened.
std::string DisplayName(std::string_view name);
