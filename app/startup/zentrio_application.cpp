/*
 * Wraps event delivery so that an exception thrown by a handler appears in a critical message box
 * titled with the display name. The event is then reported as not handled.
 */
#include "app/startup/zentrio_application.h"

#include <QMessageBox>
#include <exception>

namespace zentrio {

void show_exception(const char* what) {
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), QString::fromUtf8(what));
}

bool ZentrioApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        show_exception(e.what());
    } catch (...) {
        show_exception("");
    }
    return false;
}

}  // namespace zentrio
