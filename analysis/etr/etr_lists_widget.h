#pragma once
// The four TR 101 290 lists side by side: picture, indicator text, count;
// row 0 of each list is its header with the sum of the rows below.
#include <QIcon>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "analysis/etr/etr_counters.h"

class QTreeWidget;
class QMenu;

namespace zentrio {

// What the lists show. Reads EtrCounters directly; the monitor's list
// model takes its place once it exists.
class EtrListsSource {
public:
    virtual ~EtrListsSource() = default;
    virtual size_t list_count() const = 0;
    virtual std::string header(size_t list) const = 0;
    virtual size_t rows(size_t list) const = 0;  // indicator rows, header not counted
    virtual std::string row_text(size_t list, size_t row) const = 0;
    virtual int32_t count(size_t list, size_t row) const = 0;
    virtual void reset_counts() = 0;
};

class EtrCountersSource final : public EtrListsSource {
public:
    explicit EtrCountersSource(EtrCounters& c) : counters_(c) {}
    size_t list_count() const override { return kEtrLists.size(); }
    std::string header(size_t list) const override { return std::string(kEtrLists[list].header); }
    size_t rows(size_t list) const override { return kEtrLists[list].rows; }
    std::string row_text(size_t list, size_t row) const override;
    int32_t count(size_t list, size_t row) const override;
    void reset_counts() override { counters_.reset(); }

private:
    EtrCounters& counters_;
};

// Row pictures.
enum class EtrImage : uint8_t { NoError = 0, Error = 1, Inactive = 2 };

class EtrListsWidget : public QWidget {
    Q_OBJECT
public:
    explicit EtrListsWidget(EtrListsSource& source, QWidget* parent = nullptr);

    // Every row to "0" with picture NoError (active) or Inactive; counters
    // zeroed; the "Reset" popup offered only while active.
    void reset_etr_lists(bool active);
    // Refreshes list (n mod 4) from the counters, last row first.
    void refresh_list(int n);

    QTreeWidget* list(size_t i) const { return lists_[i]; }
    QString count_text(size_t list, size_t row) const;
    EtrImage image(size_t list, size_t row) const;
    bool reset_offered() const { return active_; }
    // The popup's "Reset" item, as a click on it.
    void trigger_reset();

signals:
    // "Reset" chosen: the owner resets the EIT assembly, then the lists.
    void resetRequested();

private:
    void set_row(size_t list, size_t row, int32_t count, EtrImage img);
    void show_popup(const QPoint& global);

    EtrListsSource& source_;
    std::array<QTreeWidget*, 4> lists_{};
    std::array<QIcon, 3> icons_;
    bool active_ = false;
};

// The three pictures, drawn in code.
QIcon etr_image_icon(EtrImage img, int size = 16);

}  // namespace zentrio
