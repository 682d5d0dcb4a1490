#pragma once
// Files in a fresh folder for the Qt-side tests, named and given as QString.
#include <QByteArray>
#include <QString>

#include "tests/common/temp_dir.h"

class TempFiles {
public:
    QString Write(const QString& name, const Bytes& data) const
    {
        return QString::fromStdString(dir_.File(name.toStdString(), data));
    }
    QString Write(const QString& name, const QByteArray& data) const
    {
        return Write(name, Bytes(data.begin(), data.end()));
    }
    QString Path(const QString& name) const { return QString::fromStdString(dir_.Path(name.toStdString())); }
    QString Folder() const { return QString::fromStdString(dir_.Folder()); }

private:
    TempDir dir_;
};
