#pragma once
// Qt SerialPort hands on a system error as its text only (errorString()),
// while our errors carry the system's code (TransferError::Code(), and
// "(Error: N)" in the message). These find the code again, and serve only
// where Qt's text is all there is: a code the system gives as a number (a
// probe, the direct write, a line check, a lock) is taken as it is.
//
// Fragile by nature: the code is found by matching the text against
// qt_error_string() of every code up to the system's highest, so it holds
// only while Qt builds its texts with qt_error_string() and two codes do
// not share one text (then the lower code wins). A text that matches none
// (Qt's own words: a lock file, an unsupported setting) gives 0, and the
// message then carries the text itself. Tested in system_codes_test.
#include <QString>

#include <string_view>

#include "sender/errors.h"

// The code of a system error that Qt passed on as text, or 0 when the text
// is Qt's own. The thread's last error, the number itself, is tried first:
// right after the failing call it is usually the one.
int SystemCode(const QString& text);
// The error for what failed with Qt's text as the reason: "what (Error: N)"
// with the system's code, "what (Qt's words)" where there is none.
TransferError QtFailure(ErrorKind kind, std::string_view what, const QString& text);
