// The four TR 101 290 lists: counts, header sums, pictures and the reset.
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "analysis/etr/etr_lists_widget.h"

using namespace zentrio;

// Each slot builds its own EtrCounters, EtrListModel and widget, so no test sees another's counts
// or display flag.
class EtrListsWidgetTest : public QObject {
    Q_OBJECT

  private slots:
    void rows_follow_the_indicator_set() {
        EtrCounters c;
        EtrListModel m;
        m.etr_display_enabled = true;
        EtrListsWidget w(m, c);
        // Rows per list, lists 0 to 3 in order; each list's row 0 is a header whose count is the
        // sum of its list's rows.
        const int rows[] = {7, 8, 12, 7};
        for (size_t l = 0; l < 4; ++l) QCOMPARE(w.list(l)->topLevelItemCount(), rows[l]);
        // Column 1 holds the row's name.
        QCOMPARE(w.list(0)->topLevelItem(0)->text(1), QStringLiteral("Priority Level 1"));
        QCOMPARE(w.list(0)->topLevelItem(5)->text(1), QStringLiteral("1.5.\u0430 PMT_error_2"));
        QCOMPARE(w.list(3)->topLevelItem(0)->text(1), QStringLiteral("Miscellanous"));
        QCOMPARE(w.list(2)->topLevelItem(11)->text(1), QStringLiteral("3.8 TDT_error"));
        // Before the first run: inactive, no popup.
        QCOMPARE(w.image(1, 3), kEtrImageInactive);
        QCOMPARE(w.count_text(1, 3), QStringLiteral("0"));
        // Until reset_etr_lists(true) has run, no reset is offered, and trigger_reset emits
        // nothing, as the last check of reset_zeroes_counters_and_rows shows.
        QVERIFY(!w.reset_offered());
    }

    void refresh_shows_counts_and_header_sums() {
        EtrCounters c;
        EtrListModel m;
        m.etr_display_enabled = true;
        EtrListsWidget w(m, c);
        // Without this the rows stay kEtrImageInactive; after it a row with no count shows
        // kEtrImageOk.
        w.reset_etr_lists(true);
        c.increment(Etr::TransportError);
        c.increment(Etr::CrcError);
        c.increment(Etr::CrcError);
        // The tick picks the list: as these calls show, 20 and 0 refresh list 0, 21 list 1 and 3
        // list 3.
        w.refresh_list(21);  // tick 21: list 2
        QCOMPARE(w.count_text(1, 1), QStringLiteral("1"));
        QCOMPARE(w.count_text(1, 2), QStringLiteral("2"));
        // Header sum: 1 transport error plus 2 CRC errors gives 3.
        QCOMPARE(w.count_text(1, 0), QStringLiteral("3"));
        QCOMPARE(w.image(1, 0), kEtrImageError);
        QCOMPARE(w.image(1, 2), kEtrImageError);
        QCOMPARE(w.image(1, 3), kEtrImageOk);
        // Only that list moved.
        c.increment(Etr::ContinuityCountError);
        // A counter change shows nothing until refresh_list picks that list.
        QCOMPARE(w.count_text(0, 0), QStringLiteral("0"));
        w.refresh_list(20);
        QCOMPARE(w.count_text(0, 4), QStringLiteral("1"));
        QCOMPARE(w.count_text(0, 0), QStringLiteral("1"));
    }

    void reset_zeroes_counters_and_rows() {
        EtrCounters c;
        EtrListModel m;
        m.etr_display_enabled = true;
        EtrListsWidget w(m, c);
        w.reset_etr_lists(true);
        QVERIFY(w.reset_offered());
        QSignalSpy spy(&w, &EtrListsWidget::resetRequested);
        // Answering each request with reset_etr_lists(true) keeps the lists active, so the zeroed
        // rows show kEtrImageOk.
        QObject::connect(&w, &EtrListsWidget::resetRequested, &w,
                         [&w] { w.reset_etr_lists(true); });
        c.increment(Etr::MipTimingError);
        w.refresh_list(3);
        QCOMPARE(w.count_text(3, 0), QStringLiteral("1"));
        // After this one emission the counters and the shown rows are both zero, with no further
        // refresh_list.
        w.trigger_reset();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(c.get(Etr::MipTimingError), 0);
        QCOMPARE(w.count_text(3, 1), QStringLiteral("0"));
        QCOMPARE(w.image(3, 0), kEtrImageOk);
        // Inactive lists offer no reset, so trigger_reset leaves the spy at 1.
        w.reset_etr_lists(false);
        w.trigger_reset();
        QCOMPARE(spy.count(), 1);  // no popup while inactive
    }

