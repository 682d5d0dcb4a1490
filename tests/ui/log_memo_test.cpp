// The log box on its own: an ordinary editable plain-text box over its own
// store of lines.
#include <QtTest>

#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>

#include <random>
#include <string>

#include "ui/TLogMemo.h"
#include "tests/ui/log_memo_test.h"

char* toString(const TLogMemo::Position& position)
{
    return QTest::toString(QStringLiteral("line %1, column %2").arg(position.line).arg(position.column));
}

namespace {

// A box the size of the window's, shown.
struct Box {
    Box()
    {
        memo.resize(217, 194);
        memo.show();
    }
    TLogMemo memo;
};

// Plays a script on the box: words are keys as QKeySequence names them
// ("Shift+Right", "Ctrl+A"), text in single quotes is typed.
void Play(TLogMemo& memo, const QString& script)
{
    static const QRegularExpression token(QStringLiteral(R"('([^']*)'|(\S+))"));
    for (auto it = token.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart(1) >= 0) {
            // As a keyboard of any alphabet gives it: a key press with its text.
            for (const QChar c : match.captured(1)) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(&memo, &press);
            }
            continue;
        }
        const QKeySequence keys = QKeySequence::fromString(match.captured(2));
        QVERIFY2(keys.count() == 1, qPrintable(match.captured(2)));
        QTest::keyClick(&memo, keys[0].key(), keys[0].keyboardModifiers());
    }
}

// The middle of a line that does not wrap, in the viewport.
QPoint RowPoint(const TLogMemo& memo, int line, int x)
{
    const int rowHeight = static_cast<int>(memo.lineBoundingRect(0).height());
    return QPoint(x, 4 + rowHeight * line + rowHeight / 2);
}

void SendMouse(TLogMemo& memo, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, memo.viewport()->mapToGlobal(at), button, buttons, modifiers);
    QCoreApplication::sendEvent(memo.viewport(), &event);
}

int BottomLine(const TLogMemo& memo)
{
    return memo.lineAt(QPoint(4, memo.viewport()->height() - 4));
}

// "line 0" to "line n-1".
std::string NumberedLines(int n)
{
    std::string lines = "line 0";
    for (int i = 1; i < n; ++i)
        lines += "\nline " + std::to_string(i);
    return lines;
}

int TopLine(const TLogMemo& memo)
{
    return memo.lineAt(QPoint(4, 1));
}

}  // namespace

