#pragma once
// The headless analyser's stand-in for the tree view: runs on the main loop
// each time the decoder reports a table PID, adds what the PMT dissection
// would add (PCR and private PIDs), and keeps the last actual NIT and SDT
// and a count of the sections accepted per table.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "analysis/tables/tables_context.h"

namespace zentrio::cli {

class TableWatch {
  public:
    explicit TableWatch(TablesContext& ctx) : ctx_(ctx) {}
    // The decoder's tree update (main thread).
    void on_table_pid(uint16_t pid);

    std::shared_ptr<const nit_table> nit_actual() const { return nit_actual_; }
    std::shared_ptr<const sdt_table> sdt_actual() const { return sdt_actual_; }
    // Sections accepted per table name ("pat", "nit", ...), as far as seen.
    const std::map<std::string, uint64_t>& sections() const { return sections_; }
    uint64_t updates() const { return updates_; }

  private:
    template <class T>
    void seen(const char* name, const std::shared_ptr<const T>& record);

    TablesContext& ctx_;
    std::map<std::string, uint64_t> serials_;
    std::map<std::string, uint64_t> sections_;
    uint64_t programs_serial_ = 0;
    uint64_t updates_ = 0;
    std::shared_ptr<const nit_table> nit_actual_;
    std::shared_ptr<const sdt_table> sdt_actual_;
};

}  // namespace zentrio::cli
