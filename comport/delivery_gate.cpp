#include "comport/delivery_gate.h"

#include <QMetaObject>

#include <algorithm>
#include <climits>
#include <utility>

TDeliveryGate::TDeliveryGate(QObject& owner, const char* who, std::function<void()> deliver)
    : owner_(owner), who_(who), deliver_(std::move(deliver))
{
}

TDeliveryGate::Call::~Call()
{
    if (--gate_.calls_ == 0 && gate_.pending_ && !gate_.delivering_)
        gate_.Post();
}

void TDeliveryGate::Arrived()
{
    if (Busy())
        pending_ = true;
    else
        Deliver();
}

void TDeliveryGate::Post()
{
    if (posted_)
        return;
    posted_ = true;
    QMetaObject::invokeMethod(
        &owner_,
        [this] {
            posted_ = false;
            Arrived();
        },
        Qt::QueuedConnection);
}

void TDeliveryGate::Deliver()
{
    pending_ = false;
    deliver_();
}

void TDeliveryGate::Announce(qint64 waiting, const std::function<void(int)>& announce)
{
    delivering_ = true;
    announced_ = waiting;
    taken_ = 0;
    Guarded(who_, "OnRxChar", [&] { announce(static_cast<int>(std::min<qint64>(waiting, INT_MAX))); });
    delivering_ = false;
}

void TDeliveryGate::Took(qint64 count)
{
    taken_ += count;
}
