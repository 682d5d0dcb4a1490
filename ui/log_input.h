#pragma once
// What the user does to the log: keys, the mouse, an input method and the
// context menu, turned into the box's moves and edits.
#include <QPoint>
#include <QTimer>
#include <QVariant>

class QContextMenuEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QWidget;
class TLogMemo;

class LogInput {
public:
    explicit LogInput(TLogMemo& box);

    bool Key(QKeyEvent* event);               // false: not the box's key
    bool IsOwnShortcut(QKeyEvent* event) const;  // a key the box answers, not some shortcut
    void InputMethod(QInputMethodEvent* event);
    QVariant InputMethodQuery(Qt::InputMethodQuery query) const;

    void MousePress(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void MouseDoubleClick(QMouseEvent* event);

    QMenu* Menu(QWidget* parent);
    void ContextMenu(QContextMenuEvent* event);

private:
    void DragOn();

    TLogMemo& box_;
    bool selecting_ = false;
    // A drag held past the top or the bottom goes on selecting and scrolling
    // while the mouse stands still, as a plain text box does.
    QPoint dragAt_;
    QTimer dragTimer_;
};
