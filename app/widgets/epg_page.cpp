/*
 * The EIT page shows one service's programme guide: a combo box of services, a grid with the
 * present and following events, a grid with the schedule, and export of that guide to a text or
 * CSV file. EPG_TabShow fills the box from the Services callback. Choosing a service, by the user
 * or through select_first_service, runs Service_BoxChange, which reads the service's EitMyRec from
 * the store, fills both grids and keeps a Shown snapshot. refresh_guide takes a new snapshot and
 * rebuilds the grids only when it differs, keeping the schedule's scroll position. ResetEpgGrids
 * restores the empty form. Export goes through injectable dialog and error callbacks and falls
 * back to QFileDialog and QMessageBox.
 */
#include "app/widgets/epg_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/settings/known_folders.h"
#include "present/text/visible_text.h"

namespace zentrio {

namespace {

// Starting widths of the four columns. MakeGrid uses them and ResetEpgGrids restores them;
// FitColumns later resizes the first three to fit their texts.
constexpr int kWidths[] = {50, 100, 70, 300};
// Base titles of the two grids; set_titles appends the chosen service to them.
const QString kPfTitle = QStringLiteral("EIT present/following information");
const QString kScheduleTitle = QStringLiteral("EIT schedule information");

// Cells for titles, column headers and the Now/Next labels. With only ItemIsEnabled set they can
// be neither selected nor edited, unlike data cells.
QTableWidgetItem* FixedCell(const QString& text, bool bold = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QColor(0xe8, 0xec, 0xf2));
    item->setTextAlignment(Qt::AlignCenter);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    return item;
}

// Stored text passes through VisibleText before display; the cell keeps the default flags, so it
// can be selected.
QTableWidgetItem* DataCell(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(VisibleText(text)));
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

// An event's text may be longer than its column: whole in the tip.
QTableWidgetItem* EventCell(const std::string& text) {
    QTableWidgetItem* item = DataCell(text);
    item->setToolTip(item->text());
    return item;
}

// Row 0 a title over every column, row 1 the column titles.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, const QString& title,
                       const QStringList& headers) {
    // Every grid has four columns. Row 0 holds the title, row 1 the column titles, and any further
    // rows hold data.
    auto* g = new QTableWidget(rows, 4, parent);
    g->setObjectName(QLatin1String(name));
    // The Qt headers are hidden because rows 0 and 1 act as the header.
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    for (int c = 0; c < 4; ++c) g->setColumnWidth(c, kWidths[c]);
    // The event column takes whatever width the other three leave.
    g->horizontalHeader()->setStretchLastSection(true);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setWordWrap(false);
    // Row 0 is one cell spanning all four columns, so the title is not cut to column 0's width.
    g->setSpan(0, 0, 1, 4);
    g->setItem(0, 0, FixedCell(title, true));
    // There may be fewer headers than columns. The present/following grid passes an empty first
    // header, which sits above the Now/Next labels.
    for (int c = 0; c < headers.size(); ++c) g->setItem(1, c, FixedCell(headers[c]));
    return g;
}

// Columns 0 to 2 fit their texts (titles included) plus a margin.
void FitColumns(QTableWidget* g) {
    // Only columns 0 to 2 are fitted; column 3 stretches.
    for (int c = 0; c < 3; ++c) {
        int width = 0;
        // The loop starts at row 1 because row 0's item sits in column 0 but spans the grid:
        // measuring its long title would widen column 0 to the whole title.
        for (int r = 1; r < g->rowCount(); ++r)
            if (const QTableWidgetItem* item = g->item(r, c))
                width = std::max(width, g->fontMetrics().horizontalAdvance(item->text()));
        // Example: if the widest text is 42 px, the column becomes 52; an empty column gets the 30
        // px floor.
        g->setColumnWidth(c, std::max(width + 10, 30));
    }
}

// takeItem returns the item's ownership to the caller, so deleting it frees the cell. A
// first_column of 1 keeps the Now/Next label in column 0.
void ClearRow(QTableWidget* g, int row, int first_column) {
    for (int c = first_column; c < 4; ++c) delete g->takeItem(row, c);
}

}  // namespace

