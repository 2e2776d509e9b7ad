#include "app/widgets/data_grids.h"

#include <QEvent>
#include <QHeaderView>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "present/text/visible_text.h"

namespace zentrio {

namespace {

constexpr int kPidBitrateColumn = 2;

// Columns whose cells are centred: "№" and "Scrambled" of the services
// grid; "Scrambled" and "PCR" of the PID grid.
bool Centred(int columns, int column) {
    if (columns == 7) return column == 0 || column == 5;
    return column == 3 || column == 4;
}

QTableWidgetItem* Cell(const QString& text, bool centred) {
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    item->setTextAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    return item;
}

// The row a new entry goes to: the blank row while there is no data.
int NextRow(QTableWidget* grid) {
    if (!GridHasData(grid) && grid->rowCount() > 0) return 0;
    grid->insertRow(grid->rowCount());
    return grid->rowCount() - 1;
}

void FillRow(QTableWidget* grid, int row, const GridRow& cells) {
    const int columns = grid->columnCount();
    for (int c = 0; c < columns && c < int(cells.size()); ++c)
        grid->setItem(
            row, c,
            Cell(QString::fromStdString(VisibleText(cells[size_t(c)])), Centred(columns, c)));
}

// Columns take their content's width (the title's at least) plus a margin.
// Where that is wider than the grid, columns are capped: a long list of
// services in one cell is cut short (its tip shows it all) rather than push
// the rate and type columns out of sight. The last column takes the room
// left, never less than its own content. The full margins are tried before
// the narrow ones, uncapped before capped; a grid narrower still scrolls
// sideways.
constexpr int kColumnMargin = 10, kNarrowColumnMargin = 4;
constexpr int kMaxColumnWidth = 200;

void FitColumns(QTableWidget* grid) {
    const int columns = grid->columnCount();
    std::vector<int> content(size_t(std::max(columns, 0)));
    for (int c = 0; c + 1 < columns; ++c) {
        grid->resizeColumnToContents(c);
        content[size_t(c)] = grid->columnWidth(c);
    }
    // The stretching last column reads back its stretched width: its
    // content is measured cell by cell.
    if (const int last = columns - 1; last >= 0) {
        int widest = grid->horizontalHeader()->sectionSizeHint(last);
        for (int r = 0; r < grid->rowCount(); ++r)
            widest =
                std::max(widest, grid->sizeHintForIndex(grid->model()->index(r, last)).width());
        content[size_t(last)] = widest;
    }
    struct Fit {
        int margin;
        bool capped;
    };
    const auto width = [&](int c, Fit f) {
        const int w = content[size_t(c)] + f.margin;
        return f.capped ? std::min(kMaxColumnWidth, w) : w;
    };
    const auto total = [&](Fit f) {
        int sum = 0;
        for (int c = 0; c < columns; ++c) sum += width(c, f);
        return sum;
    };
    const int room = grid->viewport()->width();
    constexpr Fit kFits[] = {{kColumnMargin, false},
                             {kNarrowColumnMargin, false},
                             {kColumnMargin, true},
                             {kNarrowColumnMargin, true}};
    Fit fit{kColumnMargin, true};  // none fits: the grid scrolls
    for (const Fit f : kFits)
        if (total(f) <= room) {
            fit = f;
            break;
        }
    for (int c = 0; c < columns; ++c) grid->setColumnWidth(c, width(c, fit));
}

// A grid resized (the window, the splitter beside it), or whose last
// column got new texts (the services' rates come after their rows), fits
// its columns again. A refresh sets one rate per row: the texts of one
// event-loop turn are fitted once, after it.
class RefitOnResize final : public QObject {
  public:
    static constexpr const char* kName = "RefitOnResize";
    explicit RefitOnResize(QTableWidget* grid) : QObject(grid), grid_(grid) {
        setObjectName(QLatin1String(kName));
        grid->viewport()->installEventFilter(this);
        connect(grid->model(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex&, const QModelIndex& bottom_right) {
                    if (bottom_right.column() == grid_->columnCount() - 1) fit_soon();
                });
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize && watched == grid_->viewport()) FitColumns(grid_);
        return QObject::eventFilter(watched, e);
    }

  private:
    void fit_soon() {
        if (fit_pending_) return;
        fit_pending_ = true;
        QTimer::singleShot(0, this, [this] {
            fit_pending_ = false;
            FitColumns(grid_);
        });
    }
    QTableWidget* grid_;
    bool fit_pending_ = false;
};

// Appends the rows, fits the columns and sorts by `sort_column`.
void AddSortedRows(QTableWidget* grid, const std::vector<GridRow>& rows, int sort_column) {
    if (rows.empty()) return;
    grid->setUpdatesEnabled(false);
    for (const GridRow& cells : rows) FillRow(grid, NextRow(grid), cells);
    FitColumns(grid);
    grid->sortItems(sort_column, Qt::AscendingOrder);
    grid->setUpdatesEnabled(true);
}

}  // namespace

void ResetDataGrid(QTableWidget* grid) {
    grid->setSortingEnabled(false);
    grid->clearContents();
    grid->setRowCount(1);
    if (grid->findChild<QObject*>(QLatin1String(RefitOnResize::kName),
                                  Qt::FindDirectChildrenOnly) == nullptr)
        new RefitOnResize(grid);
    // The empty form fits its titles: no column out of sight before the first row.
    FitColumns(grid);
}

bool GridHasData(const QTableWidget* grid) {
    // Any filled cell of the first row: a row whose name or service cell is
    // empty (a nameless service, PID 0) is still a row and must not be overwritten.
    if (grid->rowCount() == 0) return false;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (const QTableWidgetItem* item = grid->item(0, c); item && !item->text().isEmpty())
            return true;
    return false;
}

void AddServicesRows(QTableWidget* grid, const std::vector<GridRow>& rows) {
    if (rows.empty()) return;
    AddSortedRows(grid, rows, 1);
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setItem(r, 0, Cell(QString::number(r + 1), true));
}

void AddPidRows(QTableWidget* grid, const std::vector<GridRow>& rows) {
    AddSortedRows(grid, rows, 0);
}

void UpdatePidRates(QTableWidget* grid,
                    const std::vector<std::pair<std::string, std::string>>& rates) {
    for (const auto& [key, rate] : rates) {
        const QString k = QString::fromStdString(key);
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QTableWidgetItem* pid = grid->item(r, 0);
            if (pid == nullptr || pid->text() != k) continue;
            if (QTableWidgetItem* cell = grid->item(r, kPidBitrateColumn))
                cell->setText(QString::fromStdString(rate));
            break;
        }
    }
}

}  // namespace zentrio
