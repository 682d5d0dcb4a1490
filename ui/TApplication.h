#pragma once
// The application's default error handler: every error raised inside an event
// handler ends here and is shown in an error box, after which the program goes
// on. Handlers run through Guard, so no exception ever enters Qt's event loop.
#include <QString>

#include <exception>
#include <utility>

class QWidget;

class TApplication {
public:
    // The executable's file name up to its first full stop, every letter
    // after the first in lower case: "SENDER.EXE" gives "Sender".
    static QString TitleFromFileName(const QString& fileName);
    // The title of this run's error boxes, from the running executable.
    static QString Title();
    // The message as the box shows it: "." added when its last character's
    // code is above that of the full stop, so "(Error: 2)" gets none.
    static QString BoxText(const QString& message);

    // Shows the error box, modal, and returns once it is dismissed. An error
    // raised while a box is open waits for it and is shown next, unless it
    // repeats a message already shown or waiting: a device that keeps asking
    // while something fails gets one box, not a pile of them.
    static void ShowError(const QString& message);
    static void HandleException(std::exception_ptr error);

    // Runs an event handler; an error it raises goes to HandleException.
    // before() runs first, so that the box sees everything the handler did.
    template <class Handler, class Before>
    static void Guard(Handler&& handler, Before&& before) noexcept
    {
        try {
            std::forward<Handler>(handler)();
        } catch (...) {
            Report(std::current_exception(), std::forward<Before>(before));
        }
    }

private:
    template <class Before>
    static void Report(std::exception_ptr error, Before&& before) noexcept
    {
        try {
            before();
            HandleException(std::move(error));
        } catch (...) {
            // Showing an error failed (out of memory, say): nothing sensible
            // is left to do but keep the event loop alive.
        }
    }
};
