#include "ui/TLogMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Space between the frame and the text, as a plain text box leaves.
constexpr int Margin = 4;
// Layouts kept at most: a few screens' worth, dropped together when full.
constexpr std::size_t KeptLayouts = 256;

template <class Bytes>
bool IsAscii(const Bytes& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What the UTF-8 of a UTF-16 prefix takes.
std::size_t Utf8Length(QStringView text)
{
    std::size_t n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        n += u < 0x80 ? 1u : u < 0x800 ? 2u : QChar::isHighSurrogate(u) ? 4u : QChar::isLowSurrogate(u) ? 0u : 3u;
    }
    return n;
}

// UTF-16 units of valid UTF-8.
int Utf16Length(std::string_view bytes)
{
    int n = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        n += (b & 0xC0) == 0x80 ? 0 : b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Line breaks of any system as '\n'.
QString WithNewlines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// The starts of the lines after each '\n' in bytes, which begin at offset.
template <class Starts>
void AddLineStarts(Starts& starts, std::string_view bytes, std::size_t offset)
{
    for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(bytes.data() + bytes.size() - p)))); ++p)
        starts.push_back(offset + static_cast<std::size_t>(p - bytes.data()) + 1);
}

}  // namespace

TLogMemo::TLogMemo(QWidget* parent) : QAbstractScrollArea(parent), starts_{0}
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollRange();
}

TLogMemo::~TLogMemo() = default;

// --- The store ---

std::size_t TLogMemo::LineEnd(int line) const
{
    return line + 1 < lineCount() ? LineBegin(line + 1) - 1 : text_.size();
}

std::string TLogMemo::LineBytes(int line) const
{
    const auto begin = text_.begin() + static_cast<std::ptrdiff_t>(LineBegin(line));
    return std::string(begin, begin + static_cast<std::ptrdiff_t>(LineEnd(line) - LineBegin(line)));
}

int TLogMemo::LineLength(int line) const
{
    return Utf16Length(LineBytes(line));
}

QString TLogMemo::lineText(int line) const
{
    const std::string bytes = LineBytes(line);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::size_t TLogMemo::ByteAt(Position position) const
{
    const std::string bytes = LineBytes(position.line);
    if (IsAscii(bytes))
        return LineBegin(position.line) + std::min<std::size_t>(static_cast<std::size_t>(position.column), bytes.size());
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return LineBegin(position.line) + Utf8Length(QStringView(text).left(position.column));
}

TLogMemo::Position TLogMemo::EndPosition() const
{
    return {lineCount() - 1, LineLength(lineCount() - 1)};
}

void TLogMemo::appendLines(std::string_view lines)
{
    // Kept as valid UTF-8, so that offsets in bytes and in characters agree.
    QByteArray mended;
    if (!IsAscii(lines)) {
        mended = QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())).toUtf8();
        lines = std::string_view(mended.constData(), static_cast<std::size_t>(mended.size()));
    }
    if (!text_.empty()) {
        text_.push_back('\n');
        starts_.push_back(text_.size());
    } else {
        layouts_.erase(0);
    }
    const std::size_t offset = text_.size();
    text_.insert(text_.end(), lines.begin(), lines.end());
    AddLineStarts(starts_, lines, offset);
    ContentChanged();
}

QString TLogMemo::toPlainText() const
{
    const std::string bytes(text_.begin(), text_.end());
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void TLogMemo::setPlainText(const QString& text)
{
    const QByteArray bytes = WithNewlines(text).toUtf8();
    text_.assign(bytes.begin(), bytes.end());
    starts_.assign(1, 0);
    AddLineStarts(starts_, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0);
    cursor_ = anchor_ = {};
    preferredX_ = -1;
    ForgetLayouts();
    ContentChanged();
    ScrollTo({});
}

TLogMemo::Position TLogMemo::Replace(Position from, Position to, const QString& text)
{
    const QString clean = WithNewlines(text);
    const QByteArray bytes = clean.toUtf8();
    const std::size_t begin = ByteAt(from);
    const std::size_t end = ByteAt(to);
    const auto at = text_.erase(text_.begin() + static_cast<std::ptrdiff_t>(begin),
                                text_.begin() + static_cast<std::ptrdiff_t>(end));
    text_.insert(at, bytes.begin(), bytes.end());

    // The lines within the range go, one comes for each '\n' put in; those
    // after move by what the text grew.
    std::vector<std::size_t> added;
    AddLineStarts(added, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), begin);
    const auto first = starts_.begin() + from.line + 1;
    const auto last = starts_.begin() + to.line + 1;
    for (auto it = last; it != starts_.end(); ++it)
        *it = *it - end + begin + static_cast<std::size_t>(bytes.size());
    starts_.insert(starts_.erase(first, last), added.begin(), added.end());

    ForgetLayouts();
    const auto newlines = static_cast<int>(added.size());
    if (newlines == 0)
        return {from.line, from.column + static_cast<int>(clean.size())};
    return {from.line + newlines, static_cast<int>(clean.size() - clean.lastIndexOf(QLatin1Char('\n')) - 1)};
}

