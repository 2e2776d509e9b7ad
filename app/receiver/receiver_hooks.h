#pragma once
// What the run cycle needs of the receiver: the configuration window, the
// device check and the status read of PLAY, the reader on the stream
// endpoint, the RF thread of a run, the front end's sleep at the end, and
// the receiver plugged in or pulled out.
#include <functional>

#include "app/receiver/receiver_rig.h"
#include "core/worker_thread.h"

namespace zentrio {

class TMainForm;

namespace frontend {
class ConfigPrompter;
}

struct ReceiverHookOptions {
    // Answers the configuration window's questions; null: Qt's dialogs.
    frontend::ConfigPrompter* prompter = nullptr;
    // Waits of the configuration window's tuning; empty: real sleeps.
    std::function<void(int ms)> config_sleep_ms;
    // How often the USB bus's arrival and removal notices are looked at.
    int hotplug_poll_ms = 200;
};

// `rig` and `form` must outlive the hooks (the window's life).
void install_receiver_hooks(TMainForm& form, ReceiverRig& rig, ReceiverHookOptions options = {});

// The reader's thread priority for a "Priority" position (0..3).
ThreadPriority reader_priority(int priority_index);

}  // namespace zentrio
