// Arbitrary bytes through the file input of zentrio-analyse, with arbitrary
// read boundaries and transfer sizes: the input's packet lock, the store,
// the packet analysis, the decoder thread and the end of the run (where a
// capture cut inside a packet once made it wait forever), then the reports.
// Input: [transfer, 2 bytes][count of read sizes n][n read sizes][stream].
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/analysis_run.h"
#include "cli/report.h"
#include "present/epg/epg_store.h"
#include "present/text/dvb_text.h"
#include "present/tree/tables_view.h"

namespace {

// Serves the stream in reads of the given sizes, in turn.
class FuzzSource final : public zentrio::cli::ByteSource {
  public:
    FuzzSource(const uint8_t* data, size_t size, std::vector<size_t> reads)
        : data_(data), size_(size), reads_(std::move(reads)) {}
    size_t read(uint8_t* out, size_t size) override {
        const size_t want = reads_.empty() ? size : reads_[next_++ % reads_.size()];
        const size_t n = std::min({want, size, size_ - at_});
        if (n > 0) std::memcpy(out, data_ + at_, n);
        at_ += n;
        return n;
    }
    bool failed() const override { return false; }
    std::string error() const override { return {}; }

  private:
    const uint8_t* data_;
    size_t size_;
    std::vector<size_t> reads_;
    size_t at_ = 0;
    size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    zentrio::cli::RunOptions options;
    options.source = "fuzz.ts";
    options.transfer_bytes = 188 + (size_t(data[0]) << 8 | data[1]) * 7;
    const size_t count = data[2] % 8;
    size_t at = 3;
    std::vector<size_t> reads;
    for (size_t i = 0; i < count && at < size; ++i) reads.push_back(1 + size_t(data[at++]) * 3);
    zentrio::DvbTextState text_state;
    options.decode_text = [&text_state](const uint8_t* bytes, size_t length) {
        return zentrio::DecodeDvbText(bytes, length, true, text_state);
    };

    zentrio::cli::AnalysisRun run(options);
    zentrio::EpgStore epg;
    zentrio::TablesView view(run.tables(), epg);
    run.set_tree_update([&view](uint16_t pid) { view.HandleTablePid(pid); });
    std::string error;
    if (!run.run(std::make_unique<FuzzSource>(data + at, size - at, reads), &error)) return 0;

    // Every byte after the first packet is a packet, skipped or trailing.
    const auto report = zentrio::cli::build_report(run);
    const uint64_t packets = report["packets"];
    if (packets * 188 + run.sync_loss_bytes() + run.trailing_bytes() != run.bytes_read())
        __builtin_trap();
    if (run.decoded_packets() != packets) __builtin_trap();
    // Throws (and so fails) on any text that is not UTF-8.
    (void)report.dump(2);
    (void)zentrio::cli::format_text_report(report);
    (void)zentrio::TreeText(view.tree());
    return 0;
}