// --- Layout ---

int TLogMemo::TextWidth() const
{
    return std::max(1, viewport()->width() - 2 * Margin);
}

void TLogMemo::ForgetLayouts() const
{
    layouts_.clear();
}

QTextLayout& TLogMemo::Layout(int line) const
{
    if (TextWidth() != layoutWidth_) {
        layouts_.clear();
        layoutWidth_ = TextWidth();
    }
    auto found = layouts_.find(line);
    if (found != layouts_.end())
        return *found->second;
    auto layout = std::make_unique<QTextLayout>(lineText(line), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // a long path too
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(layoutWidth_);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return *layouts_.emplace(line, std::move(layout)).first->second;
}

int TLogMemo::RowHeight() const
{
    return QFontMetrics(font()).height();
}

int TLogMemo::LineTopMargin(int line) const
{
    return line == 0 ? Margin : 0;
}

int TLogMemo::LineHeight(int line) const
{
    const QTextLayout& layout = Layout(line);
    const int rows = layout.lineCount() > 0 ? qCeil(layout.boundingRect().height()) : RowHeight();
    return std::max(rows, 1) + LineTopMargin(line);
}

QRectF TLogMemo::lineBoundingRect(int line) const
{
    return QRectF(0, 0, TextWidth(), LineHeight(line) - LineTopMargin(line));
}

QRect TLogMemo::CaretRect(Position position) const
{
    const QTextLayout& layout = Layout(position.line);
    const QTextLine row = layout.lineForTextPosition(position.column);
    const int top = LineTopMargin(position.line);
    if (!row.isValid())
        return QRect(Margin, top, 1, RowHeight());
    return QRect(Margin + qFloor(row.cursorToX(position.column)), top + qFloor(row.y()), 1, qCeil(row.height()));
}

int TLogMemo::lineAt(const QPoint& point) const
{
    int y = -top_.pixel;
    for (int line = top_.line; line < lineCount(); ++line) {
        y += LineHeight(line);
        if (point.y() < y)
            return line;
    }
    return lineCount() - 1;
}

TLogMemo::Position TLogMemo::PositionAt(QPoint point) const
{
    // From the top of the view, back above it when the point is (a drag).
    int line = top_.line;
    int y = -top_.pixel;
    while (point.y() < y && line > 0)
        y -= LineHeight(--line);
    while (line + 1 < lineCount() && point.y() >= y + LineHeight(line))
        y += LineHeight(line++);
    if (point.y() < y)
        return {line, 0};
    const QTextLayout& layout = Layout(line);
    const qreal inLine = point.y() - y - LineTopMargin(line);
    QTextLine row = layout.lineCount() > 0 ? layout.lineAt(0) : QTextLine();
    for (int i = 0; i < layout.lineCount(); ++i) {
        if (inLine >= layout.lineAt(i).y())
            row = layout.lineAt(i);
    }
    if (!row.isValid())
        return {line, 0};
    if (line + 1 == lineCount() && inLine >= row.y() + row.height())
        return {line, LineLength(line)};
    return {line, row.xToCursor(point.x() - Margin)};
}

// --- The view ---

void TLogMemo::ContentChanged()
{
    cursor_ = std::min(cursor_, EndPosition());
    anchor_ = std::min(anchor_, EndPosition());
    if (layouts_.size() > KeptLayouts)
        ForgetLayouts();
    UpdateScrollRange();
    viewport()->update();
}

void TLogMemo::UpdateScrollRange()
{
    // The end of the range puts the last line at the bottom: only the last
    // screen's lines are laid out for it.
    const int room = viewport()->height() - Margin;
    end_ = {};
    int height = 0;
    for (int line = lineCount() - 1; line >= 0; --line) {
        height += LineHeight(line);
        if (height >= room) {
            end_ = {line, height - room};
            break;
        }
    }
    QScrollBar* bar = verticalScrollBar();
    settingBar_ = true;
    bar->setRange(0, end_.line);
    bar->setPageStep(std::max(1, room / std::max(1, RowHeight())));
    settingBar_ = false;
    SyncFromBar();
}

void TLogMemo::SyncFromBar()
{
    const int value = verticalScrollBar()->value();
    if (value == verticalScrollBar()->maximum())
        top_ = end_;
    else if (value != top_.line)
        top_ = {value, 0};
    else
        top_.pixel = std::min(top_.pixel, LineHeight(value) - 1);
}

void TLogMemo::ScrollTo(Top top)
{
    top = std::min(top, end_);
    settingBar_ = true;
    verticalScrollBar()->setValue(top.line);
    settingBar_ = false;
    top_ = top;
    viewport()->update();
}

void TLogMemo::scrollContentsBy(int, int)
{
    if (!settingBar_)
        SyncFromBar();
    viewport()->update();
}

void TLogMemo::EnsureCursorVisible()
{
    const QRect caret = CaretRect(cursor_);
    // The first row of a line shows with the margin above it.
    const Top caretTop{cursor_.line, caret.top() == LineTopMargin(cursor_.line) ? 0 : caret.top()};
    if (caretTop < top_) {
        ScrollTo(caretTop);
        return;
    }
    // The highest top that still shows the caret's bottom: a screen above it.
    const int room = viewport()->height() - Margin;
    Top lowest{cursor_.line, caret.bottom() + 1 - room};
    for (int line = cursor_.line; lowest.pixel < 0;) {
        if (line == 0) {
            lowest = {};
            break;
        }
        --line;
        lowest = {line, lowest.pixel + LineHeight(line)};
    }
    if (top_ < lowest)
        ScrollTo(lowest);
}

void TLogMemo::paintEvent(QPaintEvent* event)
{
    // Scrolled through, the log must not keep a layout for every line passed.
    if (layouts_.size() > KeptLayouts)
        ForgetLayouts();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const auto [from, to] = std::minmax(anchor_, cursor_);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const int bottom = viewport()->height();
    int y = -top_.pixel;
    for (int line = top_.line; line < lineCount() && y < bottom; ++line) {
        const QTextLayout& layout = Layout(line);
        const QPointF origin(Margin, y + LineTopMargin(line));
        const int height = LineHeight(line);
        if (QRect(0, y, viewport()->width(), height).intersects(event->rect())) {
            QList<QTextLayout::FormatRange> selections;
            if (from.line <= line && line <= to.line && from != to) {
                const int start = line == from.line ? from.column : 0;
                const int end = line == to.line ? to.column : LineLength(line);
                if (end > start)
                    selections.append({start, end - start, selected});
            }
            layout.draw(&painter, origin, selections);
            // A selected line break shows as a little selected space.
            if (from.line <= line && line < to.line && layout.lineCount() > 0) {
                const QTextLine last = layout.lineAt(layout.lineCount() - 1);
                painter.fillRect(QRectF(origin.x() + last.naturalTextWidth(), origin.y() + last.y(),
                                        QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')), last.height()),
                                 palette().brush(QPalette::Highlight));
            }
            if (caretShown_ && line == cursor_.line)
                layout.drawCursor(&painter, origin, cursor_.column, 1);
        }
        y += height;
    }
}

void TLogMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    ForgetLayouts();
    UpdateScrollRange();
}

void TLogMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ForgetLayouts();
        UpdateScrollRange();
        viewport()->update();
    }
}