void LogMemoTest::looksLikeAPlainTextBox()
{
    Box box;
    const QPlainTextEdit plain;
    QCOMPARE(box.memo.frameStyle(), plain.frameStyle());
    QCOMPARE(box.memo.focusPolicy(), plain.focusPolicy());
    QCOMPARE(box.memo.viewport()->backgroundRole(), QPalette::Base);
    QVERIFY(box.memo.viewport()->autoFillBackground());
    QCOMPARE(box.memo.viewport()->cursor().shape(), Qt::IBeamCursor);
    QVERIFY(box.memo.testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(!box.memo.isReadOnly());
}

void LogMemoTest::appendedLines()
{
    struct Case {
        const char* name;
        QString before;
        std::string appended;
        QString after;
    };
    const Case cases[] = {
        {"into an empty box", "", "one", "one"},
        {"several at once", "", "a\nb\nc", "a\nb\nc"},
        {"below typed text", "typed", "x\ny", "typed\nx\ny"},
        {"below an empty last line", "a\n", "b", "a\n\nb"},
        {"an empty line", "a", "", "a\n"},
        {"nothing into nothing", "", "", ""},
        {"any alphabet", "", "\xE5\x9B\xBA Jos\xC3\xA9", QString::fromUtf8("\xE5\x9B\xBA Jos\xC3\xA9")},
        {"broken UTF-8, mended", "", "a\xFF" "b", QString::fromUtf8("a\xFF" "b")},
    };
    for (const Case& c : cases) {
        Box box;
        box.memo.setPlainText(c.before);
        box.memo.setCursorPosition({0, 1});
        box.memo.appendLines(c.appended);
        QVERIFY2(box.memo.toPlainText() == c.after, c.name);
        const QStringList lines = c.after.split(QLatin1Char('\n'));
        QVERIFY2(box.memo.lineCount() == lines.size(), c.name);
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(box.memo.lineText(i) == lines[i], c.name);
        QVERIFY2(box.memo.cursorPosition() == (TLogMemo::Position{0, c.before.isEmpty() ? 0 : 1}), c.name);
    }
}

void LogMemoTest::emptyLog()
{
    Box box;
    TLogMemo& memo = box.memo;
    QGuiApplication::clipboard()->setText("kept");
    Play(memo, "Backspace Del Left Right Up Down Home End PgUp PgDown Ctrl+Home Ctrl+End Shift+Down Ctrl+A Ctrl+C "
               "Ctrl+X");
    QVERIFY(memo.toPlainText().isEmpty());
    QCOMPARE(memo.lineCount(), 1);
    QVERIFY(!memo.hasSelection());
    QVERIFY(memo.selectedText().isEmpty());
    QCOMPARE(memo.cursorPosition(), (TLogMemo::Position{}));
    QCOMPARE(memo.lineAt(QPoint(4, 100)), 0);
    QCOMPARE(memo.verticalScrollBar()->maximum(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QVERIFY(!memo.grab().isNull());
}

void LogMemoTest::keyboardNavigation()
{
    struct Case {
        const char* script;
        TLogMemo::Position to;
    };
    // From the fourth character of the second line; the lines are too short to wrap.
    const Case cases[] = {
        {"Right", {1, 4}},
        {"Left", {1, 2}},
        {"Home", {1, 0}},
        {"End", {1, 6}},
        {"Up", {0, 3}},
        {"Up Up", {0, 0}},
        {"Down", {2, 0}},
        {"Down Down", {3, 3}},
        {"Down Down Down", {3, 16}},
        {"End Right", {2, 0}},
        {"Home Left", {0, 14}},
        {"Ctrl+Left", {1, 0}},
        {"Ctrl+Home", {0, 0}},
        {"Ctrl+End", {3, 16}},
        {"PgDown", {3, 16}},
        {"PgUp", {0, 0}},
    };
    for (const Case& c : cases) {
        Box box;
        box.memo.setPlainText("secondary line\nsecond\n\nsecond line here");
        box.memo.setCursorPosition({1, 3});
        Play(box.memo, c.script);
        QVERIFY2(box.memo.cursorPosition() == c.to, c.script);
        QVERIFY2(!box.memo.hasSelection(), c.script);
    }
}

void LogMemoTest::selectionAndCopy()
{
    struct Case {
        const char* script;
        QString selected;
    };
    const Case cases[] = {
        {"Ctrl+A", "alpha\nbeta\ngamma"},
        {"Shift+End", "alpha"},
        {"Shift+Down", "alpha\n"},
        {"Shift+Down Shift+Down Shift+End", "alpha\nbeta\ngamma"},
        {"Right Shift+Right Shift+Right", "lp"},
        {"End Shift+Right Shift+Right", "\nb"},
        {"Ctrl+End Shift+Up Shift+Home", "beta\ngamma"},
        {"Ctrl+Shift+End", "alpha\nbeta\ngamma"},
        {"Down Shift+Ctrl+Right", "beta"},
        {"Shift+Right Right", ""},
        {"Ctrl+A Left", ""},
    };
    for (const Case& c : cases) {
        Box box;
        box.memo.setPlainText("alpha\nbeta\ngamma");
        QGuiApplication::clipboard()->setText("before");
        Play(box.memo, c.script);
        QVERIFY2(box.memo.selectedText() == c.selected, c.script);
        Play(box.memo, "Ctrl+C");
        QVERIFY2(QGuiApplication::clipboard()->text() == (c.selected.isEmpty() ? "before" : c.selected), c.script);
        QVERIFY2(box.memo.toPlainText() == "alpha\nbeta\ngamma", c.script);
        QVERIFY(!box.memo.grab().isNull());  // the selection paints
    }
}

void LogMemoTest::mouseSelection()
{
    Box box;
    TLogMemo& memo = box.memo;
    memo.setPlainText("alpha\nbeta\ngamma");

    // Dragged from the start of the first line to past the end of the last.
    SendMouse(memo, QEvent::MouseButtonPress, RowPoint(memo, 0, 1), Qt::LeftButton, Qt::LeftButton);
    SendMouse(memo, QEvent::MouseMove, RowPoint(memo, 1, 20), Qt::NoButton, Qt::LeftButton);
    SendMouse(memo, QEvent::MouseMove, RowPoint(memo, 2, 200), Qt::NoButton, Qt::LeftButton);
    SendMouse(memo, QEvent::MouseButtonRelease, RowPoint(memo, 2, 200), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(memo.selectedText(), QStringLiteral("alpha\nbeta\ngamma"));

    // A click puts the cursor; Shift and a click selects up to it.
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(memo, 0, 1));
    QVERIFY(!memo.hasSelection());
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(memo, 1, 1));
    QCOMPARE(memo.selectedText(), QStringLiteral("alpha\n"));

    // A double click takes the word.
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(memo, 1, 12));
    QCOMPARE(memo.selectedText(), QStringLiteral("beta"));
    Play(memo, "Ctrl+C");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
}

void LogMemoTest::dragHeldPastTheEdge()
{
    struct Case {
        const char* name;
        int startLine;  // where the drag starts, at the top of the view
        bool below;     // held below the box, or above it
    };
    const Case cases[] = {{"below", 0, true}, {"above", 150, false}};
    for (const Case& c : cases) {
        Box box;
        TLogMemo& memo = box.memo;
        memo.appendLines(NumberedLines(300));
        memo.verticalScrollBar()->setValue(c.startLine);
        const QPoint inside = RowPoint(memo, 1, 1);
        const QPoint outside(1, c.below ? memo.viewport()->height() + 20 : -20);
        SendMouse(memo, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
        SendMouse(memo, QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton);
        const int movedTo = memo.cursorPosition().line;
        const int topAfterMove = TopLine(memo);
        // The mouse stands still outside: the selection and the view go on.
        auto further = [&] {
            return c.below ? memo.cursorPosition().line > movedTo + 3 && TopLine(memo) > topAfterMove
                           : memo.cursorPosition().line < movedTo - 3 && TopLine(memo) < topAfterMove;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(further(), c.name, 5000);
        SendMouse(memo, QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
        const TLogMemo::Position released = memo.cursorPosition();
        QTest::qWait(200);
        QVERIFY2(memo.cursorPosition() == released, c.name);  // the release ends it
        QVERIFY2(memo.selectedText().startsWith(c.below ? "line " + QString::number(c.startLine + 1) : "line"),
                 c.name);
        QVERIFY2(memo.hasSelection(), c.name);
    }
}

void LogMemoTest::contextMenu()
{
    Box box;
    TLogMemo& memo = box.memo;
    memo.setPlainText("alpha\nbeta");
    auto action = [&memo](const char* name) {
        QMenu* menu = memo.createStandardContextMenu();
        menu->deleteLater();
        auto* found = menu->findChild<QAction*>(QLatin1String(name));
        return found;
    };
    QVERIFY(!action("edit-copy")->isEnabled());
    QVERIFY(!action("edit-cut")->isEnabled());
    QVERIFY(action("select-all")->isEnabled());

    memo.setCursorPosition({1, 0});
    memo.setCursorPosition({1, 4}, true);
    QVERIFY(action("edit-copy")->isEnabled());
    action("edit-copy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
    action("edit-cut")->trigger();
    QCOMPARE(memo.toPlainText(), QStringLiteral("alpha\n"));
    QVERIFY(action("edit-paste")->isEnabled());
    action("edit-paste")->trigger();
    QCOMPARE(memo.toPlainText(), QStringLiteral("alpha\nbeta"));
    action("select-all")->trigger();
    QCOMPARE(memo.selectedText(), QStringLiteral("alpha\nbeta"));
    action("edit-delete")->trigger();
    QVERIFY(memo.toPlainText().isEmpty());

    // The right button opens it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), memo.mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(memo.viewport(), &event);
    QMenu* shown = nullptr;
    for (QMenu* menu : memo.findChildren<QMenu*>())
        shown = menu->isVisible() ? menu : shown;
    QVERIFY(shown);
    shown->close();
}

void LogMemoTest::typingAndDeleting()
{
    struct Case {
        const char* name;
        QString before;
        TLogMemo::Position at;
        const char* script;
        QString after;
    };
    const Case cases[] = {
        {"typed at the end", "log", {0, 3}, "' more'", "log more"},
        {"typed in the middle", "ab", {0, 1}, "'X'", "aXb"},
        {"typed in another alphabet", "Jos", {0, 3}, "'é固'", QString::fromUtf8("Jos\xC3\xA9\xE5\x9B\xBA")},
        {"Backspace", "abc", {0, 3}, "Backspace", "ab"},
        {"Backspace after a wide character", QString::fromUtf8("Jos\xC3\xA9!"), {0, 4}, "Backspace", "Jos!"},
        {"Backspace joins lines", "ab\ncd", {1, 0}, "Backspace", "abcd"},
        {"Delete joins lines", "ab\ncd", {0, 2}, "Del", "abcd"},
        {"Backspace at the start", "ab", {0, 0}, "Backspace", "ab"},
        {"Delete at the end", "ab", {0, 2}, "Del", "ab"},
        {"typing replaces the selection", "abc\ndef", {0, 1}, "Shift+Down 'Z'", "aZef"},
        {"Delete takes the selection", "abc\ndef", {0, 0}, "Ctrl+A Del", ""},
        {"Backspace takes the selection", "abc\ndef", {0, 3}, "Shift+Right Shift+Right Backspace", "abcef"},
        {"Enter splits a line", "abcd", {0, 2}, "Return", "ab\ncd"},
        {"Ctrl+Backspace takes a word", "one two", {0, 7}, "Ctrl+Backspace", "one "},
        {"pasted lines", "ab", {0, 1}, "Ctrl+V", "a1\n2b"},
        {"cut", "abc", {0, 0}, "Shift+Right Ctrl+X", "bc"},
        {"typed into the last line", "a\nb", {1, 1}, "'c' Return 'd'", "a\nbc\nd"},
        // Undo and Redo: the user's own edits.
        {"typing undone", "log", {0, 3}, "' more' Ctrl+Z", "log"},
        {"a word at a time", "", {0, 0}, "'one two' Ctrl+Z", "one"},
        {"every word", "", {0, 0}, "'one two' Ctrl+Z Ctrl+Z", ""},
        {"redone", "", {0, 0}, "'ab' Ctrl+Z Ctrl+Shift+Z", "ab"},
        {"Backspace undone", "abc", {0, 3}, "Backspace Backspace Ctrl+Z", "ab"},
        {"a line split undone", "abcd", {0, 2}, "Return Ctrl+Z", "abcd"},
        {"a cut undone", "abc", {0, 0}, "Shift+Right Ctrl+X Ctrl+Z", "abc"},
        {"pasted lines undone", "ab", {0, 1}, "Ctrl+V Ctrl+Z", "ab"},
        {"a selection typed over, undone", "abc\ndef", {0, 1}, "Shift+Down 'Z' Ctrl+Z", "abc\ndef"},
        {"a new edit forgets what was undone", "", {0, 0}, "'a' Ctrl+Z 'b' Ctrl+Shift+Z", "b"},
        {"nothing to undo", "abc", {0, 1}, "Ctrl+Z Ctrl+Shift+Z", "abc"},
        {"undone, redone, undone", "x", {0, 1}, "'yz' Ctrl+Z Ctrl+Shift+Z Ctrl+Z", "x"},
    };
    for (const Case& c : cases) {
        Box box;
        box.memo.setPlainText(c.before);
        box.memo.setCursorPosition(c.at);
        QGuiApplication::clipboard()->setText("1\r\n2");
        Play(box.memo, c.script);
        QVERIFY2(box.memo.toPlainText() == c.after, c.name);
        const QStringList lines = c.after.split(QLatin1Char('\n'));
        QVERIFY2(box.memo.lineCount() == lines.size(), c.name);
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(box.memo.lineText(i) == lines[i], c.name);
        QVERIFY(!box.memo.grab().isNull());
    }
}

void LogMemoTest::readOnlyRefusesEdits()
{
    Box box;
    TLogMemo& memo = box.memo;
    memo.setPlainText("abc");
    memo.setReadOnly(true);
    memo.setCursorPosition({0, 1});
    QGuiApplication::clipboard()->setText("pasted");
    Play(memo, "'x' Backspace Del Return Ctrl+V Shift+Right Ctrl+X");
    QCOMPARE(memo.toPlainText(), QStringLiteral("abc"));
    Play(memo, "Ctrl+A Ctrl+C");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    memo.setReadOnly(false);
    Play(memo, "End 'd'");
    QCOMPARE(memo.toPlainText(), QStringLiteral("abcd"));
}

// Undo and Redo of the edits are among typingAndDeleting's cases.
void LogMemoTest::undoLeavesAppendedLines()
{
    // Lines that came meanwhile are no edit: they stay, and so does the edit's place.
    Box box;
    TLogMemo& memo = box.memo;
    memo.appendLines("Sending f");
    memo.setCursorPosition({0, 9});
    Play(memo, "'!'");
    memo.appendLines("Received N");
    QMenu* menu = memo.createStandardContextMenu();
    QVERIFY(menu->findChild<QAction*>("edit-undo")->isEnabled());
    QVERIFY(!menu->findChild<QAction*>("edit-redo")->isEnabled());
    menu->findChild<QAction*>("edit-undo")->trigger();
    delete menu;
    QCOMPARE(memo.toPlainText(), QStringLiteral("Sending f\nReceived N"));
    Play(memo, "Ctrl+Shift+Z");
    QCOMPARE(memo.toPlainText(), QStringLiteral("Sending f!\nReceived N"));
    // Read-only, nothing is taken back.
    memo.setReadOnly(true);
    Play(memo, "Ctrl+Z");
    QCOMPARE(memo.toPlainText(), QStringLiteral("Sending f!\nReceived N"));
    QVERIFY(!memo.isUndoAvailable());
}

void LogMemoTest::wrapping()
{
    Box box;
    TLogMemo& memo = box.memo;
    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word ");
    memo.setPlainText(QString(200, QLatin1Char('x')) + '\n' + words + "\nshort");
    const qreal row = memo.lineBoundingRect(2).height();
    QVERIFY(row > 0);
    QVERIFY2(memo.lineBoundingRect(0).height() > 3 * row, "a long word wraps anywhere");
    QVERIFY2(memo.lineBoundingRect(1).height() > 3 * row, "words wrap");

    // Row by row within a wrapped line.
    memo.setCursorPosition({0, 0});
    Play(memo, "Down");
    QCOMPARE(memo.cursorPosition().line, 0);
    QVERIFY(memo.cursorPosition().column > 0);
    Play(memo, "Home");
    const int secondRow = memo.cursorPosition().column;
    QVERIFY(secondRow > 0 && secondRow < 200);
    Play(memo, "Up End");
    QCOMPARE(memo.cursorPosition(), (TLogMemo::Position{0, secondRow}));
    // Words wrap at their spaces: a row ends after a word.
    memo.setCursorPosition({1, 0});
    Play(memo, "End");
    QCOMPARE(memo.cursorPosition().column % 5, 4);

    // At the box's width: a wider box has fewer rows.
    const qreal narrow = memo.lineBoundingRect(0).height();
    memo.resize(450, 194);
    QVERIFY(memo.lineBoundingRect(0).height() < narrow);
    QVERIFY(!memo.grab().isNull());
}

void LogMemoTest::scrollBackAndToNewest()
{
    Box box;
    TLogMemo& memo = box.memo;
    memo.appendLines(NumberedLines(300));
    QScrollBar* bar = memo.verticalScrollBar();
    // The bar counts whole lines: its end shows the last line at the bottom.
    QVERIFY(bar->maximum() > 250 && bar->maximum() < 300);
    bar->setValue(bar->maximum());
    QCOMPARE(BottomLine(memo), 299);
    bar->setValue(0);
    QCOMPARE(TopLine(memo), 0);
    bar->setValue(150);
    QCOMPARE(TopLine(memo), 150);
    QCOMPARE(memo.lineText(TopLine(memo)), QStringLiteral("line 150"));

    // New lines leave the view where the user put it, until asked.
    memo.appendLines("newest");
    QCOMPARE(TopLine(memo), 150);
    bar->setValue(bar->maximum());
    QCOMPARE(BottomLine(memo), 300);
    QCOMPARE(memo.lineText(BottomLine(memo)), QStringLiteral("newest"));

    // The wheel scrolls by lines; the keys bring the cursor into view.
    bar->setValue(100);
    QWheelEvent wheel(QPointF(10, 10), memo.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(memo.viewport(), &wheel);
    QCOMPARE(TopLine(memo), 100 + QApplication::wheelScrollLines());
    Play(memo, "Ctrl+Home");
    QCOMPARE(TopLine(memo), 0);
    Play(memo, "Ctrl+End");
    QCOMPARE(BottomLine(memo), 300);
    Play(memo, "PgUp");
    QVERIFY(memo.cursorPosition().line < 300);
    QVERIFY(BottomLine(memo) >= memo.cursorPosition().line && TopLine(memo) <= memo.cursorPosition().line);
    QVERIFY(!memo.grab().isNull());
}

void LogMemoTest::veryLongLine()
{
    Box box;
    TLogMemo& memo = box.memo;
    const std::string longLine(50000, 'x');
    memo.appendLines("one\ntwo\nthree\n" + longLine);
    QScrollBar* bar = memo.verticalScrollBar();
    QVERIFY(memo.lineBoundingRect(3).height() > memo.viewport()->height());
    bar->setValue(bar->maximum());
    QCOMPARE(BottomLine(memo), 3);
    QVERIFY(!memo.grab().isNull());

    // Down row by row through it, the cursor stays in view.
    memo.setCursorPosition({3, 0});
    for (int i = 0; i < 40; ++i)
        Play(memo, "Down");
    QCOMPARE(memo.cursorPosition().line, 3);
    const QRect caret = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(-memo.viewport()->pos());
    QVERIFY2(caret.top() >= 0 && caret.bottom() < memo.viewport()->height(), qPrintable(QString::number(caret.y())));

    Play(memo, "Ctrl+End 'Z'");
    QCOMPARE(memo.lineText(3).size(), 50001);
    QVERIFY(memo.toPlainText().endsWith(QLatin1String("xZ")));
    Play(memo, "Ctrl+Home");
    QCOMPARE(bar->value(), 0);
    Play(memo, "Ctrl+Shift+End Ctrl+C");
    QCOMPARE(QGuiApplication::clipboard()->text().size(), 14 + 50001);
}

void LogMemoTest::manyLines()
{
    Box box;
    TLogMemo& memo = box.memo;
    constexpr int Lines = 200000;
    std::string batch;
    for (int i = 0; i < Lines; ++i) {
        if (!batch.empty())
            batch += '\n';
        batch += "Received " + std::to_string(i);
        if (batch.size() > 10000 || i + 1 == Lines) {
            memo.appendLines(batch);
            batch.clear();
        }
    }
    QCOMPARE(memo.lineCount(), Lines);
    QCOMPARE(memo.lineText(123456), QStringLiteral("Received 123456"));
    QScrollBar* bar = memo.verticalScrollBar();
    bar->setValue(bar->maximum());
    QCOMPARE(BottomLine(memo), Lines - 1);
    bar->setValue(123456);
    QCOMPARE(TopLine(memo), 123456);

    memo.setCursorPosition({123456, 0});
    Play(memo, "Shift+End Ctrl+C");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Received 123456"));
    Play(memo, "End '!'");
    QCOMPARE(memo.lineText(123456), QStringLiteral("Received 123456!"));
    QCOMPARE(memo.lineText(123457), QStringLiteral("Received 123457"));
    QCOMPARE(memo.lineText(Lines - 1), QStringLiteral("Received %1").arg(Lines - 1));
    QCOMPARE(memo.toPlainText().count(QLatin1Char('\n')), Lines - 1);
}

// The store mends broken UTF-8 without Qt; it must mend as Qt decodes, or a
// line's columns and what the screen shows would disagree.
void LogMemoTest::storeMendsAsQtDecodes()
{
    const unsigned char pieces[] = {0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xA0, 0xED, 0x9F, 0xEF, 0xF0,
                                    0x90, 0xF4, 0x8F, 0xF5, 0xFF, 'a', '\n', 0xE5, 0x9B, 0xBA};
    std::mt19937 random(20);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes;
        for (std::size_t n = random() % 9; n > 0; --n)
            bytes += static_cast<char>(pieces[random() % sizeof pieces]);
        const QByteArray qt = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8();
        QCOMPARE(LogStore::Mended(bytes), qt.toStdString());
    }
}
