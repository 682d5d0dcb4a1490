#include "ui/TOpenDialog.h"

#include <QFileDialog>

bool TOpenDialog::Execute(QWidget* parent)
{
    const QString chosen = QFileDialog::getOpenFileName(parent);
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}
