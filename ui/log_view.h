#pragma once
// How the log's lines look in its box: the layouts of the lines on screen,
// the scroll model, the paint, and the geometry that turns a point into a
// place in the text and a place into rows.
//
// The scroll model. The vertical scroll bar counts whole lines, not pixels:
// its value is the line at the top of the view, so nothing off screen is
// ever laid out to find a height. top_ is the top of the view, a line and
// how many of its pixels are above the view (a line taller than the view, a
// long path wrapped many times, scrolls by pixels within it). end_ is the
// lowest top: the one at which the last line ends at the bottom of the view,
// found from the last screen's lines alone. The bar's range is 0 to
// end_.line, and its maximum means end_, so "the newest line" is one
// setValue(maximum()) however tall the last lines are.
#include <QRect>
#include <QtGlobal>

#include <compare>
#include <memory>
#include <unordered_map>

#include "ui/log_store.h"

class QAbstractScrollArea;
class QPaintEvent;
class QTextLayout;

class LogView {
public:
    enum class Move { PreviousChar, NextChar, PreviousWord, NextWord, PreviousRow, NextRow, PreviousPage, NextPage,
                      RowStart, RowEnd, LineStart, LineEnd, Start, End };
    // The top of the view: a line and how many of its pixels are above it.
    struct Top {
        int line = 0;
        int pixel = 0;
        friend auto operator<=>(const Top&, const Top&) = default;
    };

    LogView(QAbstractScrollArea& box, const LogStore& store);
    ~LogView();

    // The layouts: one a line on screen, at the box's width and font.
    QTextLayout& Layout(int line) const;
    void ForgetLayouts() const;
    void ForgetLayout(int line) const;
    void ForgetLayoutsIfMany() const;  // when more than a few screens' worth are kept
    int TextWidth() const;
    int LineHeight(int line) const;  // with the top margin of the first line
    int LineTopMargin(int line) const;
    int RowHeight() const;
    QRect CaretRect(LogPosition position) const;  // in the line's coordinates
    int LineTop(int line) const;                    // in the viewport; below it past the bottom
    int LineAt(QPoint point) const;
    LogPosition PositionAt(QPoint point) const;

    // Moves over the text as laid out. preferredX: the x kept over up and
    // down moves, or below 0 for the one at from.
    LogPosition Moved(LogPosition from, Move move, qreal preferredX) const;
    qreal XOf(LogPosition position) const;

    // The scroll model (see above).
    void UpdateScrollRange();
    void BarMoved();  // the bar moved by the user or Qt, not by us
    void ScrollTo(Top top);
    void EnsureVisible(LogPosition position);

    struct Paint {
        LogPosition from;  // the selection
        LogPosition to;
        LogPosition caret;
        bool caretShown = false;
    };
    void Draw(QPaintEvent* event, const Paint& paint) const;

private:
    LogPosition RowMoved(LogPosition from, int rows, qreal preferredX) const;
    void SyncFromBar();

    QAbstractScrollArea& box_;
    const LogStore& store_;
    Top top_;
    Top end_;  // the top at which the last line ends at the bottom
    bool settingBar_ = false;
    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> layouts_;  // lines on screen
    mutable int layoutWidth_ = -1;
};