// --- Cursor and selection ---

void TLogMemo::setCursorPosition(Position position, bool keepAnchor)
{
    position.line = std::clamp(position.line, 0, lineCount() - 1);
    position.column = std::clamp(position.column, 0, LineLength(position.line));
    cursor_ = position;
    if (!keepAnchor)
        anchor_ = position;
    ShowCaret();
    EnsureCursorVisible();
    viewport()->update();
}

QString TLogMemo::selectedText() const
{
    const auto [from, to] = std::minmax(anchor_, cursor_);
    const std::string bytes(text_.begin() + static_cast<std::ptrdiff_t>(ByteAt(from)),
                            text_.begin() + static_cast<std::ptrdiff_t>(ByteAt(to)));
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void TLogMemo::selectAll()
{
    anchor_ = {};
    cursor_ = EndPosition();
    PutSelectionOnX11Clipboard();
    viewport()->update();
}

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

void TLogMemo::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

void TLogMemo::InsertText(const QString& text)
{
    const auto [from, to] = std::minmax(anchor_, cursor_);
    cursor_ = anchor_ = Replace(from, to, text);
    preferredX_ = -1;
    ContentChanged();
    ShowCaret();
    EnsureCursorVisible();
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

TLogMemo::Position TLogMemo::RowMoved(Position from, int rows) const
{
    const QTextLine start = Layout(from.line).lineForTextPosition(from.column);
    const qreal x = preferredX_ >= 0 ? preferredX_ : start.isValid() ? start.cursorToX(from.column) : 0;
    int line = from.line;
    int row = start.isValid() ? start.lineNumber() : 0;
    for (; rows < 0; ++rows) {
        if (row > 0)
            --row;
        else if (line > 0)
            row = std::max(0, Layout(--line).lineCount() - 1);
        else
            return {0, 0};
    }
    for (; rows > 0; --rows) {
        if (row + 1 < Layout(line).lineCount())
            ++row;
        else if (line + 1 < lineCount())
            row = 0, ++line;
        else
            return EndPosition();
    }
    const QTextLayout& layout = Layout(line);
    return {line, layout.lineCount() > 0 ? layout.lineAt(row).xToCursor(x) : 0};
}

TLogMemo::Position TLogMemo::Moved(Position from, Move move) const
{
    const QTextLayout& layout = Layout(from.line);
    const int length = LineLength(from.line);
    const QTextLine row = layout.lineForTextPosition(from.column);
    const int pageRows = std::max(1, verticalScrollBar()->pageStep());
    switch (move) {
    case Move::PreviousChar:
    case Move::PreviousWord:
        if (from.column == 0)
            return from.line > 0 ? Position{from.line - 1, LineLength(from.line - 1)} : from;
        return {from.line, layout.previousCursorPosition(from.column, move == Move::PreviousWord
                                                                          ? QTextLayout::SkipWords
                                                                          : QTextLayout::SkipCharacters)};
    case Move::NextChar:
    case Move::NextWord:
        if (from.column >= length)
            return from.line + 1 < lineCount() ? Position{from.line + 1, 0} : from;
        return {from.line, layout.nextCursorPosition(from.column, move == Move::NextWord ? QTextLayout::SkipWords
                                                                                        : QTextLayout::SkipCharacters)};
    case Move::PreviousRow:
        return RowMoved(from, -1);
    case Move::NextRow:
        return RowMoved(from, 1);
    case Move::PreviousPage:
        return RowMoved(from, -pageRows);
    case Move::NextPage:
        return RowMoved(from, pageRows);
    case Move::RowStart:
        return {from.line, row.isValid() ? row.textStart() : 0};
    case Move::RowEnd: {
        if (!row.isValid())
            return {from.line, length};
        int end = row.textStart() + row.textLength();
        // A row that wraps at a space ends before it, not at the next row.
        if (row.lineNumber() + 1 < layout.lineCount() && end > 0 && layout.text().at(end - 1).isSpace())
            --end;
        return {from.line, std::min(end, length)};
    }
    case Move::LineStart:
        return {from.line, 0};
    case Move::LineEnd:
        return {from.line, length};
    case Move::Start:
        return {};
    case Move::End:
        return EndPosition();
    }
    return from;
}

void TLogMemo::MoveCursor(Move move, bool select)
{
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
        target = Moved(cursor_, move);
    if (vertical && preferredX_ < 0) {
        const QTextLine row = Layout(cursor_.line).lineForTextPosition(cursor_.column);
        preferredX_ = row.isValid() ? row.cursorToX(cursor_.column) : 0;
    }
    const qreal keptX = vertical ? preferredX_ : -1;
    setCursorPosition(target, select);
    preferredX_ = keptX;
    if (select)
        PutSelectionOnX11Clipboard();
}

// --- Keys, mouse, menu ---

bool TLogMemo::RunKey(QKeyEvent* event)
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
            MoveCursor(m.move, m.select);
            return true;
        }
    }
    if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::Delete))
        DeleteTo(Moved(cursor_, Move::NextChar));
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        DeleteTo(Moved(cursor_, Move::NextWord));
    else if (event->matches(QKeySequence::DeleteStartOfWord))
        DeleteTo(Moved(cursor_, Move::PreviousWord));
    else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier))
        DeleteTo(Moved(cursor_, Move::PreviousChar));
    else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
             event->matches(QKeySequence::InsertLineSeparator))
        insertPlainText(QStringLiteral("\n"));
    else {
        const QString text = event->text();
        const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.isPrint() || c == QLatin1Char('\t');
        });
        if (!printable || (event->modifiers() & Qt::ControlModifier))
            return false;
        insertPlainText(text);
    }
    return true;
}

