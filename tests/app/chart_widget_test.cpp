// The chart views the chart feeder drives, and the feeder thread itself.
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDropEvent>
#include <QLineSeries>
#include <QListWidget>
#include <QMimeData>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>
#include <iterator>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/graph_thread.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/pid_drag.h"
#include "analysis/charts/services_chart_widget.h"
#include "app/startup/qt_main_thread_caller.h"

using namespace zentrio;

namespace {

// Records every phase the feeder thread hands over, in order, so the last test can check the
// rotation.
struct CountingTarget final : ChartTarget {
    std::vector<ChartPhase> phases;
    void refresh_charts(ChartPhase p) override { phases.push_back(p); }
};

}  // namespace

// A shown window whose front tab hides a services pie and the PCR charts.
struct HiddenPages {
    // Declared before tabs so it is destroyed after it, since members go in reverse order and the
    // PCR widget owned by tabs keeps this queue.
    PcrSampleQueue q;  // outlives the window that owns the charts
    QTabWidget tabs;
    // Allocated bare because addTab below gives the tab widget ownership of both pages.
    ServicesChartWidget* pie = new ServicesChartWidget;
    PcrChartsWidget* pcr = new PcrChartsWidget(q);

    HiddenPages() {
        // The first tab added becomes current, so the services and PCR pages stay hidden while the
        // window is shown.
        tabs.addTab(new QWidget, QStringLiteral("Front"));
        tabs.addTab(pie, QStringLiteral("Services"));
        tabs.addTab(pcr, QStringLiteral("PCR"));
        tabs.show();
    }
    // 21 samples of one PCR PID in two refreshes.
    void feed_pcr() {
        pcr->pcr_list()->addItem(QStringLiteral("0x1FF (511) - service 0x1 (1)"));
        pcr->select_row(0);
        // Eleven samples, then ten more: as in the feeder test, only at twenty-one can a batch of
        // twenty be plotted.
        for (int i = 0; i < 11; ++i) q.push({i % 2 ? 120 : -80, 1000.0 + i * 40});
        // Set before the first refresh, so the accuracy title already carries -80 and 120 once the
        // page is drawn.
        q.set_acc_range(-80, 120);
        pcr->refresh();
        for (int i = 11; i < 21; ++i) q.push({i % 2 ? 120 : -80, 1000.0 + i * 40});
        pcr->refresh();
    }
};

class ChartWidgetTest : public QObject {
    Q_OBJECT

