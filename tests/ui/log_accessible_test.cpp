// The log through Qt's accessibility layer, as a screen reader's bridge asks
// it: the interfaces it finds, the text and its lines, the caret, the
// selection, edits, and the events when lines come.
#include <QtTest>

#include <QAccessible>

#include <string>
#include <vector>

#include "ui/TLogMemo.h"
#include "tests/ui/log_accessible_test.h"

namespace {

struct Box {
    Box()
    {
        memo.resize(217, 194);
        memo.show();
    }
    QAccessibleInterface* Accessible() { return QAccessible::queryAccessibleInterface(&memo); }
    QAccessibleTextInterface* Text() { return Accessible()->textInterface(); }
    QAccessibleEditableTextInterface* Editable() { return Accessible()->editableTextInterface(); }
    TLogMemo memo;
};

// What the box tells accessibility while a test listens, as a bridge gets it.
struct Heard {
    QAccessible::Event type;
    int position;
    QString text;  // inserted or removed
};
std::vector<Heard> heard;

void Listen(QAccessibleEvent* event)
{
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        heard.push_back({event->type(), inserted->changePosition(), inserted->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard.push_back({event->type(), removed->changePosition(), removed->textRemoved()});
        break;
    }
    case QAccessible::TextCaretMoved:
        heard.push_back({event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
        break;
    default:
        break;
    }
}

struct Listening {
    Listening() : previous(QAccessible::installUpdateHandler(Listen)) { heard.clear(); }
    ~Listening() { QAccessible::installUpdateHandler(previous); }
    QAccessible::UpdateHandler previous;
};

const QString Wide = QString::fromUtf8("J\xC3\xA9\xE5\x9B\xBA\xF0\x9F\x98\x80!");  // 6 UTF-16 units

}  // namespace

void LogAccessibleTest::interfaces()
{
    Box box;
    QAccessibleInterface* accessible = box.Accessible();
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(box.Text());
    QVERIFY(box.Editable());
    QVERIFY(accessible->state().multiLine);
    QVERIFY(accessible->state().editable);
    QVERIFY(!accessible->state().readOnly);
    box.memo.setReadOnly(true);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(!accessible->state().editable);
}

void LogAccessibleTest::textAndLines()
{
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one line", "Received N"},
        {"lines", "Sending C:\\file.bin\nReceived N\n\nCompleted!"},
        {"beyond ASCII", "a\n" + Wide + "\nend"},
        {"an empty last line", "a\n"},
    };
    for (const Case& c : cases) {
        Box box;
        box.memo.setPlainText(c.text);
        QAccessibleTextInterface* text = box.Text();
        QVERIFY2(text->characterCount() == c.text.size(), c.name);
        QVERIFY2(text->text(0, -1) == c.text, c.name);
        QVERIFY2(box.Accessible()->text(QAccessible::Value) == c.text, c.name);
        // Each line as a bridge reads it, by line from its start: the line
        // with its '\n', from its first character to the next line's.
        const QStringList lines = c.text.split(QLatin1Char('\n'));
        int start = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString expected = lines[i] + (i + 1 < lines.size() ? "\n" : "");
            int from = -1;
            int to = -1;
            const QString at = text->textAtOffset(start, QAccessible::LineBoundary, &from, &to);
            QVERIFY2(at == expected, qPrintable(QString("%1: line %2 is '%3'").arg(c.name).arg(i).arg(at)));
            QVERIFY2(from == start && to == start + expected.size(), c.name);
            // From its last character too, and from the line before it.
            if (!lines[i].isEmpty())
                QVERIFY2(text->textAtOffset(to - 1, QAccessible::LineBoundary, &from, &to) == expected, c.name);
            if (i > 0)
                QVERIFY2(text->textAfterOffset(start - 1, QAccessible::LineBoundary, &from, &to) == expected, c.name);
            if (i + 1 < lines.size())
                QVERIFY2(text->textBeforeOffset(start + static_cast<int>(expected.size()), QAccessible::LineBoundary,
                                                &from, &to) == expected,
                         c.name);
            QVERIFY2(text->text(start, start + static_cast<int>(lines[i].size())) == lines[i], c.name);
            start += static_cast<int>(expected.size());
        }
    }
}

