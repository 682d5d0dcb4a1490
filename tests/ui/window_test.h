#pragma once
#include <QObject>

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void controlsKeepPlaceWhenResized();
    void tabOrder();
    void logWrapsAndShowsNewestLine();
    void wholeTransfer();
    void fileNamesInAnyAlphabet();
    void everyLineReachesTheLog();
    void cancelledFileDialogChangesNothing();
    void secondStartMidTransfer();
    void missingDevice();
    void heldFile();
    void namesFromOutsideShowAsText();
    void errorWhileAnsweringAReply();
    void settingsDialog();
    void portChangeMidTransferStopsIt();
    void deviceRemoved();
    void closingMidTransfer();
};
