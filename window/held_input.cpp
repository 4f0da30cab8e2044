/*
 * A filter on the application object takes copies of user input in place of its delivery, and
 * let_through later posts them to their receivers.
 */
#include "held_input.h"

#include <QCoreApplication>

namespace {

bool is_user_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

held_input::held_input()
{
    QCoreApplication::instance()->installEventFilter(this);
}

held_input::~held_input()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

// The filter is still installed here: an event loop run before the destructor would hand it the
// posted events, to be held again.
void held_input::let_through()
{
    for (auto &[receiver, event] : held) {
        // A receiver destroyed meanwhile reads as null; its event stays owned by held and is freed
        // by clear().
        if (receiver) {
            QCoreApplication::postEvent(receiver, event.release());
        }
    }
    held.clear();
}

bool held_input::eventFilter(QObject *receiver, QEvent *event)
{
    if (!is_user_input(event->type())) {
        return false;
    }
    // Cloned, since the original belongs to the sender and may not outlive this call.
    held.emplace_back(receiver, event->clone());
    return true;
}
