#include "ui/log_input.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

#include "ui/TLogMemo.h"

namespace {

using Move = LogView::Move;

// How often a drag held outside the box selects on.
constexpr int DragIntervalMs = 50;

}  // namespace

LogInput::LogInput(TLogMemo& box) : box_(box)
{
    dragTimer_.setInterval(DragIntervalMs);
    QObject::connect(&dragTimer_, &QTimer::timeout, &box_, [this] { DragOn(); });
}

// --- Keys ---

bool LogInput::Key(QKeyEvent* event)
{
    struct KeyMove {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    };
    static const KeyMove moves[] = {
        {QKeySequence::MoveToNextChar, Move::NextChar, false},
        {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
        {QKeySequence::MoveToNextWord, Move::NextWord, false},
        {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
        {QKeySequence::MoveToNextLine, Move::NextRow, false},
        {QKeySequence::MoveToPreviousLine, Move::PreviousRow, false},
        {QKeySequence::MoveToNextPage, Move::NextPage, false},
        {QKeySequence::MoveToPreviousPage, Move::PreviousPage, false},
        {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
        {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
        {QKeySequence::MoveToStartOfBlock, Move::LineStart, false},
        {QKeySequence::MoveToEndOfBlock, Move::LineEnd, false},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::SelectNextChar, Move::NextChar, true},
        {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
        {QKeySequence::SelectNextWord, Move::NextWord, true},
        {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
        {QKeySequence::SelectNextLine, Move::NextRow, true},
        {QKeySequence::SelectPreviousLine, Move::PreviousRow, true},
        {QKeySequence::SelectNextPage, Move::NextPage, true},
        {QKeySequence::SelectPreviousPage, Move::PreviousPage, true},
        {QKeySequence::SelectStartOfLine, Move::RowStart, true},
        {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
        {QKeySequence::SelectStartOfBlock, Move::LineStart, true},
        {QKeySequence::SelectEndOfBlock, Move::LineEnd, true},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
    };
    for (const KeyMove& m : moves) {
        if (event->matches(m.key)) {
            box_.MoveCursor(m.move, m.select);
            return true;
        }
    }
    const LogPosition cursor = box_.cursor_;
    if (event->matches(QKeySequence::SelectAll))
        box_.selectAll();
    else if (event->matches(QKeySequence::Undo))
        box_.undo();
    else if (event->matches(QKeySequence::Redo))
        box_.redo();
    else if (event->matches(QKeySequence::Copy))
        box_.copy();
    else if (event->matches(QKeySequence::Cut))
        box_.cut();
    else if (event->matches(QKeySequence::Paste))
        box_.paste();
    else if (event->matches(QKeySequence::Delete))
        box_.DeleteTo(box_.view_.Moved(cursor, Move::NextChar, -1));
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        box_.DeleteTo(box_.view_.Moved(cursor, Move::NextWord, -1));
    else if (event->matches(QKeySequence::DeleteStartOfWord))
        box_.DeleteTo(box_.view_.Moved(cursor, Move::PreviousWord, -1));
    else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier))
        box_.DeleteTo(box_.view_.Moved(cursor, Move::PreviousChar, -1));
    else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
             event->matches(QKeySequence::InsertLineSeparator))
        box_.insertPlainText(QStringLiteral("\n"));
    else {
        const QString text = event->text();
        const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.isPrint() || c == QLatin1Char('\t');
        });
        if (!printable || (event->modifiers() & Qt::ControlModifier))
            return false;
        box_.insertPlainText(text);
    }
    return true;
}

bool LogInput::IsOwnShortcut(QKeyEvent* key) const
{
    const QKeySequence::StandardKey own[] = {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                             QKeySequence::Undo, QKeySequence::Redo,
                                             QKeySequence::SelectAll, QKeySequence::Delete,
                                             QKeySequence::MoveToStartOfDocument,
                                             QKeySequence::MoveToEndOfDocument};
    const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                       !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    return typed || std::any_of(std::begin(own), std::end(own), [key](auto k) { return key->matches(k); });
}

// --- Input method ---

void LogInput::InputMethod(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty())
        box_.insertPlainText(event->commitString());
    event->accept();
}

