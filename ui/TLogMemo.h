#pragma once
// The transfer log: an ordinary editable plain-text box whose lines live in
// one UTF-8 store beside a store of line starts, a few tens of bytes a line
// however long the log grows. Only the lines on screen are laid out; the
// vertical scroll bar counts whole lines, so nothing off screen is measured.
#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <compare>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class QMenu;
class QTextLayout;

class TLogMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A place in the text: a line and a UTF-16 offset within that line.
    struct Position {
        int line = 0;
        int column = 0;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    explicit TLogMemo(QWidget* parent = nullptr);
    ~TLogMemo() override;

    // Adds UTF-8 lines joined by '\n' below the last line (into the first
    // line when the box is empty). Cursor, selection and view stay.
    void appendLines(std::string_view lines);

    QString toPlainText() const;
    void setPlainText(const QString& text);
    int lineCount() const { return static_cast<int>(starts_.size()); }
    QString lineText(int line) const;
    // The line under a point of the viewport; the last line below the text.
    int lineAt(const QPoint& point) const;
    // A line as wrapped at the box's width, in its own coordinates.
    QRectF lineBoundingRect(int line) const;

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    Position cursorPosition() const { return cursor_; }
    void setCursorPosition(Position position, bool keepAnchor = false);
    bool hasSelection() const { return cursor_ != anchor_; }
    QString selectedText() const;  // lines joined by '\n'

    QMenu* createStandardContextMenu(QWidget* parent = nullptr);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void selectAll();
    void copy();
    void cut();
    void paste();
    void insertPlainText(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Move { PreviousChar, NextChar, PreviousWord, NextWord, PreviousRow, NextRow, PreviousPage, NextPage,
                      RowStart, RowEnd, LineStart, LineEnd, Start, End };
    // The top of the view: a line and how many of its pixels are above it.
    struct Top {
        int line = 0;
        int pixel = 0;
        friend auto operator<=>(const Top&, const Top&) = default;
    };

    std::size_t LineBegin(int line) const { return starts_[static_cast<std::size_t>(line)]; }
    std::size_t LineEnd(int line) const;  // before its '\n'
    std::string LineBytes(int line) const;
    int LineLength(int line) const;  // in UTF-16 units
    std::size_t ByteAt(Position position) const;
    Position EndPosition() const;

    QTextLayout& Layout(int line) const;
    void ForgetLayouts() const;
    int TextWidth() const;
    int LineHeight(int line) const;  // with the top margin of the first line
    int LineTopMargin(int line) const;
    int RowHeight() const;
    QRect CaretRect(Position position) const;  // in the line's coordinates
    Position PositionAt(QPoint point) const;

    Position Moved(Position from, Move move) const;
    Position RowMoved(Position from, int rows) const;
    void MoveCursor(Move move, bool select);
    Position Replace(Position from, Position to, const QString& text);
    void InsertText(const QString& text);
    void DeleteTo(Position other);
    bool RunKey(QKeyEvent* event);

    void ContentChanged();
    void UpdateScrollRange();
    void SyncFromBar();
    void ScrollTo(Top top);
    void EnsureCursorVisible();
    void ShowCaret();
    void PutSelectionOnX11Clipboard();

    // Both grow by fixed pieces: a long log is never copied whole to grow,
    // so it never needs twice its size on the way.
    std::deque<char> text_;            // every line, joined by '\n', valid UTF-8
    std::deque<std::size_t> starts_;   // where each line begins in text_
    Position cursor_;
    Position anchor_;
    qreal preferredX_ = -1;  // kept over up and down moves
    Top top_;
    Top end_;  // the top at which the last line ends at the bottom
    bool settingBar_ = false;
    bool readOnly_ = false;
    bool caretShown_ = false;
    bool selecting_ = false;
    QBasicTimer caretTimer_;
    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> layouts_;  // lines on screen
    mutable int layoutWidth_ = -1;
};
