#include "comport/system_codes.h"

#include <QHash>

#include "comport/port_info.h"

int SystemCode(const QString& text)
{
    const int last = port_system::LastError();
    if (last > 0 && qt_error_string(last) == text)
        return last;
    // Built once, at the first error that needs it: every code's text.
    static const QHash<QString, int> codes = [] {
        QHash<QString, int> table;
        for (int code = port_system::HighestErrorCode(); code > 0; --code)
            table.insert(qt_error_string(code), code);
        return table;
    }();
    return codes.value(text, 0);
}

TransferError QtFailure(ErrorKind kind, std::string_view what, const QString& text)
{
    if (const int code = SystemCode(text))
        return TransferError::WithCode(kind, what, code);
    return TransferError(kind, std::string(what) + " (" + text.toStdString() + ")");
}
