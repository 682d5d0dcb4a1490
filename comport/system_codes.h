#pragma once
// Qt SerialPort hands on a system error as its text only (errorString()),
// while our messages carry the system's code, as "(Error: N)". These find
// the code again.
//
// Fragile by nature: the code is found by matching the text against
// qt_error_string() of every code up to the system's highest, so it holds
// only while Qt builds its texts with qt_error_string() and two codes do
// not share one text (then the lower code wins). A text that matches none
// (Qt's own words: a lock file, an unsupported setting) gives 0, and the
// message then carries the text itself. Tested in system_codes_test.
#include <QString>

#include <string>

// The code of a system error that Qt passed on as text, or 0 when the text
// is Qt's own. The thread's last error is tried first: it is usually the one.
int SystemCode(const QString& text);
// " (Error: N)" with the system's code; " (Qt's words)" where there is none.
std::string Reason(const QString& text);
