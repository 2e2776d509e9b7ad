/*
 * Counts, for each table name, how often its record in the tables context changes serial. It also
 * keeps the last NIT with table id 0x40 and the last SDT with table id 0x42. When the program list
 * changes serial, it passes each decoded PMT to note_pmt_pids.
 */
#include "cli/table_watch.h"

namespace zentrio::cli {

template <class T>
void TableWatch::seen(const char* name, const std::shared_ptr<const T>& record) {
    if (!record) return;
    // A name's first lookup inserts serial 0.
    uint64_t& last = serials_[name];
    if (record->serial == last) return;
    last = record->serial;
    ++sections_[name];
}

void TableWatch::on_table_pid(uint16_t) {
    ++updates_;
    seen("pat", ctx_.pat.load());
    seen("cat", ctx_.cat.load());
    seen("bat", ctx_.bat.load());
    seen("eit", ctx_.eit.load());
    seen("tdt", ctx_.tdt.load());
    seen("mip", ctx_.mip.load());
    seen("rst", ctx_.rst.load());
    seen("stuffing", ctx_.st.load());
    if (auto nit = ctx_.nit.load()) {
        seen("nit", nit);
        if (nit->table_id == 0x40) nit_actual_ = nit;
    }
    if (auto sdt = ctx_.sdt.load()) {
        seen("sdt", sdt);
        if (sdt->table_id == 0x42) sdt_actual_ = sdt;
    }
    auto programs = ctx_.programs.load();
    if (programs && programs->serial != programs_serial_) {
        programs_serial_ = programs->serial;
        for (const auto& p : programs->programs)
            if (p.pmt) note_pmt_pids(ctx_, *p.pmt);
    }
}

}  // namespace zentrio::cli
