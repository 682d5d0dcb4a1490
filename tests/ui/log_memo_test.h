#pragma once
#include <QObject>

class LogMemoTest : public QObject {
    Q_OBJECT
private slots:
    void looksLikeAPlainTextBox();
    void appendedLines();
    void emptyLog();
    void keyboardNavigation();
    void selectionAndCopy();
    void mouseSelection();
    void dragHeldPastTheEdge();
    void contextMenu();
    void typingAndDeleting();
    void readOnlyRefusesEdits();
    void undoLeavesAppendedLines();
    void wrapping();
    void scrollBackAndToNewest();
    void veryLongLine();
    void manyLines();
    void storeMendsAsQtDecodes();
};
