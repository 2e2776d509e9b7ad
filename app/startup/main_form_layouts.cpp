// The "Layouts" items of the main window: the window's size for each, the
// RF page's arrangement for that size and the tuned standard, and the
// centre panel's resize rules.
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "analysis/charts/pcr_charts_widget.h"
#include "app/layouts/layout_rules.h"
#include "app/startup/main_form.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/lower_pane_splitter.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/rf/rf_page.h"

namespace zentrio {

namespace {

constexpr int kRfT2Tab = 6;
// Share of the centre panel's width the services pie takes: 3/7 when the
// room is short (small layouts, "RF T2" tab), else half.
constexpr int kPieNarrowNum = 3, kPieNarrowDen = 7;

}  // namespace

bool TMainForm::t2_arrangement() const {
    if (!controller_->choices().configuration_active) return true;
    const int standard = rf_page_->display().facts().standard;
    return standard == frontend::standard::kDvbT2 || standard < 0;
}

void TMainForm::set_page_control_height(int h) {
    const int total = centre_split_->height();
    int top = scaled(h, current_dpi_) + rf_page_->IndicatorsBox->sizeHint().height() +
              right_pages_->tabBar()->sizeHint().height();
    // Never less than the pages need, never so much that the lists vanish.
    top = std::max(top, right_pages_->minimumSizeHint().height());
    top = std::min(top, total - log_panels_->minimumSizeHint().height());
    if (top > 0 && total > top) centre_split_->set_lower_height(total - top);
}

void TMainForm::arrange_rf_views() {
    const bool t2 = t2_arrangement();
    const bool tab = t2 && small_arrangement_;
    if (right_pages_->isTabVisible(kRfT2Tab) != tab) {
        right_pages_->setTabVisible(kRfT2Tab, tab);
        rf_page_->place_views(tab ? rf_t2_page_->ViewsArea : nullptr);
        // The echo grid goes beside the chart where the views are narrow.
        rf_page_->views()->set_vertical_echo_grid(tab);
        rf_views_->setCurrentIndex(0);
        if (!tab) right_pages_->setCurrentWidget(rf_page_);
    }
    const int standard = rf_page_->display().facts().standard;
    rf_page_->arrange_rf_page(standard, controller_->choices().configuration_active);
}

void TMainForm::LayoutClick(int index) {
    if (index < 0 || index >= kLayoutCount) return;
    const LayoutSpec& spec = kLayouts[size_t(index)];
    layout_items_[size_t(index)]->setChecked(true);
    layout_index_ = index;
    const int dpi = current_dpi_;
    const bool t2 = t2_arrangement();
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    showNormal();

    pcr_charts_->set_axis_font_size(spec.pcr_font);
    left_panel_->setMinimumWidth(scaled(spec.splitter_min, dpi));

    // The size chosen, within the screen's work area (a smaller monitor
    // gets the whole of it rather than a window partly off screen). The RF
    // page is arranged for that size first, so that its room is what the
    // window's minimum allows.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize size = index == kFullScreenLayout ? work.size()
                                                  : QSize(std::min(spec.width, work.width()),
                                                          std::min(spec.height, work.height()));
    // A resize the window system makes in between (leaving the maximised
    // state) may arrange the page for another size: then once again.
    for (int attempt = 0; attempt < 2 && frameGeometry().size() != size; ++attempt) {
        apply_size_arrangement(size);
        // The new minimum now, before the window is sized to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (layout()) layout()->activate();
        if (index == kFullScreenLayout) {
            setGeometry(work.adjusted(0, 0, -frame.width(), -frame.height()));
        } else {
            resize(size - frame);
            move(work.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    // The panels' shares once the window has its new size.
    QTimer::singleShot(0, this, [this, index, t2] {
        const LayoutSpec& l = kLayouts[size_t(index)];
        const int left = scaled(t2 ? l.left_t2 : l.left_other, current_dpi_);
        splitter_->setSizes({left, std::max(0, splitter_->width() - left)});
        const int h = t2 ? l.page_control_t2 : l.page_control_other;
        set_page_control_height(
            h > 0 ? kLargeT2PageControl + rf_page_->PLPInfoBox->sizeHint().height() : h);
        CPanelResize();
    });
    std::string error;
    if (!write_layout(settings_path(), index, &error) && !error.empty()) add_log_line(error);
    if (index == kFullScreenLayout) showMaximized();
    previous_layout_index_ = index;
    CPanelResize();
}

void TMainForm::apply_size_arrangement(QSize size) {
    const RfArrangement a = rf_arrangement(size.width(), size.height(), current_dpi_);
    if (a.compact != rf_page_->rf_compact()) rf_page_->set_rf_compact(a.compact, current_dpi_);
    const int header = scaled(a.small ? kSmallHeader : kLargeHeader, current_dpi_);
    tree_panels_->set_header_height(header);
    log_panels_->set_header_height(header);
    small_arrangement_ = a.small;
    arrange_rf_views();
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (constructed())
        apply_size_arrangement(e->size() + (frameGeometry().size() - geometry().size()));
}

void TMainForm::CPanelResize() {
    if (!service_split_ || !pcr_charts_) return;
    const int width = service_split_->width();
    const bool narrow = right_pages_->isTabVisible(kRfT2Tab) || small_arrangement_;
    const int pie = narrow ? width * kPieNarrowNum / kPieNarrowDen : width / 2;
    service_split_->setSizes({width - pie, pie});
    // The PCR charts: the upper one half the page, the two lower halves of it.
    for (QSplitter* s : pcr_charts_->findChildren<QSplitter*>()) {
        const int length = s->orientation() == Qt::Vertical ? s->height() : s->width();
        s->setSizes({length / 2, length - length / 2});
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centre_panel_ && event->type() == QEvent::Resize) CPanelResize();
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace zentrio