  private slots:
    // Points come every 750 ms, so eighty span 59,250 ms and the axis start stays put; the
    // eighty-first, at 60,000 ms, moves the end to 60,500 (newest plus 500) and the start to 500,
    // and the next, at 60,750, to 1,250 and 61,250.
    void bitrate_chart_scrolls_after_a_minute() {
        qint64 now = 10'000'000;
        BitrateChartWidget w(nullptr, [&] { return now; });
        QCOMPARE(w.chart()->title(), QStringLiteral("Net bitrate"));
        QCOMPARE(w.series_at(0)->name(), QStringLiteral("Overall Bitrate"));
        QCOMPARE(w.series_at(1)->name(), QStringLiteral("Net Bitrate"));
        w.reset();
        QCOMPARE(w.chart()->title(), QString());
        const qint64 axis0 = w.time_axis()->min().toMSecsSinceEpoch();
        for (int i = 0; i < 80; ++i) {  // 750 ms apart: one minute is reached at point 81
            w.refresh({24.1, 20.0}, {});
            now += 750;
        }
        QCOMPARE(w.time_axis()->min().toMSecsSinceEpoch(), axis0);
        w.refresh({24.1, 20.0}, {});  // x 60 s: the minute now ends 0.5 s after it
        QCOMPARE(w.time_axis()->min().toMSecsSinceEpoch(), axis0 + 500);
        now += 750;
        w.refresh({24.1, 20.0}, {});
        QCOMPARE(w.time_axis()->min().toMSecsSinceEpoch(), axis0 + 1250);
        QCOMPARE(w.time_axis()->max().toMSecsSinceEpoch(), axis0 + 61'250);
        // The second value of each refresh pair feeds the net series.
        QCOMPARE(w.series_at(1)->at(0).y(), 20.0);
        QVERIFY(w.rate_axis()->max() >= 24.1);
    }

    void bitrate_chart_keeps_to_the_clock_when_refreshes_come_late() {
        // A busy main thread serves the 750 ms refreshes late and unevenly;
        // each point still sits at its own time and the axis ends with it.
        qint64 now = 20'000'000;
        // axis0, the axis start at construction, lines up with start, so point times and clock
        // times can be compared directly.
        const qint64 start = now;
        BitrateChartWidget w(nullptr, [&] { return now; });
        const qint64 axis0 = w.time_axis()->min().toMSecsSinceEpoch();
        const qint64 gaps[] = {750, 1900, 760, 3100, 800, 1200};
        // The uneven gaps repeat until three minutes have passed; each point sits at the clock
        // time of its refresh, not at a count of 750 ms steps.
        for (int i = 0; now - start < 180'000; ++i) {
            w.refresh({7.16, 7.16}, {});
            now += gaps[i % std::size(gaps)];
        }
        now -= 1;  // a last point just inside three minutes
        w.refresh({7.16, 7.16}, {});
        const int n = w.point_count(0);
        const qint64 newest = static_cast<qint64>(w.series_at(0)->at(n - 1).x());
        QCOMPARE(newest - axis0, now - start);
        // The axis ends 500 ms after the newest point and spans 60,000 ms, so it starts at newest
        // - 59,500; kept points may reach one more minute back, to newest - 119,500.
        QCOMPARE(w.time_axis()->max().toMSecsSinceEpoch(), newest + 500);
        QCOMPARE(
            w.time_axis()->max().toMSecsSinceEpoch() - w.time_axis()->min().toMSecsSinceEpoch(),
            qint64{60'000});
        // Points a minute behind the axis are dropped, the rest kept in order.
        QVERIFY(w.series_at(0)->at(0).x() >= double(newest - 119'500));
        for (int i = 1; i < n; ++i)
            QVERIFY(w.series_at(0)->at(i).x() > w.series_at(0)->at(i - 1).x());
    }

    // The fifteen include the overall and net series, so thirteen PID series fit and the sixteenth
    // title is refused.
    void pid_series_are_added_once_and_at_most_fifteen() {
        BitrateChartWidget w;
        QVERIFY(w.add_pid_series(QStringLiteral("0x0100 (256)")));
        QVERIFY(!w.add_pid_series(QStringLiteral("0x0100 (256)")));
        for (int pid = 257; w.series_count() < 15; ++pid)
            QVERIFY(w.add_pid_series(
                QStringLiteral("0x%1 (%2)").arg(pid, 4, 16, QLatin1Char('0')).arg(pid)));
        QVERIFY(!w.add_pid_series(QStringLiteral("0x0FFF (4095)")));
        // Only PID 256 has a rate, so series 2 gets a point and series 3, PID 257, gets none
        // rather than a zero.
        w.refresh({1, 1}, [](uint16_t pid) -> std::optional<double> {
            return pid == 256 ? std::optional<double>(3.5) : std::nullopt;
        });
        QCOMPARE(w.point_count(2), 1);
        QCOMPARE(w.point_count(3), 0);
        // Series 2 is the first PID series and takes list entry 2, black, as in the feeder test.
        QCOMPARE(w.series_at(2)->pen().color(), QColor(0, 0, 0));  // third colour of the list
        w.reset();
        QCOMPARE(w.series_count(), 2);
        QCOMPARE(w.point_count(0), 0);
    }

    void a_pid_node_dropped_on_the_chart_adds_its_line() {
        BitrateChartWidget w;
        // Sends a drag enter, then the drop only if the enter was accepted, as a real drag does,
        // and returns whether the drop was taken.
        auto drop = [&w](const QByteArray& format, const QString& text) {
            QMimeData mime;
            // The custom format is set only when given, so the plain-text case carries no PID data
            // at all.
            if (!format.isEmpty()) mime.setData(QString::fromLatin1(format), "120");
            mime.setText(text);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(w.viewport(), &enter);
            if (!enter.isAccepted()) return false;
            QDropEvent e(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w.viewport(), &e);
            return e.isAccepted();
        };
        QVERIFY(drop(kPidMimeType, QStringLiteral("0x0078 (120) - 23.35 Mbit/s")));
        QCOMPARE(w.series_count(), 3);
        QCOMPARE(w.series_at(2)->name(), QStringLiteral("0x0078 (120)"));
        // A different rate but the same PID, so no second series is added.
        drop(kPidMimeType, QStringLiteral("0x0078 (120) - 20.00 Mbit/s"));  // same PID again
        QCOMPARE(w.series_count(), 3);
        // Text from elsewhere, or a node without a rate, adds nothing.
        QVERIFY(!drop({}, QStringLiteral("0x0080 (128) - 1.00 Mbit/s")));
        QVERIFY(!drop(kPidMimeType, QStringLiteral("Type: PMT")));
        QCOMPARE(w.series_count(), 3);
    }

    // Column 2 holds the service ID cells and column 6 receives each matched slice's rate text; a
    // slice shows only the service name while labels() keeps the full label.
    void services_pie_fills_the_grid_rate_column() {
        ServicesChartWidget w;
        QTableWidget grid(2, 7);
        grid.setItem(0, 2, new QTableWidgetItem(QStringLiteral("0x0001 (1)")));
        grid.setItem(1, 2, new QTableWidgetItem(QStringLiteral("0x0002 (2)")));
        std::vector<ServiceSlice> slices{{1, "One (1) - 3.01 Mbit/s", "3.01 Mbit/s", 3'008'000},
                                         {2, "2 (2) - 0.00 bit/s", "0.00 bit/s", 0}};
        w.refresh(slices, &grid);
        QCOMPARE(w.series()->count(), 2);
        QCOMPARE(w.series()->slices()[0]->label(), QStringLiteral("One"));
        QCOMPARE(w.labels()[1], QStringLiteral("2 (2) - 0.00 bit/s"));
        QCOMPARE(grid.item(0, 6)->text(), QStringLiteral("3.01 Mbit/s"));
        QCOMPARE(grid.item(1, 6)->text(), QStringLiteral("0.00 bit/s"));

        // The same services with new rates keep their slices (no new legend).
        QPieSlice* first = w.series()->slices()[0];
        // The same program numbers in the same order: the existing slice objects take the new
        // values, so the pointer stays equal.
        slices[0] = {1, "One (1) - 2.00 Mbit/s", "2.00 Mbit/s", 2'000'000};
        slices[1] = {2, "2 (2) - 1.00 Mbit/s", "1.00 Mbit/s", 1'000'000};
        w.refresh(slices, &grid);
        QCOMPARE(w.series()->slices()[0], first);
        QCOMPARE(first->value(), 2'000'000.0);
        QVERIFY(w.series()->slices()[1]->isLabelVisible());
        QCOMPARE(w.labels()[0], QStringLiteral("One (1) - 2.00 Mbit/s"));
        QCOMPARE(grid.item(1, 6)->text(), QStringLiteral("1.00 Mbit/s"));
        // Another set of services: the slices are made anew.
        slices.pop_back();
        w.refresh(slices, &grid);
        QCOMPARE(w.series()->count(), 1);
        QCOMPARE(w.labels(), QStringList{QStringLiteral("One (1) - 2.00 Mbit/s")});
    }

    void services_pie_labels_its_slices_only_where_they_fit() {
        // A narrow pie (a small screen) would show its labels as "…": the
        // legend names the slices instead, a cut name whole in its tip.
        ServicesChartWidget w;
        const std::vector<ServiceSlice> slices{
            {1, "Rai 3 TGR Emilia Romagna (1) - 5.14 Mbit/s", "5.14 Mbit/s", 5'140'000},
            {2, "Rai News 24 (2) - 3.46 Mbit/s", "3.46 Mbit/s", 3'460'000}};
        const auto labelled = [&w] {
            int n = 0;
            for (const QPieSlice* slice : w.series()->slices()) n += slice->isLabelVisible();
            return n;
        };
        w.refresh(slices, nullptr);
        w.resize(300, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // At 300 × 300 no label fits, so none is drawn and the legend's tooltips carry the names
        // instead.
        QCOMPARE(labelled(), 0);
        QVERIFY(w.chart()->legend()->showToolTips());
        w.resize(800, 400);
        QCoreApplication::processEvents();
        // Growing the widget alone brings the labels back, with no refresh.
        QCOMPARE(labelled(), 2);
        w.resize(300, 300);
        QCoreApplication::processEvents();
        // The narrow size is checked again after a refresh, so a refresh does not turn the labels
        // back on.
        w.refresh(slices, nullptr);
        QCOMPARE(labelled(), 0);
    }

    void pcr_page_plots_twenty_samples_with_titles() {
        PcrSampleQueue q;
        PcrChartsWidget w(q);
        QCOMPARE(w.chart_bl()->chart()->title(),
                 QStringLiteral("PCR Accuracy: min 0 ns / max 0 ns"));
        QCOMPARE(w.chart_br()->chart()->title(),
                 QStringLiteral("PCR Repetition: min 0 ms / max 0 ms"));
        w.pcr_list()->addItem(QStringLiteral("0x1FF (511) - service 0x1 (1)"));
        // The decimal in brackets of the list entry, 511, becomes the queue's chart PID.
        w.select_row(0);
        QCOMPARE(q.chart_pid(), uint16_t{511});
        // Twenty-one samples, as in the feeder test: twenty accuracy points and nineteen
        // repetition values.
        for (int i = 0; i < 21; ++i) q.push({i % 2 ? 120 : -80, 1000.0 + i * 40});
        q.set_acc_range(-80, 120);
        w.refresh();
        QCOMPARE(w.chart_t()->chart()->title(), QStringLiteral("PID 0x1FF (511) - Accuracy"));
        QCOMPARE(w.chart_bl()->chart()->title(),
                 QStringLiteral("PCR Accuracy: min -80 ns / max 120 ns"));
        QCOMPARE(w.chart_br()->chart()->title(),
                 QStringLiteral("PCR Repetition: min 40 ms / max 40 ms"));
        QCOMPARE(w.series_l()->count(), 20);
        QCOMPARE(w.series_r()->count(), 19);
        QCOMPARE(w.marker_value(0), 0.0);
        // "Pause" and "Start" alternate.
        QSignalSpy spy(&w, &PcrChartsWidget::pauseToggled);
        // Enabled here so the clicks reach the button whatever its starting state.
        w.pause_button()->setEnabled(true);
        QTest::mouseClick(w.pause_button(), Qt::LeftButton);
        QCOMPARE(w.pause_button()->text(), QStringLiteral("Start"));
        QTest::mouseClick(w.pause_button(), Qt::LeftButton);
        QCOMPARE(w.pause_button()->text(), QStringLiteral("Pause"));
        QCOMPARE(spy.count(), 2);
        // The first click, which shows Start, reports true.
        QCOMPARE(spy[0][0].toBool(), true);
    }

    void hidden_pages_wait_and_show_current_figures() {
        // Pages behind another tab of a shown window are not redrawn; the
        // newest figures are drawn as soon as the page is shown.
        HiddenPages pages;
        QVERIFY(QTest::qWaitForWindowExposed(&pages.tabs));
        auto* pie = pages.pie;
        auto* pcr = pages.pcr;
        auto& tabs = pages.tabs;

        QTableWidget grid(1, 7);
        grid.setItem(0, 2, new QTableWidgetItem(QStringLiteral("0x0001 (1)")));
        // Two refreshes while hidden: nothing is drawn, but the grid's rate cell and labels()
        // already follow the newer one.
        pie->refresh({{1, "One (1) - 3.01 Mbit/s", "3.01 Mbit/s", 3'008'000}}, &grid);
        pie->refresh({{1, "One (1) - 2.00 Mbit/s", "2.00 Mbit/s", 2'000'000},
                      {2, "Two (2) - 1.00 Mbit/s", "1.00 Mbit/s", 1'000'000}},
                     &grid);
        QCOMPARE(pie->series()->count(), 0);
        QCOMPARE(grid.item(0, 6)->text(), QStringLiteral("2.00 Mbit/s"));  // the grid is in sight
        QCOMPARE(pie->labels().size(), 2);

        // The PCR samples are queued the same way and no points are drawn yet.
        pages.feed_pcr();
        QCOMPARE(pcr->series_l()->count(), 0);
        // A report reads the series while another page is in front.
        {
            // A second window in the same state: bring_up_to_date draws both pages at once and
            // leaves the front tab current.
            HiddenPages other;
            QVERIFY(QTest::qWaitForWindowExposed(&other.tabs));
            other.pie->refresh({{1, "One (1) - 3.01 Mbit/s", "3.01 Mbit/s", 3'008'000}}, nullptr);
            other.feed_pcr();
            QCOMPARE(other.pie->series()->count(), 0);
            QCOMPARE(other.pcr->series_l()->count(), 0);
            other.pie->bring_up_to_date();
            other.pcr->bring_up_to_date();
            QCOMPARE(other.pie->series()->count(), 1);
            QCOMPARE(other.pcr->series_l()->count(), 20);
            QCOMPARE(other.tabs.currentIndex(), 0);
        }

        // Showing the page draws only the newest figures: two slices, the first at 2,000,000
        // rather than the earlier 3,008,000.
        tabs.setCurrentWidget(pie);
        QCOMPARE(pie->series()->count(), 2);
        QCOMPARE(pie->series()->slices()[0]->value(), 2'000'000.0);
        // The queued twenty-one samples are drawn as one batch: twenty accuracy points and
        // nineteen repetitions.
        tabs.setCurrentWidget(pcr);
        QCOMPARE(pcr->series_l()->count(), 20);
        QCOMPARE(pcr->series_r()->count(), 19);
        QCOMPARE(pcr->chart_bl()->chart()->title(),
                 QStringLiteral("PCR Accuracy: min -80 ns / max 120 ns"));
        // In sight, each refresh draws at once.
        tabs.setCurrentWidget(pie);
        pie->refresh({{1, "One (1) - 2.00 Mbit/s", "2.00 Mbit/s", 500'000}}, &grid);
        QCOMPARE(pie->series()->count(), 1);
    }

    void pcr_labels_and_titles_fit_a_narrow_page() {
        // Time labels whole (each its text and a gap), value labels apart,
        // titles within their chart; a wide page
        // keeps one-second steps and the styled title font.
        PcrSampleQueue q;
        PcrChartsWidget w(q);
        w.pcr_list()->addItem(QStringLiteral("0x1FF (511) - service 0x1 (1)"));
        w.select_row(0);
        // 200 samples 40 ms apart give 8 s of data, so each time axis has several labels to place.
        for (int i = 0; i < 200; ++i) q.push({i % 2 ? 187 : -169, 1000.0 + i * 40});
        q.set_acc_range(-187, 169);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A wide and a narrow page; each is resized and laid out before the refresh, so the
        // refresh fits labels and titles to the new plot area.
        for (const QSize size : {QSize(1650, 460), QSize(640, 330)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            w.refresh();
            QCoreApplication::processEvents();
            const QString where = QStringLiteral("%1 px").arg(size.width());
            for (const QChartView* v : {w.chart_t(), w.chart_bl(), w.chart_br()}) {
                const auto* x = qobject_cast<QValueAxis*>(v->chart()->axes(Qt::Horizontal).at(0));
                const auto* y = qobject_cast<QValueAxis*>(v->chart()->axes(Qt::Vertical).at(0));
                const QFontMetrics fm(x->labelsFont());
                // The label count is range over tick interval plus one; each label needs the width
                // of the axis maximum plus a two-character gap, with 80 px slack against the plot
                // width.
                const int labels = int((x->max() - x->min()) / x->tickInterval()) + 1;
                const int label = fm.horizontalAdvance(QString::number(x->max())) +
                                  fm.horizontalAdvance(QStringLiteral("00"));
                const QRectF plot = v->chart()->plotArea();
                QVERIFY2(labels * label <= plot.width() + 80, qPrintable(where));
                // Value-axis ticks must lie at least one text line apart.
                QVERIFY2(plot.height() / std::max(1, y->tickCount() - 1) >= fm.height(),
                         qPrintable(where));
                // The value axis title within the plot's height, its unit kept.
                const QFontMetrics axis_title(y->titleFont());
                QVERIFY2(axis_title.horizontalAdvance(y->titleText()) <= plot.height(),
                         qPrintable(where + ' ' + y->titleText()));
                QVERIFY(y->titleText().endsWith(')'));
                const QFontMetrics title(v->chart()->titleFont());
                QVERIFY2(title.horizontalAdvance(v->chart()->title()) <= v->width() - 16,
                         qPrintable(where + ' ' + v->chart()->title()));
            }
            // These exact values are checked only on the wide page; the narrow one is held only to
            // the fit checks above.
            if (size.width() > 1000) {
                QCOMPARE(qobject_cast<QValueAxis*>(w.chart_bl()->chart()->axes(Qt::Horizontal)[0])
                             ->tickInterval(),
                         1.0);
                QCOMPARE(w.chart_bl()->chart()->titleFont().pointSizeF(), 9.0);
                QCOMPARE(qobject_cast<QValueAxis*>(w.chart_bl()->chart()->axes(Qt::Vertical)[0])
                             ->titleText(),
                         QStringLiteral("PCR Accuracy (ns)"));
            }
        }
    }

    // Each refresh hands each chart its points and axis once: every change
    // of a series or an axis makes the chart lay out all its points again.
    void pcr_refresh_changes_each_chart_once() {
        PcrSampleQueue q;
        PcrChartsWidget w(q);
        w.resize(900, 600);
        w.pcr_list()->addItem(QStringLiteral("0x1FF (511) - service 0x1 (1)"));
        w.select_row(0);
        auto* top_axis = static_cast<QValueAxis*>(w.chart_t()->chart()->axes(Qt::Horizontal)[0]);
        double time_ms = 1000;
        // Four refreshes of twenty-one new samples each; the spies are made inside the loop so
        // that each counts a single refresh.
        for (int refresh = 0; refresh < 4; ++refresh) {
            for (int i = 0; i < 21; ++i, time_ms += 40) q.push({i % 2 ? 120 : -80, time_ms});
            QSignalSpy added(w.series_t(), &QXYSeries::pointAdded);
            QSignalSpy replaced(w.series_t(), &QXYSeries::pointsReplaced);
            QSignalSpy scrolled(top_axis, &QValueAxis::rangeChanged);
            w.refresh();
            // No point is added singly: the top series gets one replacement of its whole list, and
            // its time axis moves at most once.
            QCOMPARE(added.count(), 0);
            QCOMPARE(replaced.count(), 1);
            QVERIFY(scrolled.count() <= 1);
        }
        // 80 samples over 3.2 s: the top chart's second has moved on with
        // the newest one and keeps one window behind it.
        const QList<QPointF> top = w.series_t()->points();
        // Of 84 samples pushed, four batches of twenty are plotted; the axis stays kPcrTopWindowMs
        // wide, its end within one scroll step plus one 40 ms sample of the newest point, and the
        // oldest point no more than one window before its start.
        QVERIFY(top_axis->min() > 0);
        QCOMPARE(top_axis->max() - top_axis->min(), kPcrTopWindowMs);
        QVERIFY(top.back().x() <= top_axis->max());
        QVERIFY(top.back().x() > top_axis->max() - kPcrTopScrollMs - 40);
        QVERIFY(top.front().x() >= top_axis->min() - kPcrTopWindowMs);
        QCOMPARE(w.series_l()->count(), 80);
    }

    // The state holds one program with acquisition marked running; phase calls reach the target
    // through the main-thread caller, so the test pumps messages until four have arrived.
    void feeder_thread_refreshes_groups_in_turn() {
        ManualClock clock;
        AnalysisState state(clock, 188 * 16);
        auto p = std::make_unique<s_program_list>();
        p->program_number = 1;
        state.program_list.insert(std::move(p));
        state.values.acquisition_running = true;
        QtMainThreadCaller caller;
        CountingTarget target;
        {
            TGraphThread t(state, caller, target, {}, {0, 1, 1, 1});
            pump_messages_until([&] { return target.phases.size() >= 4; });
            // The thread is stopped and awaited inside the block, so it has finished before its
            // destructor runs and before target and state go away.
            t.terminate();
            pump_messages_until([&] { return t.finished(); });
        }
        // The order matches next_phase: Bitrate, Services, Pcr, then Bitrate again.
        QCOMPARE(target.phases[0], ChartPhase::Bitrate);
        QCOMPARE(target.phases[1], ChartPhase::Services);
        QCOMPARE(target.phases[2], ChartPhase::Pcr);
        QCOMPARE(target.phases[3], ChartPhase::Bitrate);
    }
};

// QTEST_MAIN builds the application object the widgets need and runs each private slot as a test;
// the .moc include supplies the Q_OBJECT code for this class.
QTEST_MAIN(ChartWidgetTest)
#include "chart_widget_test.moc"
