// Runs every window test class in one application.
#include <QApplication>
#include <QtTest>

#include "tests/ui/error_box_test.h"
#include "tests/ui/log_memo_test.h"
#include "tests/ui/window_test.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    int status = 0;
    {
        ErrorBoxTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        LogMemoTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        WindowTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}
