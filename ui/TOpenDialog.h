#pragma once
// A file-open dialog with the system's defaults: no filter, no initial folder,
// no title of its own. Tests put a subclass in its place.
#include <QObject>
#include <QString>

class QWidget;

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs the dialog; true when the user confirmed a file, whose full path
    // is then in FileName.
    virtual bool Execute(QWidget* parent);

    QString FileName;
};
