#include "ui/log_accessible.h"

#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>

#include "ui/TLogMemo.h"

namespace {

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TLogMemo") && object && object->isWidgetType())
        return new LogAccessible(static_cast<TLogMemo*>(object));
    return nullptr;
}

bool ByLine(QAccessible::TextBoundaryType type)
{
    return type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary;
}

}  // namespace

void InstallLogAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

LogAccessible::LogAccessible(TLogMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

TLogMemo* LogAccessible::Memo() const
{
    return static_cast<TLogMemo*>(widget());
}

void* LogAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    state.readOnly = Memo()->isReadOnly();
    state.editable = !Memo()->isReadOnly();
    return state;
}

QString LogAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return Memo()->toPlainText();
    return QAccessibleWidget::text(type);
}

// --- Selection and cursor ---

void LogAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !Memo()->hasSelection())
        return;
    const LogPosition anchor = Memo()->anchorPosition();
    const LogPosition cursor = Memo()->cursorPosition();
    const auto [from, to] = std::minmax(anchor, cursor);
    *startOffset = static_cast<int>(Memo()->store().OffsetOf(from));
    *endOffset = static_cast<int>(Memo()->store().OffsetOf(to));
}

int LogAccessible::selectionCount() const
{
    return Memo()->hasSelection() ? 1 : 0;
}

void LogAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);  // the box has one selection
}

void LogAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        Memo()->setCursorPosition(Memo()->cursorPosition());
}

void LogAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const LogStore& store = Memo()->store();
    Memo()->setCursorPosition(store.PositionAt(static_cast<std::size_t>(std::max(startOffset, 0))));
    Memo()->setCursorPosition(store.PositionAt(static_cast<std::size_t>(std::max(endOffset, 0))), true);
}

int LogAccessible::cursorPosition() const
{
    return static_cast<int>(Memo()->store().OffsetOf(Memo()->cursorPosition()));
}

void LogAccessible::setCursorPosition(int position)
{
    Memo()->setCursorPosition(Memo()->store().PositionAt(static_cast<std::size_t>(std::max(position, 0))));
}

// --- Text ---

int LogAccessible::characterCount() const
{
    return static_cast<int>(Memo()->store().Utf16Size());
}

QString LogAccessible::text(int startOffset, int endOffset) const
{
    const LogStore& store = Memo()->store();
    const int count = characterCount();
    if (endOffset < 0 || endOffset > count)
        endOffset = count;
    startOffset = std::clamp(startOffset, 0, endOffset);
    const std::string bytes = store.Text(store.PositionAt(static_cast<std::size_t>(startOffset)),
                                         store.PositionAt(static_cast<std::size_t>(endOffset)));
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The line with its '\n', from the start of the line to the start of the next.
QString LogAccessible::Line(int line, int* startOffset, int* endOffset) const
{
    const LogStore& store = Memo()->store();
    if (line < 0 || line >= store.LineCount()) {
        *startOffset = *endOffset = line < 0 ? 0 : characterCount();
        return QString();
    }
    *startOffset = static_cast<int>(store.OffsetOf({line, 0}));
    *endOffset = line + 1 < store.LineCount() ? static_cast<int>(store.OffsetOf({line + 1, 0})) : characterCount();
    QString text = Memo()->lineText(line);
    if (line + 1 < store.LineCount())
        text += QLatin1Char('\n');
    return text;
}

QString LogAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                    int* endOffset) const
{
    if (!ByLine(boundaryType))
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    const LogStore& store = Memo()->store();
    return Line(store.PositionAt(static_cast<std::size_t>(std::max(offset, 0))).line, startOffset, endOffset);
}

QString LogAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                        int* endOffset) const
{
    if (!ByLine(boundaryType))
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
    const LogStore& store = Memo()->store();
    return Line(store.PositionAt(static_cast<std::size_t>(std::max(offset, 0))).line - 1, startOffset, endOffset);
}

QString LogAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                       int* endOffset) const
{
    if (!ByLine(boundaryType))
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
    const LogStore& store = Memo()->store();
    return Line(store.PositionAt(static_cast<std::size_t>(std::max(offset, 0))).line + 1, startOffset, endOffset);
}

QString LogAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Plain text: one run without attributes.
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

// --- Geometry, on the screen ---

QRect LogAccessible::characterRect(int offset) const
{
    TLogMemo* memo = Memo();
    const LogPosition at = memo->store().PositionAt(static_cast<std::size_t>(std::max(offset, 0)));
    QRect caret = memo->view().CaretRect(at);
    const QString line = memo->lineText(at.line);
    if (at.column < line.size())
        caret.setWidth(std::max(1, QFontMetrics(memo->font()).horizontalAdvance(line.at(at.column))));
    const QPoint origin = memo->viewport()->mapToGlobal(QPoint(0, memo->view().LineTop(at.line)));
    return caret.translated(origin);
}

int LogAccessible::offsetAtPoint(const QPoint& point) const
{
    TLogMemo* memo = Memo();
    const QPoint inView = memo->viewport()->mapFromGlobal(point);
    if (!memo->viewport()->rect().contains(inView))
        return -1;
    return static_cast<int>(memo->store().OffsetOf(memo->view().PositionAt(inView)));
}

void LogAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const LogStore& store = Memo()->store();
    Memo()->ensureVisible(store.PositionAt(static_cast<std::size_t>(std::max(endIndex, 0))));
    Memo()->ensureVisible(store.PositionAt(static_cast<std::size_t>(std::max(startIndex, 0))));
}

// --- Edits ---

void LogAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void LogAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void LogAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    const LogStore& store = Memo()->store();
    const auto from = static_cast<std::size_t>(std::max(std::min(startOffset, endOffset), 0));
    const auto to = static_cast<std::size_t>(std::max(std::max(startOffset, endOffset), 0));
    Memo()->replaceText(store.PositionAt(from), store.PositionAt(to), text);
}
