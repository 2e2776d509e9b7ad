#pragma once
// The seams between the main window and the parts built elsewhere: the
// workers of an acquisition, the configuration window and the receiver.
// Each hook left empty does nothing (or reports "not available").
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/store/analysis_state.h"
#include "core/main_thread_caller.h"
#include "core/worker_thread.h"

namespace zentrio {

class TMainForm;

// What a worker of one acquisition run is given.
struct RunContext {
    AnalysisState& state;
    MainThreadCaller& caller;
    TMainForm& form;
    std::atomic<bool>& etr_display_enabled;
};

using WorkerHook = std::function<std::unique_ptr<WorkerThread>(RunContext&)>;

// One factory hook per worker, created by Play in this order.
struct WorkerFactory {
    WorkerHook usb_thread;     // TUsbThread: reader and per-packet analysis
    WorkerHook decode_thread;  // TDecodeThread: section assembly and tables
    WorkerHook rf_thread;      // RFThread: front-end status poller
    WorkerHook graph_thread;   // TGraphThread: empty means the window's own
    WorkerHook etr_thread;     // TEtrThread: the TR 101 290 lists
    WorkerHook udp_sender;     // TBrodcastThread: UDP feed and forwarding
};

enum class StreamingMode { LocalStreaming, IpForwarding, Recording };

// A configuration chosen in the configuration window (OK pressed).
struct ConfigurationChoice {
    bool locked = false;  // the front end reported demodulator lock
    QString name;         // the entry's caption
    QString standard;     // sub-items 0, 1, 2
    QString frequency;
    QString band;  // bandwidth or symbol rate
    // For PLAY: the "Priority" position and USB packets per transfer.
    int priority_index = 3;
    int packets_per_transfer = 0;
};

struct MainFormHooks {
    WorkerFactory workers;
    // The configuration window, shown modally; empty when cancelled.
    std::function<std::optional<ConfigurationChoice>(bool first_configuration)> open_configuration;
    // A receiver with its bulk-in stream endpoint is available.
    std::function<bool()> device_ready;
    // Message boxes; tests record instead of showing.
    std::function<void(const QString& text, const QString& caption)> message;
    // Resets the EIT section assembly ("Reset" of the TR 101 290 panel).
    std::function<void()> reset_eit_assembly;
    // Puts the front end to sleep when the window closes.
    std::function<void()> sleep_front_end;
    // Suspended RF poller: resume it so it can see the terminate.
    std::function<void(WorkerThread&)> resume_rf_thread;
    // The streaming manager in its three modes; close_streaming ends it.
    std::function<void(StreamingMode)> open_streaming;
    std::function<void()> close_streaming;
    // From the table decoder: the elementary stream PIDs of a program (the
    // services pie) and whether the tables of a new multiplex are still
    // arriving (the chart feeder waits for them).
    std::function<std::vector<uint16_t>(const s_program_list&)> stream_pids;
    std::function<bool()> tables_pending;
    // The table tree's part of the decoder's tree update (the PID just
    // decoded); empty until the tree view exists.
    std::function<void(uint16_t pid)> table_tree_update;
    // "Report" menu item and the seven "Layouts" items (index 0 to 6).
    std::function<void()> print_report;
    std::function<void(int layout_index)> layout_click;
};

}  // namespace zentrio
