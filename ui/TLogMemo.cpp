#include "ui/TLogMemo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

#include "ui/log_accessible.h"

namespace {

// Line breaks of any system as '\n'.
QString WithNewlines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

QString FromUtf8(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

int Offset(const LogStore& store, LogPosition position)
{
    return static_cast<int>(store.OffsetOf(position));
}

}  // namespace

TLogMemo::TLogMemo(QWidget* parent) : QAbstractScrollArea(parent), view_(*this, store_), input_(*this)
{
    InstallLogAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    view_.UpdateScrollRange();
}

TLogMemo::~TLogMemo() = default;

// --- The text ---

QString TLogMemo::lineText(int line) const
{
    return FromUtf8(store_.Line(line));
}

QString TLogMemo::toPlainText() const
{
    return FromUtf8(store_.Text());
}

QRectF TLogMemo::lineBoundingRect(int line) const
{
    return QRectF(0, 0, view_.TextWidth(), view_.LineHeight(line) - view_.LineTopMargin(line));
}

void TLogMemo::appendLines(std::string_view lines)
{
    const bool wasEmpty = store_.Empty();
    const std::size_t offset = store_.Utf16Size();
    store_.Append(lines);
    if (wasEmpty)
        view_.ForgetLayout(0);
    ContentChanged();
    // Qt drops events unless a screen reader listens; the text is made only then.
    if (QAccessible::isActive()) {
        // Qt mends broken UTF-8 as the store does, so this is what was stored.
        QString text = QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
        if (!wasEmpty)
            text.prepend(QLatin1Char('\n'));
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(offset), text);
        QAccessible::updateAccessibility(&inserted);
    }
}

void TLogMemo::setPlainText(const QString& text)
{
    const QString old = QAccessible::isActive() ? toPlainText() : QString();
    store_.Assign(WithNewlines(text).toUtf8().toStdString());
    cursor_ = anchor_ = {};
    preferredX_ = -1;
    undo_.clear();
    redo_.clear();
    view_.ForgetLayouts();
    ContentChanged();
    view_.ScrollTo({});
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent updated(this, 0, old, toPlainText());
        QAccessible::updateAccessibility(&updated);
    }
}

void TLogMemo::ContentChanged()
{
    cursor_ = std::min(cursor_, store_.End());
    anchor_ = std::min(anchor_, store_.End());
    view_.ForgetLayoutsIfMany();
    view_.UpdateScrollRange();
    viewport()->update();
}

// --- Cursor and selection ---

void TLogMemo::setCursorPosition(Position position, bool keepAnchor)
{
    position.line = std::clamp(position.line, 0, lineCount() - 1);
    position.column = std::clamp(position.column, 0, store_.LineLength(position.line));
    cursor_ = position;
    if (!keepAnchor)
        anchor_ = position;
    ShowCaret();
    view_.EnsureVisible(cursor_);
    viewport()->update();
    CursorMoved();
}

void TLogMemo::Select(Position anchor, Position cursor)
{
    anchor_ = anchor;
    cursor_ = cursor;
    PutSelectionOnX11Clipboard();
    ShowCaret();
    viewport()->update();
    CursorMoved();
}

// Only for a screen reader (Qt drops the events otherwise): an offset over
// text beyond ASCII walks the log.
void TLogMemo::CursorMoved()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent moved(this, Offset(store_, cursor_));
    QAccessible::updateAccessibility(&moved);
    const auto [from, to] = std::minmax(anchor_, cursor_);
    QAccessibleTextSelectionEvent selected(this, Offset(store_, from), Offset(store_, to));
    QAccessible::updateAccessibility(&selected);
}

QString TLogMemo::selectedText() const
{
    const auto [from, to] = std::minmax(anchor_, cursor_);
    return FromUtf8(store_.Text(from, to));
}

void TLogMemo::selectAll()
{
    anchor_ = {};
    cursor_ = store_.End();
    PutSelectionOnX11Clipboard();
    viewport()->update();
    CursorMoved();
}

void TLogMemo::MoveCursor(LogView::Move move, bool select)
{
    using Move = LogView::Move;
    const bool vertical = move == Move::PreviousRow || move == Move::NextRow || move == Move::PreviousPage ||
                          move == Move::NextPage;
    const auto [from, to] = std::minmax(anchor_, cursor_);
    Position target;
    // Without Shift, a selection collapses to its edge on the side moved to.
    if (!select && hasSelection() && move == Move::PreviousChar)
        target = from;
    else if (!select && hasSelection() && move == Move::NextChar)
        target = to;
    else
        target = view_.Moved(cursor_, move, preferredX_);
    if (vertical && preferredX_ < 0)
        preferredX_ = view_.XOf(cursor_);
    const qreal keptX = vertical ? preferredX_ : -1;
    setCursorPosition(target, select);
    preferredX_ = keptX;
    if (select)
        PutSelectionOnX11Clipboard();
}

// --- Edits and the clipboard ---

void TLogMemo::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TLogMemo::cut()
{
    if (readOnly_ || !hasSelection())
        return;
    copy();
    InsertText(QString());
}

void TLogMemo::paste()
{
    if (!readOnly_)
        InsertText(QGuiApplication::clipboard()->text());
}

void TLogMemo::insertPlainText(const QString& text)
{
    if (!readOnly_)
        InsertText(text);
}

