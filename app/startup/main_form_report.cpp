// The "Report" command of the main window: the facts of the report read
// from what the window shows, the preview and the PDF file.
#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"
#include "app/reports/qt_chart_facts.h"
#include "app/reports/report_collect.h"
#include "app/settings/known_folders.h"
#include "app/startup/main_form.h"
#include "frontend/rf/rf_page.h"

namespace zentrio {

namespace {

// The indicator picture comes with the RF display's next refresh; a front
// end that does not refresh gets the panel drawn from its facts instead.
// The same wait for a spectrum when none was read yet (the RF thread reads
// it only while the "FFT" view is shown).
constexpr int kCaptureWaitMs = 5000;
constexpr int kFftView = 2;

std::string trimmed(const QString& s) {
    return s.trimmed().toStdString();
}

// A label's text after its first ":" and the character that follows it.
std::string after_colon(const std::string& text) {
    const size_t colon = text.find(':');
    return trimmed(QString::fromStdString(
        colon == std::string::npos ? text : text.substr(std::min(text.size(), colon + 2))));
}

report::Rows grid_rows(const QTableWidget& grid) {
    report::Rows rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        std::vector<std::string> cells;
        bool any = false;
        for (int c = 0; c < grid.columnCount(); ++c) {
            const QTableWidgetItem* item = grid.item(r, c);
            cells.push_back(item ? trimmed(item->text()) : std::string());
            any |= !cells.back().empty();
        }
        if (any) rows.push_back(std::move(cells));
    }
    return rows;
}

std::string date_text(const QDateTime& t) {
    return t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString();
}

std::string span_text(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

// The elementary PIDs of a program as its current PMT lists them.
std::vector<uint16_t> program_stream_pids(const s_program_list& p) {
    std::vector<uint16_t> pids;
    if (p.streams)
        for (const es_entry& e : p.streams->streams) pids.push_back(e.elementary_pid);
    return pids;
}

}  // namespace

report::ReportFacts TMainForm::report_facts() {
    report::ReportFacts facts;
    // The source box: its caption, frequency, band and bitrate labels.
    std::string caption = source_.caption;
    if (caption.find(':') != std::string::npos)
        caption = after_colon(caption);
    else if (caption.starts_with("RF Source"))
        caption = trimmed(QString::fromStdString(caption.substr(9)));
    facts.variables["source"] = caption;
    facts.variables["freq"] = after_colon(source_.frequency);
    facts.variables["band"] = trimmed(QString::fromStdString(source_.band));
    facts.variables["bitrate"] = after_colon(source_.bitrate);

    if (controller_->choices().configuration_active)
        report::add_rf_section(rf_page_->display(), facts);

    fill_view_grids();
    facts.datasets["Bitrate"] = grid_rows(*pids_grid_);
    facts.datasets["Service"] = grid_rows(*services_grid_);
    const QListWidget* pcr_list = pcr_charts_->pcr_list();
    report::Rows pcr_rows;
    for (int i = 0; i < pcr_list->count(); ++i)
        pcr_rows.push_back(report::pcr_table_row(pcr_list->item(i)->text().toStdString()));
    facts.datasets["PCR"] = std::move(pcr_rows);
    const QListWidgetItem* chosen = pcr_list->currentItem();
    facts.variables["pcrPID"] = chosen ? "PID " + chosen->text().toStdString() : std::string("PID");

    // Charts on hidden pages hold their newest figures back from drawing.
    pcr_charts_->bring_up_to_date();
    services_chart_->bring_up_to_date();
    facts.charts["BitratePic"] = report::chart_facts(*bitrate_chart_->chart());
    facts.charts["PCR_T_Pic"] = report::chart_facts(*pcr_charts_->chart_t()->chart());
    facts.charts["PCR_L_Pic"] = report::chart_facts(*pcr_charts_->chart_bl()->chart());
    facts.charts["PCR_R_Pic"] = report::chart_facts(*pcr_charts_->chart_br()->chart());
    facts.pies["ServicePic"] =
        report::pie_facts(*services_chart_->series(), services_chart_->labels());
    report::add_stream_tables(session_->tables(), program_stream_pids, facts);

    report::add_etr_section(session_->state().etr_counters, facts);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = run_start_.isValid() ? run_start_ : now;
    facts.variables["start"] = date_text(start);
    facts.variables["end"] = date_text(now);
    facts.variables["span"] = span_text(start.secsTo(now));
    return facts;
}

report::RenderOptions TMainForm::report_options() const {
    report::RenderOptions o;
    const QDateTime now = QDateTime::currentDateTime();
    o.date = now.toString(QStringLiteral("dd/MM/yyyy"));
    o.time = now.toString(QStringLiteral("hh:mm:ss"));
    if (rf_page_->indicators_captured && !rf_page_->indicators_picture().isNull())
        o.images[QStringLiteral("IndicatorsPic")] = rf_page_->indicators_picture();
    return o;
}

bool TMainForm::save_report(const QString& path, QString* error) {
    return report::write_pdf(path, report_facts(), report_options(), error);
}

void TMainForm::PrintItemClick() {
    // The indicator panel as the user sees it, taken on the "RF" page.
    QWidget* previous = right_pages_->currentWidget();
    if (previous != rf_page_) right_pages_->setCurrentWidget(rf_page_);
    rf_page_->request_indicator_capture();
    const frontend::RfFacts& rf = rf_page_->display().facts();
    const bool need_spectrum = running() && rf.spectrum.points.empty();
    const int shown_view = rf_views_->currentIndex();
    const uint64_t spectrum_serial = rf.spectrum_serial;
    if (need_spectrum) rf_views_->setCurrentIndex(kFftView);
    QElapsedTimer waited;
    waited.start();
    pump_messages_until([&] {
        const bool spectrum = !need_spectrum || rf.spectrum_serial != spectrum_serial;
        return (rf_page_->indicators_captured && spectrum) || waited.elapsed() >= kCaptureWaitMs;
    });
    if (need_spectrum) rf_views_->setCurrentIndex(shown_view);
    const report::ReportFacts facts = report_facts();
    const report::RenderOptions render = report_options();
    if (previous != rf_page_) right_pages_->setCurrentWidget(previous);

    const report::ReportRenderer renderer(facts, render);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Zentrio_Report"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Zentrio report"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* p) {
        QString error;
        if (!renderer.paint(*p, &error)) show_message(error);
    });
    // Saving as PDF beside printing, from the preview's own tool bar.
    if (auto* bar = preview.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(QStringLiteral("Save PDF..."));
        save->setObjectName(QStringLiteral("SavePdfAction"));
        connect(save, &QAction::triggered, &preview, [&] {
            const QString folder = QString::fromStdString(documents_folder());
            QString path =
                QFileDialog::getSaveFileName(&preview, QStringLiteral("Save report"),
                                             folder + QStringLiteral("/Zentrio_Report.pdf"),
                                             QStringLiteral("PDF files (*.pdf)"));
            if (path.isEmpty()) return;  // cancelled: nothing written
            if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
            QString error;
            if (!report::write_pdf(path, facts, render, &error)) show_message(error);
        });
    }
    preview.resize(size() * 3 / 4);
    preview.exec();
}

}  // namespace zentrio
