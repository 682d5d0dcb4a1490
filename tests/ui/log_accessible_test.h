#pragma once
#include <QObject>

class LogAccessibleTest : public QObject {
    Q_OBJECT
private slots:
    void interfaces();
    void textAndLines();
    void caretAndSelection();
    void edits();
    void eventsWhenLinesCome();
};
