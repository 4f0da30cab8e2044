// User input held back while a lookup is under way, and given to the window after it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

// From its making to let_through(), the keyboard, the pointer, touch, pens and input methods
// reach no object: each event is held, then queued in the order it came. Every other event
// goes on, the window system's close among them, so that a close ends the program at once
// rather than at the end of the lookup.
class held_input : public QObject
{
public:
    held_input();
    ~held_input() override;
    held_input(const held_input &) = delete;
    held_input &operator=(const held_input &) = delete;

    // Queues what was held, after anything already queued; what is held and never let through
    // is dropped.
    void let_through();

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
};
