#pragma once
// The "EIT" page: the programme guide of one chosen service, present and
// following events above, the schedule below, and its export to a file.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "present/epg/epg_store.h"

class QComboBox;
class QPushButton;
class QTableWidget;

namespace zentrio {

class EpgPage : public QWidget {
    Q_OBJECT
  public:
    // The services of the stream in list order: name and service_id.
    using Services = std::function<std::vector<std::pair<std::string, uint16_t>>()>;
    // Asks for the export file: the suggested path in, the chosen path and
    // filter (1 text, 2 CSV) out; nullopt when cancelled.
    using SaveDialog = std::function<std::optional<std::pair<QString, int>>(const QString&)>;
    // Reports a failed export (the default shows a message box).
    using ErrorSink = std::function<void(const QString&)>;

    EpgPage(EpgStore& store, Services services, QWidget* parent = nullptr);

    void set_save_dialog(SaveDialog d) { save_dialog_ = std::move(d); }
    void set_error_sink(ErrorSink e) { error_sink_ = std::move(e); }

    // Both grids empty, no service chosen, "Export" disabled.
    void ResetEpgGrids();
    // The acquisition reset: no services listed, "Export" disabled (the
    // grids keep what they show).
    void clear_services();
    // The page is shown: adds the services not yet in the box.
    void EPG_TabShow();
    // The page control selected the page: the first service is chosen when
    // none is, and "Export" becomes available.
    void select_first_service();
    // A service was chosen: both grids show its guide as stored now.
    void Service_BoxChange();
    // The chosen service's grids, shown before its guide had arrived (after
    // a new run or a lost lock), take it now; filled grids stay as they are.
    void fill_if_empty();
    void ExportBitBtnClick();

    QComboBox* Service_Box = nullptr;
    QTableWidget* EIT_PF_Grid = nullptr;
    QTableWidget* EIT_Schedule_Grid = nullptr;
    QPushButton* ExportBitBtn = nullptr;

  private:
    void set_titles(const QString& item);
    void fit_pf_grid();
    bool write_file(const QString& path, const std::vector<uint8_t>& bytes);

    EpgStore& store_;
    Services services_;
    SaveDialog save_dialog_;
    ErrorSink error_sink_;
};

}  // namespace zentrio
