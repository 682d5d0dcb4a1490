// TComPort's settings dialog, beside the dialog rather than the port: a
// program that never shows it links no widgets.
#include <QApplication>

#include "comport/TComPort.h"
#include "comport/TComSetupFrm.h"

void TComPort::ShowSetupDialog()
{
    TComSetupFrm dialog(Port(), LineSettings(), TComSetupFrm::SystemPortNames(), QApplication::activeWindow());
    if (dialog.exec() == QDialog::Accepted)
        Apply(dialog.Choices());
}
