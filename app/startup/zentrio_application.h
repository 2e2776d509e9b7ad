#pragma once
// The application object: an exception escaping an event handler is shown
// and the event loop goes on.
#include <QApplication>

namespace zentrio {

class ZentrioApplication final : public QApplication {
public:
    ZentrioApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// The exception box.
void show_exception(const char* what);

}  // namespace zentrio
