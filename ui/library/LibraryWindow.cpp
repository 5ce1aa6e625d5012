/*
 * Turns each library notification into a LibraryEvent posted to the target, finding the target
 * again from the MvWindow pointer that the library hands back.
 */
#include "LibraryWindow.h"

#include <QCoreApplication>

const QEvent::Type LibraryEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

CLibraryWindow::CLibraryWindow(QObject* target) : slot_{{&CLibraryWindow::Post}, target} {}

void CLibraryWindow::Post(MvWindow* window, unsigned int message, intptr_t wParam, intptr_t lParam)
{
    Slot* slot = reinterpret_cast<Slot*>(window);
    QCoreApplication::postEvent(slot->target, new LibraryEvent(message, wParam, lParam));
}