void TLogMemo::replaceText(Position from, Position to, const QString& text)
{
    if (readOnly_)
        return;
    anchor_ = from;
    cursor_ = to;
    InsertText(text);
}

void TLogMemo::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
    QAccessible::State changed;
    changed.readOnly = true;
    changed.editable = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TLogMemo::InsertText(const QString& text)
{
    const auto [from, to] = std::minmax(anchor_, cursor_);
    const std::string inserted = WithNewlines(text).toUtf8().toStdString();
    if (from != to || !inserted.empty()) {
        std::string removed = store_.Text(from, to);
        redo_.clear();
        // Typing goes back a word at a time, not a key at a time.
        const bool typed = removed.empty() && inserted.find('\n') == std::string::npos;
        if (typed && !undo_.empty() && undo_.back().typed && inserted != " " &&
            EndOf(undo_.back().from, undo_.back().inserted) == from)
            undo_.back().inserted += inserted;
        else
            undo_.push_back({from, std::move(removed), inserted, typed});
    }
    Apply(from, to, inserted);
}

LogPosition TLogMemo::EndOf(Position from, std::string_view text)
{
    const std::size_t newline = text.rfind('\n');
    if (newline == std::string_view::npos)
        return {from.line, from.column + LogStore::Utf16Length(text)};
    return {from.line + static_cast<int>(std::count(text.begin(), text.end(), '\n')),
            LogStore::Utf16Length(text.substr(newline + 1))};
}

void TLogMemo::undo()
{
    Replay(undo_, redo_, true);
}

void TLogMemo::redo()
{
    Replay(redo_, undo_, false);
}

// Takes the last edit of one history back (or makes it again) onto the other.
void TLogMemo::Replay(std::vector<Edit>& from, std::vector<Edit>& to, bool back)
{
    if (readOnly_ || from.empty())
        return;
    Edit edit = std::move(from.back());
    from.pop_back();
    const std::string& now = back ? edit.inserted : edit.removed;
    Apply(edit.from, EndOf(edit.from, now), back ? edit.removed : edit.inserted);
    to.push_back(std::move(edit));
}

void TLogMemo::Apply(Position from, Position to, const std::string& text)
{
    const bool heard = QAccessible::isActive();  // as in CursorMoved
    const int offset = heard ? Offset(store_, from) : 0;
    const QString removed = heard ? FromUtf8(store_.Text(from, to)) : QString();
    const QString clean = heard ? FromUtf8(text) : QString();
    cursor_ = anchor_ = store_.Replace(from, to, text);
    view_.ForgetLayouts();
    preferredX_ = -1;
    ContentChanged();
    ShowCaret();
    view_.EnsureVisible(cursor_);
    if (heard && !(removed.isEmpty() && clean.isEmpty())) {
        if (removed.isEmpty()) {
            QAccessibleTextInsertEvent event(this, offset, clean);
            QAccessible::updateAccessibility(&event);
        } else if (clean.isEmpty()) {
            QAccessibleTextRemoveEvent event(this, offset, removed);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(this, offset, removed, clean);
            QAccessible::updateAccessibility(&event);
        }
        CursorMoved();
    }
}

void TLogMemo::DeleteTo(Position other)
{
    if (readOnly_)
        return;
    if (!hasSelection())
        anchor_ = other;
    InsertText(QString());
}

void TLogMemo::PutSelectionOnX11Clipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// --- Events: the view draws, the input acts ---

void TLogMemo::paintEvent(QPaintEvent* event)
{
    const auto [from, to] = std::minmax(anchor_, cursor_);
    view_.Draw(event, {from, to, cursor_, caretShown_});
}

void TLogMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    view_.ForgetLayouts();
    view_.UpdateScrollRange();
}

void TLogMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        view_.ForgetLayouts();
        view_.UpdateScrollRange();
        viewport()->update();
    }
}

void TLogMemo::scrollContentsBy(int, int)
{
    view_.BarMoved();
}

bool TLogMemo::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && input_.IsOwnShortcut(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TLogMemo::keyPressEvent(QKeyEvent* event)
{
    if (!input_.Key(event))
        event->ignore();
}

void TLogMemo::inputMethodEvent(QInputMethodEvent* event)
{
    input_.InputMethod(event);
}

QVariant TLogMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return input_.InputMethodQuery(query);
}

void TLogMemo::mousePressEvent(QMouseEvent* event)
{
    input_.MousePress(event);
}

void TLogMemo::mouseMoveEvent(QMouseEvent* event)
{
    input_.MouseMove(event);
}

void TLogMemo::mouseReleaseEvent(QMouseEvent* event)
{
    input_.MouseRelease(event);
}

void TLogMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    input_.MouseDoubleClick(event);
}

QMenu* TLogMemo::createStandardContextMenu(QWidget* parent)
{
    return input_.Menu(parent);
}

void TLogMemo::contextMenuEvent(QContextMenuEvent* event)
{
    input_.ContextMenu(event);
}

// --- Caret ---

void TLogMemo::ShowCaret()
{
    caretShown_ = hasFocus() && !readOnly_;
    if (caretShown_ && QApplication::cursorFlashTime() > 0)
        caretTimer_.start(QApplication::cursorFlashTime() / 2, this);
    viewport()->update();
}

void TLogMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    ShowCaret();
}

void TLogMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    caretTimer_.stop();
    caretShown_ = false;
    viewport()->update();
}

void TLogMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != caretTimer_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_ && hasFocus() && !readOnly_;
    viewport()->update();
}