bool TLogMemo::event(QEvent* event)
{
    // Keys the box answers are its own, not some shortcut's.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence::StandardKey own[] = {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                                 QKeySequence::SelectAll, QKeySequence::Delete,
                                                 QKeySequence::MoveToStartOfDocument,
                                                 QKeySequence::MoveToEndOfDocument};
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (typed || std::any_of(std::begin(own), std::end(own), [key](auto k) { return key->matches(k); })) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TLogMemo::keyPressEvent(QKeyEvent* event)
{
    if (!RunKey(event))
        event->ignore();
}

void TLogMemo::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty())
        insertPlainText(event->commitString());
    event->accept();
}

QVariant TLogMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !readOnly_;
    case Qt::ImCursorRectangle: {
        QRect caret = CaretRect(cursor_);
        int y = -top_.pixel;
        for (int line = top_.line; line < cursor_.line && y < viewport()->height(); ++line)
            y += LineHeight(line);
        return caret.translated(viewport()->pos() + QPoint(0, y));
    }
    case Qt::ImSurroundingText:
        return lineText(cursor_.line);
    case Qt::ImCursorPosition:
        return cursor_.column;
    case Qt::ImAnchorPosition:
        return anchor_.line == cursor_.line ? anchor_.column : cursor_.column;
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TLogMemo::mousePressEvent(QMouseEvent* event)
{
    const Position at = PositionAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        selecting_ = true;
        preferredX_ = -1;
        setCursorPosition(at, event->modifiers() & Qt::ShiftModifier);
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
               !readOnly_) {
        setCursorPosition(at);
        InsertText(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }
}

void TLogMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (selecting_ && (event->buttons() & Qt::LeftButton))
        setCursorPosition(PositionAt(event->position().toPoint()), true);
}

void TLogMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        PutSelectionOnX11Clipboard();
    }
}

void TLogMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Position at = PositionAt(event->position().toPoint());
    const QString text = lineText(at.line);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at.column);
    const qsizetype start = words.isAtBoundary() ? at.column : std::max<qsizetype>(0, words.toPreviousBoundary());
    words.setPosition(at.column);
    qsizetype end = words.toNextBoundary();
    if (end < 0)
        end = text.size();
    anchor_ = {at.line, static_cast<int>(start)};
    cursor_ = {at.line, static_cast<int>(end)};
    selecting_ = false;
    PutSelectionOnX11Clipboard();
    ShowCaret();
    viewport()->update();
}

QMenu* TLogMemo::createStandardContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent ? parent : this);
    auto add = [&](const char* name, const QString& text, QKeySequence::StandardKey key, bool enabled,
                   void (TLogMemo::*slot)()) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    const bool editable = !readOnly_;
    add("edit-cut", tr("Cu&t"), QKeySequence::Cut, editable && hasSelection(), &TLogMemo::cut);
    add("edit-copy", tr("&Copy"), QKeySequence::Copy, hasSelection(), &TLogMemo::copy);
    add("edit-paste", tr("&Paste"), QKeySequence::Paste,
        editable && !QGuiApplication::clipboard()->text().isEmpty(), &TLogMemo::paste);
    QAction* remove = menu->addAction(tr("Delete"), this, [this] { DeleteTo(cursor_); });
    remove->setObjectName(QStringLiteral("edit-delete"));
    remove->setEnabled(editable && hasSelection());
    menu->addSeparator();
    add("select-all", tr("Select All"), QKeySequence::SelectAll, !text_.empty(), &TLogMemo::selectAll);
    return menu;
}

void TLogMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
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
