#pragma once
// One running copy per user: a lock file in the user's runtime folder,
// held for the life of the process. A lock left by a crashed copy is
// recognised as stale and taken over.
#include <QLockFile>
#include <QString>
#include <memory>

namespace zentrio {

class SingleInstanceGuard {
public:
    // folder empty: the user's runtime folder ($XDG_RUNTIME_DIR).
    explicit SingleInstanceGuard(const QString& folder = {});
    // False when another copy holds the lock.
    bool acquire();
    QString lock_path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

inline constexpr const char* kSecondCopyText = "Another copy of Zentrio has been launched.";
inline constexpr const char* kSecondCopyCaption = "Sorry!";

}  // namespace zentrio