QVariant LogInput::InputMethodQuery(Qt::InputMethodQuery query) const
{
    const LogPosition cursor = box_.cursor_;
    const LogPosition anchor = box_.anchor_;
    switch (query) {
    case Qt::ImEnabled:
        return !box_.readOnly_;
    case Qt::ImCursorRectangle: {
        const QRect caret = box_.view_.CaretRect(cursor);
        return caret.translated(box_.viewport()->pos() + QPoint(0, box_.view_.LineTop(cursor.line)));
    }
    case Qt::ImSurroundingText:
        return box_.lineText(cursor.line);
    case Qt::ImCursorPosition:
        return cursor.column;
    case Qt::ImAnchorPosition:
        return anchor.line == cursor.line ? anchor.column : cursor.column;
    case Qt::ImCurrentSelection:
        return box_.selectedText();
    default:
        return box_.QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- Mouse ---

void LogInput::MousePress(QMouseEvent* event)
{
    const LogPosition at = box_.view_.PositionAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        selecting_ = true;
        box_.preferredX_ = -1;
        box_.setCursorPosition(at, event->modifiers() & Qt::ShiftModifier);
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
               !box_.readOnly_) {
        box_.setCursorPosition(at);
        box_.InsertText(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void LogInput::MouseMove(QMouseEvent* event)
{
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    dragAt_ = event->position().toPoint();
    box_.setCursorPosition(box_.view_.PositionAt(dragAt_), true);
    const bool outside = dragAt_.y() < 0 || dragAt_.y() >= box_.viewport()->height();
    if (outside && !dragTimer_.isActive())
        dragTimer_.start();
    else if (!outside)
        dragTimer_.stop();
}

// The view has scrolled towards the mouse since: the same point is further
// on. The release ends it (the box has the mouse until then).
void LogInput::DragOn()
{
    if (!selecting_) {
        dragTimer_.stop();
        return;
    }
    box_.setCursorPosition(box_.view_.PositionAt(dragAt_), true);
}

void LogInput::MouseRelease(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        dragTimer_.stop();
        box_.PutSelectionOnX11Clipboard();
    }
}

void LogInput::MouseDoubleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const LogPosition at = box_.view_.PositionAt(event->position().toPoint());
    const QString text = box_.lineText(at.line);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at.column);
    const qsizetype start = words.isAtBoundary() ? at.column : std::max<qsizetype>(0, words.toPreviousBoundary());
    words.setPosition(at.column);
    qsizetype end = words.toNextBoundary();
    if (end < 0)
        end = text.size();
    selecting_ = false;
    dragTimer_.stop();
    box_.Select({at.line, static_cast<int>(start)}, {at.line, static_cast<int>(end)});
}

// --- Menu ---

QMenu* LogInput::Menu(QWidget* parent)
{
    auto* menu = new QMenu(parent ? parent : &box_);
    auto add = [&](const char* name, const QString& text, QKeySequence::StandardKey key, bool enabled,
                   void (TLogMemo::*slot)()) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, &box_, slot);
    };
    const bool editable = !box_.readOnly_;
    add("edit-undo", TLogMemo::tr("&Undo"), QKeySequence::Undo, box_.isUndoAvailable(), &TLogMemo::undo);
    add("edit-redo", TLogMemo::tr("&Redo"), QKeySequence::Redo, box_.isRedoAvailable(), &TLogMemo::redo);
    menu->addSeparator();
    add("edit-cut", TLogMemo::tr("Cu&t"), QKeySequence::Cut, editable && box_.hasSelection(), &TLogMemo::cut);
    add("edit-copy", TLogMemo::tr("&Copy"), QKeySequence::Copy, box_.hasSelection(), &TLogMemo::copy);
    add("edit-paste", TLogMemo::tr("&Paste"), QKeySequence::Paste,
        editable && !QGuiApplication::clipboard()->text().isEmpty(), &TLogMemo::paste);
    QAction* remove = menu->addAction(TLogMemo::tr("Delete"), &box_, [this] { box_.DeleteTo(box_.cursor_); });
    remove->setObjectName(QStringLiteral("edit-delete"));
    remove->setEnabled(editable && box_.hasSelection());
    menu->addSeparator();
    add("select-all", TLogMemo::tr("Select All"), QKeySequence::SelectAll, !box_.store_.Empty(),
        &TLogMemo::selectAll);
    return menu;
}

void LogInput::ContextMenu(QContextMenuEvent* event)
{
    QMenu* menu = Menu(nullptr);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