    void counts_stay_in_sight_after_reset_at_any_width() {
        // "Reset" from any list zeroes all four; every list, "Miscellanous"
        // included, keeps showing its counts and its whole names, also in a
        // narrow window (where the row of lists scrolls sideways).
        for (int width : {1800, 900, 560}) {
            EtrCounters c;
            EtrListModel m;
            m.etr_display_enabled = true;
            EtrListsWidget w(m, c);
            QObject::connect(&w, &EtrListsWidget::resetRequested, &w,
                             [&w] { w.reset_etr_lists(true); });
            // 1800 and 900 fit all four lists side by side; 560 needs the sideways scroll bar.
            w.resize(width, 260);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.reset_etr_lists(true);
            // A six-digit count is the widest text the count column holds before the reset.
            for (int i = 0; i < 123456; ++i) c.increment(Etr::MipTimingError);
            c.increment(Etr::CrcError);
            // Ticks 20 to 23 refresh each of the four lists once.
            for (int n = 20; n < 24; ++n) w.refresh_list(n);
            QCOMPARE(w.count_text(3, 1), QStringLiteral("123456"));
            w.trigger_reset();
            // Lets the layout settle after the reset before the header sections are measured.
            QCoreApplication::processEvents();
            for (size_t l = 0; l < 4; ++l) {
                QTreeWidget* t = w.list(l);
                const QHeaderView* h = t->header();
                // The count column's right edge in viewport coordinates; the column must lie
                // wholly inside the viewport.
                const int right = h->sectionViewportPosition(2) + h->sectionSize(2);
                const QString where = QStringLiteral("list %1 at %2 px").arg(l).arg(width);
                QVERIFY2(h->sectionViewportPosition(2) >= 0 && right <= t->viewport()->width(),
                         qPrintable(where));
                // The count column must be at least one digit wide, so "0" stays visible.
                QVERIFY2(
                    h->sectionSize(2) >= t->fontMetrics().horizontalAdvance(QStringLiteral("0")),
                    qPrintable(where));
                for (int r = 0; r < t->topLevelItemCount(); ++r) {
                    const QModelIndex name = t->model()->index(r, 1);
                    // Each name's size hint must fit column 1, so no name is shortened.
                    QVERIFY2(h->sectionSize(1) >= t->sizeHintForIndex(name).width(),
                             qPrintable(where + QStringLiteral(": ") + name.data().toString()));
                    QCOMPARE(w.count_text(l, size_t(r)), QStringLiteral("0"));
                    QCOMPARE(w.image(l, size_t(r)), kEtrImageOk);
                }
            }
            // A wide window shows the four whole lists without scrolling.
            const QScrollBar* sideways =
                w.findChild<QScrollArea*>(QStringLiteral("EtrListsScroll"))->horizontalScrollBar();
            // The scroll bar shows only below 900 px.
            QCOMPARE(sideways->isVisible(), width < 900);
        }
    }

    void display_stays_frozen_until_enabled() {
        EtrCounters c;
        EtrListModel m;
        // etr_display_enabled keeps its default here, which these checks show leaves the display
        // frozen.
        EtrListsWidget w(m, c);
        w.reset_etr_lists(true);
        c.increment(Etr::PatError2);
        w.refresh_list(0);
        // The counter holds 1, but the shown count stays 0 while the display is disabled.
        QCOMPARE(w.count_text(0, 0), QStringLiteral("0"));
        m.etr_display_enabled = true;
        w.refresh_list(0);
        // Once enabled, the next refresh shows the count with no reset between.
        QCOMPARE(w.count_text(0, 0), QStringLiteral("1"));
        QCOMPARE(w.image(0, 0), kEtrImageError);
    }
};

// QTEST_MAIN gives main a QApplication, which the widgets need.
QTEST_MAIN(EtrListsWidgetTest)
#include "etr_lists_widget_test.moc"
