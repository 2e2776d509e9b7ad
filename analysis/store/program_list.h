#pragma once
// One entry per program (service), keyed by its number, in insertion order.
// Insertion, clearing and the decoder's changes to an entry need
// store_lock exclusively; readers on other threads hold it shared.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentrio {

struct pmt_table;

struct s_program_list {
    uint8_t ca_byte = 0;  // running_status in bits 1..3, free_CA_mode in bit 0
    uint8_t service_type = 0;
    uint8_t eit_flags = 0;  // bit 0 present/following, bit 1 schedule
    uint16_t program_number = 0;
    uint16_t pmt_pid = 0;
    uint16_t pcr_pid = 0;
    std::string provider_name;  // UTF-8
    std::string service_name;   // UTF-8
    // The program's current PMT, whose `streams` are the program's streams.
    // Shared, so a view holding it keeps it valid while the decoder moves on.
    std::shared_ptr<const pmt_table> streams;
};

class ProgramList {
  public:
    s_program_list* find(uint16_t program_number) const;
    // Duplicate keys are ignored: returns the entry already there.
    s_program_list* insert(std::unique_ptr<s_program_list> entry);
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    std::vector<std::unique_ptr<s_program_list>> entries_;
};

}  // namespace zentrio
