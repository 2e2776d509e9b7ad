#include "app/settings/known_folders.h"

#include <QStandardPaths>

namespace zentrio {

namespace {

std::string location(QStandardPaths::StandardLocation l) {
    return QStandardPaths::writableLocation(l).toStdString();
}

}  // namespace

std::string documents_folder() { return location(QStandardPaths::DocumentsLocation); }

std::string documents_folder_with_delimiter() {
    std::string d = documents_folder();
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

std::string videos_folder() { return location(QStandardPaths::MoviesLocation); }

}  // namespace zentrio
