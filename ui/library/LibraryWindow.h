#pragma once

#include "moravel.h"

#include <QEvent>

#include <cstdint>

class QObject;

// One notification of the library (display tick, receive state, block ready) as it
// reaches the user-interface thread.
class LibraryEvent : public QEvent {
public:
    static const QEvent::Type kType;

    LibraryEvent(unsigned int message, intptr_t wParam, intptr_t lParam)
        : QEvent(kType),
          message(message),
          wParam(wParam),
          lParam(lParam)
    {
    }

    const unsigned int message;
    const intptr_t wParam;
    const intptr_t lParam;
};

// The window handed to the library. Its post runs on the library's threads and only
// queues a LibraryEvent for the target, so the notifications arrive in the order
// posted, one at a time, on the target's thread. The target must outlive every
// receive the window was given to (fnStopReceive ends them).
class CLibraryWindow {
public:
    explicit CLibraryWindow(QObject* target);
    CLibraryWindow(const CLibraryWindow&) = delete;
    CLibraryWindow& operator=(const CLibraryWindow&) = delete;

    MvWindow* Window() { return &slot_.base; }

private:
    struct Slot {
        MvWindow base; // first, so the library's pointer is the slot's
        QObject* target;
    };
    static void Post(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t lParam);

    Slot slot_;
};
