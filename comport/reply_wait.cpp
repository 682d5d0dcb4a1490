#include "comport/reply_wait.h"

void TReplyWait::Handling()
{
    handling_ = true;
    wroteCount_ = 0;
}

void TReplyWait::Handled()
{
    handling_ = false;
}

void TReplyWait::Wrote(std::size_t count)
{
    if (!handling_)
        return;
    due_ = true;
    wroteCount_ = count;
    wroteAt_ = system_.Now();
}

bool TReplyWait::BytesCame()
{
    system_.Replied();
    due_ = false;
    if (!stale_)
        return false;
    stale_ = false;
    return true;
}

void TReplyWait::AwaitAnswer(std::intptr_t handle)
{
    if (wroteCount_ == 0)
        return;
    system_.Wrote(handle, wroteAt_, wroteCount_);
    if (asleepFor_ > 0) {
        --asleepFor_;
        return;
    }
    if (!system_.AwaitBytesAwake(handle, AwakeAtMost))
        asleepFor_ = AsleepAfterMiss;
}

// A block that a handler wrote and that nothing has answered yet: its
// one-byte answer may still be on its way (over the wire, or held by a USB
// adapter), too late for the clearing. When bytes were waiting, the answer
// is taken to be among them; when the block went out long ago, the device
// will answer nothing but what comes next. An answer already owed at an
// earlier clearing (two starts in a row) is owed still.
void TReplyWait::Cleared(bool anyWaiting)
{
    stale_ = !anyWaiting && (due_ || stale_) && system_.Now() - wroteAt_ < AnswerComesWithin;
    due_ = false;
}

void TReplyWait::Closed()
{
    system_.Stop();
    due_ = stale_ = false;
}