// Builds the widgets, lays them out, connects them, and ends in the empty form.
EpgPage::EpgPage(EpgStore& store, Services services, QWidget* parent)
    : QWidget(parent), store_(store), services_(std::move(services)) {
    setObjectName(QStringLiteral("EPG_Tab"));
    Service_Box = new QComboBox(this);
    Service_Box->setObjectName(QStringLiteral("Service_Box"));
    Service_Box->setMinimumWidth(100);
    Service_Box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ExportBitBtn = new QPushButton(QStringLiteral("Export"), this);
    ExportBitBtn->setObjectName(QStringLiteral("ExportBitBtn"));
    // Four rows: title, column titles, Now, Next.
    EIT_PF_Grid = MakeGrid(this, "EIT_PF_Grid", 4, kPfTitle,
                           {QString(), QStringLiteral("Start time"), QStringLiteral("Duration"),
                            QStringLiteral("Event")});
    EIT_PF_Grid->setItem(2, 0, FixedCell(QStringLiteral("Now")));
    EIT_PF_Grid->setItem(3, 0, FixedCell(QStringLiteral("Next")));
    // There is no vertical bar; fit_pf_grid sizes the grid so that all four rows fit.
    EIT_PF_Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A narrow page scrolls the grid sideways: its bar comes under the rows.
    connect(EIT_PF_Grid->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { fit_pf_grid(); });
    // Three rows: title, column titles, and one blank data row.
    EIT_Schedule_Grid = MakeGrid(this, "EIT_Schedule_Grid", 3, kScheduleTitle,
                                 {QStringLiteral("Section"), QStringLiteral("Start time"),
                                  QStringLiteral("Duration"), QStringLiteral("Event")});

    // The combo box and Export sit top-left, the present/following grid top-right, and the
    // schedule spans both columns below. The schedule takes extra height and column 1 takes extra
    // width.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(15);
    grid->setVerticalSpacing(15);
    auto* left = new QVBoxLayout;
    left->addWidget(Service_Box);
    left->addStretch(1);
    left->addWidget(ExportBitBtn, 0, Qt::AlignRight);
    grid->addLayout(left, 0, 0);
    grid->addWidget(EIT_PF_Grid, 0, 1);
    grid->addWidget(EIT_Schedule_Grid, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    // activated fires only on a user's choice, not on setCurrentIndex. Programmatic index changes
    // therefore do not refill the grids by themselves.
    connect(Service_Box, &QComboBox::activated, this, [this] { Service_BoxChange(); });
    connect(ExportBitBtn, &QPushButton::clicked, this, &EpgPage::ExportBitBtnClick);
    ResetEpgGrids();
}

// An empty item gives the bare titles; otherwise both titles end in ". Service - " and the item.
void EpgPage::set_titles(const QString& item) {
    const QString suffix = item.isEmpty() ? QString() : QStringLiteral(". Service - ") + item;
    EIT_PF_Grid->item(0, 0)->setText(kPfTitle + suffix);
    EIT_Schedule_Grid->item(0, 0)->setText(kScheduleTitle + suffix);
}

// Sets a fixed height equal to the sum of the row heights, both frames, 3 px, and the horizontal
// bar's height when that bar is in use. Without it, the Now and Next rows could be cut off,
// because the vertical bar is switched off.
void EpgPage::fit_pf_grid() {
    EIT_PF_Grid->resizeRowsToContents();
    int height = 3 + 2 * EIT_PF_Grid->frameWidth();
    for (int r = 0; r < EIT_PF_Grid->rowCount(); ++r) height += EIT_PF_Grid->rowHeight(r);
    // A maximum above the minimum means the content is wider than the grid, so the bar is showing.
    // rangeChanged calls this again whenever that changes.
    if (const QScrollBar* bar = EIT_PF_Grid->horizontalScrollBar(); bar->maximum() > bar->minimum())
        height += bar->sizeHint().height();
    EIT_PF_Grid->setFixedHeight(height);
}

void EpgPage::ResetEpgGrids() {
    set_titles(QString());
    // Column 0 keeps its Now/Next labels; only the event cells go.
    ClearRow(EIT_PF_Grid, 2, 1);
    ClearRow(EIT_PF_Grid, 3, 1);
    for (int c = 0; c < 4; ++c) EIT_PF_Grid->setColumnWidth(c, kWidths[c]);
    fit_pf_grid();
    // Shrinking to three rows drops every data row but one, and ClearRow then empties that one,
    // column 0 included.
    EIT_Schedule_Grid->setRowCount(3);
    ClearRow(EIT_Schedule_Grid, 2, 0);
    for (int c = 0; c < 4; ++c) EIT_Schedule_Grid->setColumnWidth(c, kWidths[c]);
    // Also leaves the box empty with no current item and Export disabled.
    clear_services();
}

void EpgPage::clear_services() {
    Service_Box->clear();
    Service_Box->setCurrentIndex(-1);
    ExportBitBtn->setEnabled(false);
}

void EpgPage::EPG_TabShow() {
    // With no callback there is nothing to list.
    if (!services_) return;
    const auto services = services_();
    // Returns early when the box already holds at least as many items as there are services.
    if (Service_Box->count() >= int(services.size())) return;
    const int current = Service_Box->currentIndex();
    for (const auto& [name, id] : services) {
        const QString item = QString::fromStdString(service_item_text(name, id));
        // The exact-match lookup keeps an item from being added twice, so repeated calls append
        // only the services that are new, in list order.
        if (Service_Box->findText(item, Qt::MatchExactly) < 0) Service_Box->addItem(item);
    }
    // Adding items must not choose one: the choice is the user's or the page's.
    if (Service_Box->currentIndex() != current) Service_Box->setCurrentIndex(current);
    // Wide enough for the widest item, its drop-down arrow and a scroll bar.
    int widest = 0;
    const QFontMetrics fm(Service_Box->font());
    for (int i = 0; i < Service_Box->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(Service_Box->itemText(i)));
    // Example: a widest text of 150 px with a 16 px scroll bar extent gives 150 + 12 + 32 = 194
    // px; the result is never below 100.
    const int width =
        std::max(100, widest + 12 + 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    Service_Box->setMinimumWidth(width);
    // The drop-down list gets the same width as the box.
    Service_Box->view()->setMinimumWidth(width);
}

void EpgPage::select_first_service() {
    // Acts only when there are services and none is chosen yet.
    if (Service_Box->count() == 0 || Service_Box->currentIndex() >= 0) return;
    Service_Box->setCurrentIndex(0);
    ExportBitBtn->setEnabled(true);
    // Called directly because setCurrentIndex does not emit activated.
    Service_BoxChange();
}

void EpgPage::Service_BoxChange() {
    // Snapshot taken first; refresh_guide compares later snapshots against it.
    shown_ = shown_now();
    ExportBitBtn->setEnabled(Service_Box->currentIndex() >= 0);
    const QString item = Service_Box->currentText();
    set_titles(item);
    // The service_id is read back from the item's text. A text without an id, or an id with no
    // record in the store, leaves rec null, and both grids are then cleared.
    const std::optional<uint16_t> id = service_id_of_item(item.toStdString());
    const EitMyRec* rec = id ? store_.find(*id) : nullptr;

    for (int r = 2; r <= 3; ++r) {
        ClearRow(EIT_PF_Grid, r, 1);
        if (!rec) continue;
        const std::string& line = r == 2 ? rec->present : rec->following;
        // Only lines containing a tab are split into cells; other lines leave the row empty.
        if (line.empty() || line.find('\t') == std::string::npos) continue;
        const EpgRow row = split_present_line(line);
        EIT_PF_Grid->setItem(r, 1, DataCell(row.start));
        EIT_PF_Grid->setItem(r, 2, DataCell(row.duration));
        EIT_PF_Grid->setItem(r, 3, EventCell(row.event));
    }
    // Without a record, the widths stay as they were.
    if (rec) FitColumns(EIT_PF_Grid);
    fit_pf_grid();

    // Repainting is held off while the rows are rebuilt, so there is no repaint for each cell.
    EIT_Schedule_Grid->setUpdatesEnabled(false);
    EIT_Schedule_Grid->setRowCount(3);
    ClearRow(EIT_Schedule_Grid, 2, 0);
    if (rec) {
        const std::vector<EpgRow> rows = schedule_rows(*rec);
        // At least one data row is kept, so an empty schedule shows the blank row. Zero entries
        // gives 3 rows; five entries gives 7.
        EIT_Schedule_Grid->setRowCount(2 + std::max<int>(1, int(rows.size())));
        for (size_t k = 0; k < rows.size(); ++k) {
            const int r = int(k) + 2;
            const EpgRow& row = rows[k];
            EIT_Schedule_Grid->setItem(r, 0, DataCell(row.section));
            EIT_Schedule_Grid->setItem(r, 1, DataCell(row.start));
            EIT_Schedule_Grid->setItem(r, 2, DataCell(row.duration));
            EIT_Schedule_Grid->setItem(r, 3, EventCell(row.event));
        }
        FitColumns(EIT_Schedule_Grid);
    }
    EIT_Schedule_Grid->setUpdatesEnabled(true);
}

// Returns a default Shown when nothing is chosen. Otherwise it holds the parsed id and, when the
// store has a record, the present and following texts and the schedule's entry count.
EpgPage::Shown EpgPage::shown_now() const {
    Shown s;
    if (Service_Box->currentIndex() < 0) return s;
    s.id = service_id_of_item(Service_Box->currentText().toStdString());
    if (const EitMyRec* rec = s.id ? store_.find(*s.id) : nullptr) {
        s.present = rec->present;
        s.following = rec->following;
        s.schedule = rec->schedule.size();
    }
    return s;
}

void EpgPage::refresh_guide() {
    // Returns early when no service is chosen or the snapshot is unchanged.
    if (Service_Box->currentIndex() < 0 || shown_now() == shown_) return;
    // The rows are rebuilt; the user's place in the schedule stays.
    const int scrolled = EIT_Schedule_Grid->verticalScrollBar()->value();
    Service_BoxChange();
    EIT_Schedule_Grid->verticalScrollBar()->setValue(scrolled);
}

// QSaveFile writes to a temporary file and replaces the target only on commit. If the open or
// write fails, nothing is committed and the existing file stays as it was.
bool EpgPage::write_file(const QString& path, const std::vector<uint8_t>& bytes) {
    QSaveFile file(path);
    // The && chain stops at the first failure; a short write counts as a failure.
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
                        qint64(bytes.size()) &&
                    file.commit();
    if (!ok) {
        const QString text = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
        if (error_sink_)
            error_sink_(text);
        else
            QMessageBox::warning(this, QStringLiteral("Export"), text);
    }
    return ok;
}

void EpgPage::ExportBitBtnClick() {
    QString name = QStringLiteral("EPG_") + Service_Box->currentText();
    // A service name is not a path: a separator in it must not pick the folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Uses the work folder when the callback is set and returns a non-empty path; otherwise the
    // documents folder.
    std::string folder = work_folder_ ? work_folder_() : std::string();
    if (folder.empty()) folder = documents_folder_with_delimiter();
    if (folder.back() != '/') folder += '/';
    const QString suggested = QString::fromStdString(folder) + name;
    std::optional<std::pair<QString, int>> choice;
    if (save_dialog_) {
        choice = save_dialog_(suggested);
    } else {
        const QStringList filters{QStringLiteral("Text files (*.txt)"),
                                  QStringLiteral("CSV files (*.csv)")};
        QFileDialog dialog(this, QStringLiteral("Export"), suggested);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.front());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            choice.emplace(dialog.selectedFiles().front(),
                           int(filters.indexOf(dialog.selectedNameFilter())) + 1);
    }
    if (!choice) return;
    QString path = choice->first;
    // The suffix is checked before any is added: "guide" becomes "guide.csv" or "guide.txt", while
    // "guide.dat" is kept as typed.
    const bool has_suffix = !QFileInfo(path).suffix().isEmpty();
    // Both files come from the store as it is now, as the refreshed grid does.
    const std::optional<uint16_t> id = service_id_of_item(Service_Box->currentText().toStdString());
    const EitMyRec* rec = id ? store_.find(*id) : nullptr;
    if (choice->second == 2) {
        if (!has_suffix) path += QStringLiteral(".csv");
        // CSV is written even without a record, from an empty row list.
        write_file(path, epg_csv_export(rec ? schedule_rows(*rec) : std::vector<EpgRow>{}));
        return;
    }
    // The text export needs a record; without one, no file is written.
    if (!rec) return;
    if (!has_suffix) path += QStringLiteral(".txt");
    write_file(path, epg_text_export(*rec));
}

}  // namespace zentrio