void LogAccessibleTest::caretAndSelection()
{
    Box box;
    box.memo.setPlainText("alpha\n" + Wide + "\ngamma");
    QAccessibleTextInterface* text = box.Text();

    // The box's caret as an offset, and an offset as the box's caret.
    box.memo.setCursorPosition({1, 3});
    QCOMPARE(text->cursorPosition(), 9);
    text->setCursorPosition(14);
    QCOMPARE(box.memo.cursorPosition(), (TLogMemo::Position{2, 1}));
    QCOMPARE(text->selectionCount(), 0);

    // The box's selection, and one set through the interface.
    box.memo.setCursorPosition({0, 2});
    box.memo.setCursorPosition({1, 1}, true);
    QCOMPARE(text->selectionCount(), 1);
    int from = -1;
    int to = -1;
    text->selection(0, &from, &to);
    QCOMPARE(from, 2);
    QCOMPARE(to, 7);
    text->setSelection(0, 8, 17);
    QCOMPARE(box.memo.selectedText(), QString::fromUtf8("\xE5\x9B\xBA\xF0\x9F\x98\x80!\ngamm"));
    text->removeSelection(0);
    QVERIFY(!box.memo.hasSelection());
    text->addSelection(0, 5);
    QCOMPARE(box.memo.selectedText(), QStringLiteral("alpha"));

    // Where a character is on the screen, and which is at a point.
    for (const int offset : {0, 3, 7, 14}) {
        const QRect rect = text->characterRect(offset);
        QVERIFY2(rect.isValid(), qPrintable(QString::number(offset)));
        QCOMPARE(text->offsetAtPoint(rect.topLeft() + QPoint(1, rect.height() / 2)), offset);
    }
    QCOMPARE(text->offsetAtPoint(box.memo.viewport()->mapToGlobal(QPoint(-5, -5))), -1);
}

void LogAccessibleTest::edits()
{
    Box box;
    box.memo.setPlainText("abc\ndef");
    QAccessibleEditableTextInterface* editable = box.Editable();
    editable->insertText(3, QStringLiteral("!"));
    QCOMPARE(box.memo.toPlainText(), QStringLiteral("abc!\ndef"));
    editable->deleteText(2, 6);
    QCOMPARE(box.memo.toPlainText(), QStringLiteral("abef"));
    editable->replaceText(0, 2, QStringLiteral("x\ny"));
    QCOMPARE(box.memo.toPlainText(), QStringLiteral("x\nyef"));
    QCOMPARE(box.memo.lineCount(), 2);
    box.memo.setReadOnly(true);
    editable->insertText(0, QStringLiteral("refused"));
    editable->deleteText(0, 3);
    QCOMPARE(box.memo.toPlainText(), QStringLiteral("x\nyef"));
}

void LogAccessibleTest::eventsWhenLinesCome()
{
    // Qt passes events on only while a screen reader's bridge is up, which
    // offscreen it never is: tests/ui/atspi_log.sh runs this on a desktop bus,
    // the bridge asked for, and there it comes up soon after the start.
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    if (!QAccessible::isActive())
        QSKIP("no screen reader's bridge (offscreen); tests/ui/atspi_log.sh runs this with one");
    Box box;
    Listening listening;
    box.memo.appendLines("Sending f");
    box.memo.appendLines("Received N\nReceived \xC3\xA9");
    std::vector<Heard> inserted;
    for (const Heard& h : heard)
        if (h.type == QAccessible::TextInserted)
            inserted.push_back(h);
    QCOMPARE(inserted.size(), 2u);
    QCOMPARE(inserted[0].position, 0);
    QCOMPARE(inserted[0].text, QStringLiteral("Sending f"));
    QCOMPARE(inserted[1].position, 9);
    QCOMPARE(inserted[1].text, QString::fromUtf8("\nReceived N\nReceived \xC3\xA9"));
    // What was said to be inserted is where the interface reads it.
    QCOMPARE(box.Text()->text(inserted[1].position, inserted[1].position + static_cast<int>(inserted[1].text.size())),
             inserted[1].text);

    // The user's moves and edits are heard too.
    heard.clear();
    box.memo.setCursorPosition({0, 7});
    QTest::keyClick(&box.memo, Qt::Key_X);
    QTest::keyClick(&box.memo, Qt::Key_Backspace);
    std::vector<QAccessible::Event> types;
    for (const Heard& h : heard)
        types.push_back(h.type);
    const std::vector<QAccessible::Event> expected = {QAccessible::TextCaretMoved, QAccessible::TextInserted,
                                                      QAccessible::TextCaretMoved, QAccessible::TextRemoved,
                                                      QAccessible::TextCaretMoved};
    QCOMPARE(types, expected);
    QCOMPARE(heard[1].position, 7);
    QCOMPARE(heard[1].text, QStringLiteral("x"));
    QCOMPARE(heard[2].position, 8);
    QCOMPARE(heard[3].position, 7);
    QCOMPARE(heard[3].text, QStringLiteral("x"));
    QCOMPARE(heard[4].position, 7);
}

QTEST_MAIN(LogAccessibleTest)
