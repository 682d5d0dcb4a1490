#pragma once
// The transfer log: an ordinary editable plain-text box, in three parts. Its
// lines live in a LogStore (ui/log_store.h, no Qt), a few tens of bytes a line
// however long the log grows; a LogView lays out only the lines on screen and
// scrolls by whole lines (ui/log_view.h); a LogInput turns keys, mouse, input
// method and menu into moves and edits (ui/log_input.h). The box itself holds
// the cursor and the selection, the edits, the clipboard and the caret, and
// tells accessibility what changed (ui/log_accessible.h).
#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <string>
#include <string_view>
#include <vector>

#include "ui/log_input.h"
#include "ui/log_store.h"
#include "ui/log_view.h"

class QMenu;

class TLogMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A place in the text: a line and a UTF-16 offset within that line.
    using Position = LogPosition;

    explicit TLogMemo(QWidget* parent = nullptr);
    ~TLogMemo() override;

    // Adds UTF-8 lines joined by '\n' below the last line (into the first
    // line when the box is empty). Cursor, selection and view stay.
    void appendLines(std::string_view lines);

    QString toPlainText() const;
    void setPlainText(const QString& text);
    int lineCount() const { return store_.LineCount(); }
    QString lineText(int line) const;
    // The line under a point of the viewport; the last line below the text.
    int lineAt(const QPoint& point) const { return view_.LineAt(point); }
    // A line as wrapped at the box's width, in its own coordinates.
    QRectF lineBoundingRect(int line) const;

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    Position cursorPosition() const { return cursor_; }
    Position anchorPosition() const { return anchor_; }
    void setCursorPosition(Position position, bool keepAnchor = false);
    bool hasSelection() const { return cursor_ != anchor_; }
    QString selectedText() const;  // lines joined by '\n'
    // Replaces [from, to) unless read-only, as typing there would.
    void replaceText(Position from, Position to, const QString& text);

    void ensureVisible(Position position) { view_.EnsureVisible(position); }

    const LogStore& store() const { return store_; }
    const LogView& view() const { return view_; }

    QMenu* createStandardContextMenu(QWidget* parent = nullptr);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    bool isUndoAvailable() const { return !readOnly_ && !undo_.empty(); }
    bool isRedoAvailable() const { return !readOnly_ && !redo_.empty(); }

public slots:
    // The user's own edits only: appended lines are no edit, and a history
    // of them would hold the whole log a second time.
    void undo();
    void redo();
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
    friend class LogInput;  // the box's own hands

    void MoveCursor(LogView::Move move, bool select);
    void Select(Position anchor, Position cursor);  // no scrolling, as a double click
    void InsertText(const QString& text);  // an edit of the user's, kept for undo
    void Apply(Position from, Position to, const std::string& text);
    static Position EndOf(Position from, std::string_view text);
    void DeleteTo(Position other);
    void ContentChanged();
    void CursorMoved();  // tells accessibility, when it listens
    void ShowCaret();
    void PutSelectionOnX11Clipboard();

    LogStore store_;
    LogView view_;
    LogInput input_;
    Position cursor_;
    Position anchor_;
    qreal preferredX_ = -1;  // kept over up and down moves
    bool readOnly_ = false;
    bool caretShown_ = false;
    QBasicTimer caretTimer_;
    // Edits as made: text removed at from, and text put there instead.
    struct Edit {
        Position from;
        std::string removed;
        std::string inserted;
        bool typed = false;  // may grow by the next key
    };
    std::vector<Edit> undo_;
    std::vector<Edit> redo_;
    void Replay(std::vector<Edit>& from, std::vector<Edit>& to, bool back);
};
