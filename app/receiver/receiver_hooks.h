#pragma once
// The main window's hooks that need the receiver: the configuration
// window, the device check of PLAY, the reader on the stream endpoint,
// the lock watch of a run, and the front end's sleep at the end.
#include <functional>

#include "app/receiver/receiver_rig.h"
#include "app/startup/run_hooks.h"

namespace zentrio {

namespace frontend {
class ConfigPrompter;
}

struct ReceiverHookOptions {
    // Answers the configuration window's questions; null: Qt's dialogs.
    frontend::ConfigPrompter* prompter = nullptr;
    // Waits of the configuration window's tuning; empty: real sleeps.
    std::function<void(int ms)> config_sleep_ms;
    int lock_poll_ms = 50;
};

// `rig` and `form` must outlive the hooks (the window's life).
void install_receiver_hooks(TMainForm& form, ReceiverRig& rig, ReceiverHookOptions options = {});

// The reader's thread priority for a "Priority" position (0..3).
ThreadPriority reader_priority(int priority_index);

}  // namespace zentrio
