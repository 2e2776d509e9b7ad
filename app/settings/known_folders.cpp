/*
 * Resolves the user's config, state, documents and videos folders: the first two from
 * XDG_CONFIG_HOME and XDG_STATE_HOME, falling back to ~/.config and ~/.local/state, the others
 * from QStandardPaths.
 */
#include "app/settings/known_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace zentrio {

namespace {

std::string location(QStandardPaths::StandardLocation l) {
    return QStandardPaths::writableLocation(l).toStdString();
}

// A relative value is to be ignored, as the XDG base directory rules say.
std::string xdg_home(const char* variable, const char* fallback) {
    const QString env = qEnvironmentVariable(variable);
    // An unset, empty or relative value, such as XDG_CONFIG_HOME=cfg, gives the home folder plus
    // the fallback.
    if (!env.isEmpty() && QDir::isAbsolutePath(env)) return env.toStdString();
    return (QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback)).toStdString();
}

}  // namespace

std::string config_home() {
    return xdg_home("XDG_CONFIG_HOME", ".config");
}

std::string state_home() {
    return xdg_home("XDG_STATE_HOME", ".local/state");
}

std::string documents_folder() {
    return location(QStandardPaths::DocumentsLocation);
}

std::string documents_folder_with_delimiter() {
    std::string d = documents_folder();
    // An empty folder stays empty instead of becoming "/".
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

std::string videos_folder() {
    return location(QStandardPaths::MoviesLocation);
}

}  // namespace zentrio
