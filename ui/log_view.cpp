#include "ui/log_view.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {

// Space between the frame and the text, as a plain text box leaves.
constexpr int Margin = 4;
// Layouts kept at most: a few screens' worth, dropped together when full.
constexpr std::size_t KeptLayouts = 256;

QString LineText(const LogStore& store, int line)
{
    const std::string bytes = store.Line(line);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

LogView::LogView(QAbstractScrollArea& box, const LogStore& store) : box_(box), store_(store) {}

LogView::~LogView() = default;

// --- Layout ---

int LogView::TextWidth() const
{
    return std::max(1, box_.viewport()->width() - 2 * Margin);
}

void LogView::ForgetLayouts() const
{
    layouts_.clear();
}

void LogView::ForgetLayout(int line) const
{
    layouts_.erase(line);
}

void LogView::ForgetLayoutsIfMany() const
{
    if (layouts_.size() > KeptLayouts)
        ForgetLayouts();
}

QTextLayout& LogView::Layout(int line) const
{
    if (TextWidth() != layoutWidth_) {
        layouts_.clear();
        layoutWidth_ = TextWidth();
    }
    auto found = layouts_.find(line);
    if (found != layouts_.end())
        return *found->second;
    auto layout = std::make_unique<QTextLayout>(LineText(store_, line), box_.font(), box_.viewport());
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

int LogView::RowHeight() const
{
    return QFontMetrics(box_.font()).height();
}

int LogView::LineTopMargin(int line) const
{
    return line == 0 ? Margin : 0;
}

int LogView::LineHeight(int line) const
{
    const QTextLayout& layout = Layout(line);
    const int rows = layout.lineCount() > 0 ? qCeil(layout.boundingRect().height()) : RowHeight();
    return std::max(rows, 1) + LineTopMargin(line);
}

QRect LogView::CaretRect(LogPosition position) const
{
    const QTextLayout& layout = Layout(position.line);
    const QTextLine row = layout.lineForTextPosition(position.column);
    const int top = LineTopMargin(position.line);
    if (!row.isValid())
        return QRect(Margin, top, 1, RowHeight());
    return QRect(Margin + qFloor(row.cursorToX(position.column)), top + qFloor(row.y()), 1, qCeil(row.height()));
}

int LogView::LineTop(int line) const
{
    int y = -top_.pixel;
    for (int i = top_.line; i < line && y < box_.viewport()->height(); ++i)
        y += LineHeight(i);
    for (int i = top_.line; i > line && y > -box_.viewport()->height(); --i)
        y -= LineHeight(i - 1);
    return y;
}

int LogView::LineAt(QPoint point) const
{
    int y = -top_.pixel;
    for (int line = top_.line; line < store_.LineCount(); ++line) {
        y += LineHeight(line);
        if (point.y() < y)
            return line;
    }
    return store_.LineCount() - 1;
}

LogPosition LogView::PositionAt(QPoint point) const
{
    // From the top of the view, back above it when the point is (a drag).
    int line = top_.line;
    int y = -top_.pixel;
    while (point.y() < y && line > 0)
        y -= LineHeight(--line);
    while (line + 1 < store_.LineCount() && point.y() >= y + LineHeight(line))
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
    if (line + 1 == store_.LineCount() && inLine >= row.y() + row.height())
        return {line, store_.LineLength(line)};
    return {line, row.xToCursor(point.x() - Margin)};
}

// --- Moves ---

qreal LogView::XOf(LogPosition position) const
{
    const QTextLine row = Layout(position.line).lineForTextPosition(position.column);
    return row.isValid() ? row.cursorToX(position.column) : 0;
}

LogPosition LogView::RowMoved(LogPosition from, int rows, qreal preferredX) const
{
    const QTextLine start = Layout(from.line).lineForTextPosition(from.column);
    const qreal x = preferredX >= 0 ? preferredX : start.isValid() ? start.cursorToX(from.column) : 0;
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
        else if (line + 1 < store_.LineCount())
            row = 0, ++line;
        else
            return store_.End();
    }
    const QTextLayout& layout = Layout(line);
    return {line, layout.lineCount() > 0 ? layout.lineAt(row).xToCursor(x) : 0};
}

LogPosition LogView::Moved(LogPosition from, Move move, qreal preferredX) const
{
    const QTextLayout& layout = Layout(from.line);
    const int length = store_.LineLength(from.line);
    const QTextLine row = layout.lineForTextPosition(from.column);
    const int pageRows = std::max(1, box_.verticalScrollBar()->pageStep());
    switch (move) {
    case Move::PreviousChar:
    case Move::PreviousWord:
        if (from.column == 0)
            return from.line > 0 ? LogPosition{from.line - 1, store_.LineLength(from.line - 1)} : from;
        return {from.line, layout.previousCursorPosition(from.column, move == Move::PreviousWord
                                                                          ? QTextLayout::SkipWords
                                                                          : QTextLayout::SkipCharacters)};
    case Move::NextChar:
    case Move::NextWord:
        if (from.column >= length)
            return from.line + 1 < store_.LineCount() ? LogPosition{from.line + 1, 0} : from;
        return {from.line, layout.nextCursorPosition(from.column, move == Move::NextWord ? QTextLayout::SkipWords
                                                                                        : QTextLayout::SkipCharacters)};
    case Move::PreviousRow:
        return RowMoved(from, -1, preferredX);
    case Move::NextRow:
        return RowMoved(from, 1, preferredX);
    case Move::PreviousPage:
        return RowMoved(from, -pageRows, preferredX);
    case Move::NextPage:
        return RowMoved(from, pageRows, preferredX);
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
        return store_.End();
    }
    return from;
}

// --- The scroll model ---

void LogView::UpdateScrollRange()
{
    // The end of the range puts the last line at the bottom: only the last
    // screen's lines are laid out for it.
    const int room = box_.viewport()->height() - Margin;
    end_ = {};
    int height = 0;
    for (int line = store_.LineCount() - 1; line >= 0; --line) {
        height += LineHeight(line);
        if (height >= room) {
            end_ = {line, height - room};
            break;
        }
    }
    QScrollBar* bar = box_.verticalScrollBar();
    settingBar_ = true;
    bar->setRange(0, end_.line);
    bar->setPageStep(std::max(1, room / std::max(1, RowHeight())));
    settingBar_ = false;
    SyncFromBar();
}

void LogView::SyncFromBar()
{
    const int value = box_.verticalScrollBar()->value();
    if (value == box_.verticalScrollBar()->maximum())
        top_ = end_;
    else if (value != top_.line)
        top_ = {value, 0};
    else
        top_.pixel = std::min(top_.pixel, LineHeight(value) - 1);
}

void LogView::BarMoved()
{
    if (!settingBar_)
        SyncFromBar();
    box_.viewport()->update();
}

void LogView::ScrollTo(Top top)
{
    top = std::min(top, end_);
    settingBar_ = true;
    box_.verticalScrollBar()->setValue(top.line);
    settingBar_ = false;
    top_ = top;
    box_.viewport()->update();
}

void LogView::EnsureVisible(LogPosition position)
{
    const QRect caret = CaretRect(position);
    // The first row of a line shows with the margin above it.
    const Top caretTop{position.line, caret.top() == LineTopMargin(position.line) ? 0 : caret.top()};
    if (caretTop < top_) {
        ScrollTo(caretTop);
        return;
    }
    // The highest top that still shows the caret's bottom: a screen above it.
    const int room = box_.viewport()->height() - Margin;
    Top lowest{position.line, caret.bottom() + 1 - room};
    for (int line = position.line; lowest.pixel < 0;) {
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

// --- Paint ---

void LogView::Draw(QPaintEvent* event, const Paint& paint) const
{
    // Scrolled through, the log must not keep a layout for every line passed.
    ForgetLayoutsIfMany();
    QWidget* viewport = box_.viewport();
    const QPalette& palette = box_.palette();
    QPainter painter(viewport);
    painter.setPen(palette.color(QPalette::Text));
    const LogPosition from = paint.from;
    const LogPosition to = paint.to;
    QTextCharFormat selected;
    selected.setBackground(palette.brush(QPalette::Highlight));
    selected.setForeground(palette.brush(QPalette::HighlightedText));
    const int bottom = viewport->height();
    int y = -top_.pixel;
    for (int line = top_.line; line < store_.LineCount() && y < bottom; ++line) {
        const QTextLayout& layout = Layout(line);
        const QPointF origin(Margin, y + LineTopMargin(line));
        const int height = LineHeight(line);
        if (QRect(0, y, viewport->width(), height).intersects(event->rect())) {
            QList<QTextLayout::FormatRange> selections;
            if (from.line <= line && line <= to.line && from != to) {
                const int start = line == from.line ? from.column : 0;
                const int end = line == to.line ? to.column : store_.LineLength(line);
                if (end > start)
                    selections.append({start, end - start, selected});
            }
            layout.draw(&painter, origin, selections);
            // A selected line break shows as a little selected space.
            if (from.line <= line && line < to.line && layout.lineCount() > 0) {
                const QTextLine last = layout.lineAt(layout.lineCount() - 1);
                painter.fillRect(QRectF(origin.x() + last.naturalTextWidth(), origin.y() + last.y(),
                                        QFontMetrics(box_.font()).horizontalAdvance(QLatin1Char(' ')), last.height()),
                                 palette.brush(QPalette::Highlight));
            }
            if (paint.caretShown && line == paint.caret.line)
                layout.drawCursor(&painter, origin, paint.caret.column, 1);
        }
        y += height;
    }
}
