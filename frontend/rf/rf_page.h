#pragma once
// The "RF" tab: the " Indicators " box with its eight LED bar meters, the
// " DVB parameters " box, the " T2 Status ", " T2 FEF " and " PLP Info "
// boxes of DVB-T2 and the three RF views. It shows what the RF display
// (Qt-free) holds; the RF thread's refresh reaches it on the main thread.
// And the "RF T2" tab's " T2 PLP Info " box with its PLP spin edit.
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "frontend/driver_interface/front_end_driver.h"
#include "frontend/rf/led_bar_meter.h"
#include "frontend/rf/rf_display.h"
#include "frontend/rf/rf_views_widget.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace zentrio::frontend {

class RfT2Page;

// The most rows a standard shows in " DVB parameters " (DVB-S2 with FER).
inline constexpr size_t kParameterRows = 15;

class RfPage : public QWidget {
    Q_OBJECT
  public:
    explicit RfPage(QWidget* parent = nullptr);
    ~RfPage() override;

    RfShared& shared() { return *shared_; }
    RfDisplay& display() { return *display_; }
    RfViewsWidget* views() const { return views_; }
    // Indicators, DVB parameters, T2 FEF, T2 Status: enabled once a
    // configuration was accepted.
    std::vector<QGroupBox*> boxes() const;
    // The driver for the user's own reads (wrong packets, PLP choice).
    void set_front_end(std::function<FrontEndDriver*()> front_end);
    // The "RF T2" tab, when the window has one, and whether it is shown.
    void set_t2_page(RfT2Page* page, std::function<bool()> shown);

    // PLAY: the echo page and the rows of the standard, statistics cleared.
    void prepare(int standard, bool configuration_active);
    // The DVB-T2 boxes shown for DVB-T2 or before any configuration.
    void arrange_rf_page(int standard, bool configuration_active);
    // Compact (small layouts: shorter meters, rows closer) or normal boxes;
    // sizes at 96 DPI scaled to `dpi`.
    void set_rf_compact(bool compact, int dpi);
    bool rf_compact() const { return compact_; }
    // The RF views in `host` (the "RF T2" tab's area), or back beside the
    // boxes when null.
    void place_views(QWidget* host);
    // Thread start, relock and resume: the views start over.
    void reset_rf_views(const FrontEndStatus& status, bool configuration_active);
    // One refresh (the lock state was already handled by the caller).
    void update_rf_display(const RfReads& reads, const TunedLnb& lnb, bool relayout);
    // Lock lost: meters at rest, "---", "Unlock", CBER "-----".
    void set_idle();
    void show_buffering();
    void hide_buffering();
    // "Wrong packets": the uncorrectable count starts again.
    void ResetBitBtnClick();

    // The indicator picture for the report: taken at the next refresh while
    // the page is shown.
    void request_indicator_capture() { indicators_captured = false; }
    bool indicators_captured = false;
    const QImage& indicators_picture() const { return indicators_picture_; }

    QGroupBox* IndicatorsBox = nullptr;
    QGroupBox* DVBParamsBox = nullptr;
    QGroupBox* T2StatusBox = nullptr;
    QGroupBox* T2FEFBox = nullptr;
    QGroupBox* PLPInfoBox = nullptr;
    QTableWidget* PLPGrid = nullptr;
    QPushButton* ResetBitBtn = nullptr;
    QLineEdit* WrongPacketsEdit = nullptr;
    std::array<LedBarMeter*, kIndicators> meters{};
    std::array<QLabel*, kIndicators> meter_labels{};
    std::array<QLabel*, kParameterRows> parameter_labels{};
    std::array<QLineEdit*, kParameterRows> parameter_fields{};
    std::array<QLineEdit*, 9> t2_status_fields{};
    std::array<QLineEdit*, 4> t2_fef_fields{};

    // The field of a parameter row by its label; null when not shown.
    QLineEdit* parameter_field(const QString& label) const;

  private:
    QGroupBox* build_indicators();
    QGroupBox* build_parameters();
    QGroupBox* build_t2_status();
    QGroupBox* build_t2_fef();
    QGroupBox* build_plp_info();
    void show_parameters();
    void show_indicators();
    void show_t2();
    void capture_indicators();

    // What the page's scroll area holds: the boxes and, beside them, the views.
    QWidget* content_ = nullptr;
    std::unique_ptr<RfShared> shared_;
    std::unique_ptr<RfDisplay> display_;
    RfViewsWidget* views_ = nullptr;
    RfT2Page* t2_page_ = nullptr;
    std::function<bool()> t2_page_shown_;
    std::function<FrontEndDriver*()> front_end_;
    int shown_plp_rows_ = -1;
    bool compact_ = false;
    QImage indicators_picture_;
};

class RfT2Page : public QWidget {
    Q_OBJECT
  public:
    explicit RfT2Page(QWidget* parent = nullptr);

    void set_front_end(std::function<FrontEndDriver*()> front_end) {
        front_end_ = std::move(front_end);
    }
    // Each refresh: the spin edit's range, and the shown PLP's fields from
    // the reads of the refresh.
    void show_plps(const RfFacts& facts);
    // The user picks a PLP: it is decoded and its fields read.
    void PLP_idx_AdvSpinEditChange(int index);

    QGroupBox* T2PLPInfoBox = nullptr;
    QSpinBox* PLP_idx = nullptr;
    std::array<QLineEdit*, 15> fields{};
    // Where the RF views go in the small layouts.
    QWidget* ViewsArea = nullptr;

  private:
    void show_plp(int index, const PlpRead& read);
    std::function<FrontEndDriver*()> front_end_;
    bool filling_ = false;
};

}  // namespace zentrio::frontend
