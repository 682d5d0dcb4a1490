#pragma once
#include <QObject>

class ErrorBoxTest : public QObject {
    Q_OBJECT
private slots:
    void titleFromFileName_data();
    void titleFromFileName();
    void titleOfThisRun();
    void fullStop_data();
    void fullStop();
    void boxShowsTheError();
    void boxBelongsToTheMainWindowWhenNoneIsActive();
    void guardCatchesEveryKindOfError();
    void errorsWhileABoxIsOpen();
};
