/*
 * Builds the lock file path from the given folder, falling back to the runtime location and then
 * the temp folder. acquire tries the lock once without waiting, and the lock is held as long as
 * the guard lives.
 */
#include "app/startup/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace zentrio {

SingleInstanceGuard::SingleInstanceGuard(const QString& folder) {
    QString dir = folder;
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    path_ = QDir(dir).filePath(QStringLiteral("Zentrio.lock"));
}

bool SingleInstanceGuard::acquire() {
    lock_ = std::make_unique<QLockFile>(path_);
    lock_->setStaleLockTime(0);  // only a dead holder's lock is stale
    return lock_->tryLock(0);
}

}  // namespace zentrio
