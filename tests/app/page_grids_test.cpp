// The grids of the "Service", "Bitrate" and "EIT" pages: rows, order, the
// guide of a chosen service and its export files.
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/widgets/data_grids.h"
#include "app/widgets/epg_page.h"

using namespace zentrio;

namespace {

QString cell(const QTableWidget* g, int row, int column) {
    const QTableWidgetItem* item = g->item(row, column);
    return item ? item->text() : QString();
}

QByteArray utf16le_bom(const char16_t* text) {
    QByteArray out("\xFF\xFE", 2);
    for (const char16_t* c = text; *c; ++c) {
        out.append(char(*c & 0xFF));
        out.append(char(*c >> 8));
    }
    return out;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The services grid as the window builds it: titles, designed widths, the
// last column stretching.
void design_services_grid(QTableWidget& g) {
    g.setHorizontalHeaderLabels(
        {"\u2116", "Name", "ID", "Type", "Provider", "Scrambled", "Bitrate"});
    int x = 0;
    for (int w : {50, 150, 70, 200, 150, 50, 100}) g.setColumnWidth(x++, w);
    g.horizontalHeader()->setStretchLastSection(true);
}

}  // namespace

class PageGridsTest : public QObject {
    Q_OBJECT
  private slots:
    void services_rows_are_sorted_by_name_and_numbered() {
        QTableWidget g(0, 7);
        ResetDataGrid(&g);
        QVERIFY(!GridHasData(&g));
        // A nameless service is a row like any other: the next one must not overwrite it.
        AddServicesRows(&g, {{"", "", "0x0003 (3)", "TV (0x01)", "", "No", ""}});
        QVERIFY(GridHasData(&g));
        AddServicesRows(&g, {{"", "Zeta", "0x0010 (16)", "TV (0x01)", "P", "Yes", ""},
                             {"", "Alpha", "0x0011 (17)", "Radio (0x02)", "P", "No", ""}});
        QCOMPARE(g.rowCount(), 3);
        const QStringList names{cell(&g, 0, 1), cell(&g, 1, 1), cell(&g, 2, 1)};
        QCOMPARE(names, (QStringList{"", "Alpha", "Zeta"}));
        QCOMPARE(cell(&g, 0, 0), QStringLiteral("1"));
        QCOMPARE(cell(&g, 2, 0), QStringLiteral("3"));
        QCOMPARE(cell(&g, 2, 5), QStringLiteral("Yes"));
        QCOMPARE(g.item(2, 5)->textAlignment(), int(Qt::AlignCenter));
        ResetDataGrid(&g);
        QCOMPARE(g.rowCount(), 1);
        QVERIFY(!GridHasData(&g));
    }

    void pid_rows_sort_by_pid_and_take_fresh_rates() {
        QTableWidget g(0, 6);
        ResetDataGrid(&g);
        // PID 0 has no service: its row stays when the next PID comes.
        AddPidRows(&g, {{"0x0000 (0)", "", "15.04 kbit/s", "No", "No", "PAT"}});
        AddPidRows(&g, {{"0x1FFF (8191)", "", "1.00 Mbit/s", "No", "No", "Null packet"},
                        {"0x0100 (256)", "0x1 (1)", "15.04 kbit/s", "No", "No", "PMT"}});
        QCOMPARE(g.rowCount(), 3);
        QCOMPARE(cell(&g, 0, 0), QStringLiteral("0x0000 (0)"));
        QCOMPARE(cell(&g, 1, 0), QStringLiteral("0x0100 (256)"));
        QCOMPARE(cell(&g, 2, 0), QStringLiteral("0x1FFF (8191)"));
        UpdatePidRates(&g, {{"0x1FFF (8191)", "2.00 Mbit/s"}, {"0x0200 (512)", "1.00 bit/s"}});
        QCOMPARE(cell(&g, 2, 2), QStringLiteral("2.00 Mbit/s"));
        QCOMPARE(g.rowCount(), 3);
    }

    void an_empty_grid_shows_every_title() {
        // The services grid's designed widths are wider than its place
        // beside the pie; before the first row it shows every title.
        QTableWidget g(0, 7);
        design_services_grid(g);
        g.resize(560, 200);
        g.show();
        ResetDataGrid(&g);
        QCoreApplication::processEvents();  // the view lays itself out
        int fixed = 0;
        for (int c = 0; c + 1 < g.columnCount(); ++c) fixed += g.columnWidth(c);
        QVERIFY2(fixed + 60 <= g.viewport()->width(), qPrintable(QString::number(fixed)));
        QCOMPARE(g.horizontalScrollBar()->maximum(), 0);
        const QFontMetrics fm(g.horizontalHeader()->font());
        for (int c = 0; c < g.columnCount(); ++c)
            QVERIFY(g.columnWidth(c) >= fm.horizontalAdvance(g.horizontalHeaderItem(c)->text()));
    }

    void columns_fit_their_content_and_leave_the_last_in_sight() {
        // The PID grid as the "Bitrate" page holds it beside the chart: the
        // designed widths, the last column stretching. A PID shared by many
        // services must not push "Bitrate", "PCR" and "Type" out of sight.
        QTableWidget g(0, 6);
        g.setHorizontalHeaderLabels({"PID", "Service", "Bitrate", "Scrambled", "PCR", "Type"});
        int x = 0;
        for (int w : {80, 150, 100, 60, 60, 150}) g.setColumnWidth(x++, w);
        g.horizontalHeader()->setStretchLastSection(true);
        g.resize(700, 300);  // about its width in a 1900 px window
        g.show();
        ResetDataGrid(&g);
        QString many;
        for (int i = 1; i <= 12; ++i)
            many += QStringLiteral("%1%2 (%3)").arg(i > 1 ? ", " : "").arg(i, 0, 16).arg(i);
        many.prepend(QStringLiteral("0x"));
        AddPidRows(&g, {{"0x0000 (0)", "", "15.04 kbit/s", "No", "No", "PAT"},
                        {"0x0078 (120)", "0x101 (257)", "6.68 Mbit/s", "No", "Yes", "Video"},
                        {"0x0900 (2304)", many.toStdString(), "133.28 kbit/s", "No", "No",
                         "PES private data"}});
        const QFontMetrics fm(g.font());
        int fixed = 0;
        for (int c = 0; c + 1 < g.columnCount(); ++c) {
            fixed += g.columnWidth(c);
            QVERIFY2(g.columnWidth(c) <= 200, qPrintable(QString::number(c)));
            // Short texts and the titles show whole.
            if (c != 1) QVERIFY(g.columnWidth(c) >= fm.horizontalAdvance(cell(&g, 1, c)));
            QVERIFY(g.columnWidth(c) >= fm.horizontalAdvance(g.horizontalHeaderItem(c)->text()));
        }
        QVERIFY(g.columnWidth(1) >= fm.horizontalAdvance(QStringLiteral("0x101 (257)")));
        // The long cell is cut short; its tip holds it whole.
        QCOMPARE(g.item(2, 1)->toolTip(), many);
        // Everything up to the stretching "Type" fits without scrolling.
        QVERIFY2(fixed + fm.horizontalAdvance(QStringLiteral("PES private data")) <=
                     g.viewport()->width(),
                 qPrintable(QString::number(fixed)));
        QCOMPARE(g.horizontalScrollBar()->maximum(), 0);
    }

    void services_grid_keeps_its_rate_in_sight() {
        // Half a 1920 px window: every column whole, the rates included, with
        // the narrow margins where the full ones are a few pixels short; a
        // narrow page scrolls sideways with the rate column still whole.
        QTableWidget g(0, 7);
        design_services_grid(g);
        g.resize(765, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        ResetDataGrid(&g);
        // The rates come later, from the services chart.
        AddServicesRows(&g, {{"", "Rai 3 TGR Emilia Romagna", "0x0D4B (3403)",
                              "Digital television service (0x01)", "Rai", "No", ""},
                             {"", "Rai Radio3", "0x0D4E (3406)",
                              "Digital radio sound service (0x02)", "Rai", "No", ""}});
        for (int r = 0; r < 2; ++r)
            g.setItem(r, 6,
                      new QTableWidgetItem(r ? QStringLiteral("6.95 Mbit/s")
                                             : QStringLiteral("365.83 kbit/s")));
        QCoreApplication::processEvents();
        // What a cell needs: its text and the delegate's padding.
        const auto need = [&g](int r, int c) {
            return g.sizeHintForIndex(g.model()->index(r, c)).width();
        };
        QVERIFY(g.columnWidth(6) >= need(0, 6));
        for (const int width : {765, 1200, 420}) {
            g.resize(width, 300);
            QCoreApplication::processEvents();
            const QString where = QStringLiteral("%1 px").arg(width);
            for (int c = 0; c < g.columnCount(); ++c)
                for (int r = 0; r < g.rowCount(); ++r)
                    // "Type" has its cap where the grid is short of room (a
                    // long one whole in its tip).
                    if (c != 3 || width >= 1200)
                        QVERIFY2(g.columnWidth(c) >= need(r, c),
                                 qPrintable(where + ' ' + cell(&g, r, c)));
            if (width >= 765) QCOMPARE(g.horizontalScrollBar()->maximum(), 0);
        }
        // On the narrow page a refresh's longer rates are fitted once, after it.
        const int before = g.columnWidth(6);
        for (int r = 0; r < 2; ++r) g.item(r, 6)->setText(QStringLiteral("123456.78 kbit/s"));
        QCOMPARE(g.columnWidth(6), before);
        QCoreApplication::processEvents();
        QVERIFY(g.columnWidth(6) > before);
        QVERIFY(g.columnWidth(6) >= need(0, 6));
    }

    void guide_of_a_chosen_service() {
        EpgStore store;
        EitMyRec& rec = store.entry(1);
        rec.present = "2026/12/13 20:00:00\t01:00:00\tNews";
        for (const char* line : {"8/15\t2026/12/14 08:00:00\t00:30:00\tEight",
                                 "1/15\t2026/12/13 21:00:00\t00:45:00\tOne",
                                 "12/15\t2026/12/15 12:00:00\t01:00:00\tTwelve"})
            rec.schedule.push_back(line);
        EpgPage page(store, [] {
            return std::vector<std::pair<std::string, uint16_t>>{{"Channel One HD", 1},
                                                                 {"Other", 2}};
        });
        QVERIFY(!page.ExportBitBtn->isEnabled());
        page.EPG_TabShow();
        QCOMPARE(page.Service_Box->count(), 2);
        QCOMPARE(page.Service_Box->currentIndex(), -1);  // listing chooses nothing
        page.EPG_TabShow();
        QCOMPARE(page.Service_Box->count(), 2);

        page.select_first_service();
        QVERIFY(page.ExportBitBtn->isEnabled());
        const QTableWidget* pf = page.EIT_PF_Grid;
        QCOMPARE(cell(pf, 0, 0), QStringLiteral("EIT present/following information. Service - "
                                                "Channel One HD (0x1, 1)"));
        QCOMPARE(cell(pf, 2, 0), QStringLiteral("Now"));
        QCOMPARE(cell(pf, 2, 1), QStringLiteral("2026/12/13 20:00:00"));
        QCOMPARE(cell(pf, 2, 3), QStringLiteral("News"));
        QCOMPARE(pf->item(2, 3)->toolTip(), QStringLiteral("News"));  // whole where cut short
        QCOMPARE(cell(pf, 3, 1), QString());                          // no following event
        const QTableWidget* sch = page.EIT_Schedule_Grid;
        QCOMPARE(sch->rowCount(), 5);
        QCOMPARE((QStringList{cell(sch, 2, 3), cell(sch, 3, 3), cell(sch, 4, 3)}),
                 (QStringList{"One", "Eight", "Twelve"}));
        QCOMPARE(cell(sch, 3, 0), QStringLiteral("8/15"));

        // A service without guide data empties both grids.
        page.Service_Box->setCurrentIndex(1);
        page.Service_BoxChange();
        QCOMPARE(cell(pf, 2, 1), QString());
        QCOMPARE(sch->rowCount(), 3);
        QCOMPARE(cell(sch, 2, 3), QString());

        page.ResetEpgGrids();
        QCOMPARE(page.Service_Box->count(), 0);
        QVERIFY(!page.ExportBitBtn->isEnabled());
        QCOMPARE(cell(pf, 0, 0), QStringLiteral("EIT present/following information"));

        // The user picks a service before the page would: "Export" is offered
        // all the same, and the grids follow events that arrive later.
        page.EPG_TabShow();
        page.Service_Box->setCurrentIndex(0);
        page.Service_BoxChange();
        page.select_first_service();  // the user's choice stands
        QCOMPARE(page.Service_Box->currentIndex(), 0);
        QVERIFY(page.ExportBitBtn->isEnabled());
        QCOMPARE(sch->rowCount(), 5);
        rec.schedule.push_back("0/15\t2026/12/13 20:00:00\t01:00:00\tZero");
        rec.following = "2026/12/13 21:00:00\t00:45:00\tOne";
        page.refresh_guide();
        QCOMPARE(sch->rowCount(), 6);
        QCOMPARE(cell(sch, 2, 3), QStringLiteral("Zero"));
        QCOMPARE(cell(pf, 3, 3), QStringLiteral("One"));
    }

    void present_following_rows_stay_above_the_scroll_bar() {
        // A narrow page scrolls the grid sideways; its bar must not cover
        // the "Next" row, and a wide page has no bar and no gap for one.
        EpgStore store;
        EitMyRec& rec = store.entry(1);
        rec.present = "2026/12/13 20:00:00\t01:00:00\tNews of the day, with the weather";
        rec.following = "2026/12/13 21:00:00\t00:45:00\tA concert from the national hall";
        EpgPage page(store, [] {
            return std::vector<std::pair<std::string, uint16_t>>{{"One", 1}};
        });
        page.EPG_TabShow();
        page.select_first_service();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QTableWidget* pf = page.EIT_PF_Grid;
        for (const int width : {1800, 700, 520}) {
            page.resize(width, 400);
            QCoreApplication::processEvents();
            const QString where = QStringLiteral("%1 px").arg(width);
            const int next_bottom = pf->rowViewportPosition(3) + pf->rowHeight(3);
            QVERIFY2(next_bottom <= pf->viewport()->height(), qPrintable(where));
            QVERIFY2(pf->viewport()->height() - next_bottom < pf->rowHeight(3), qPrintable(where));
            if (width == 520) QVERIFY(pf->horizontalScrollBar()->isVisible());
            if (width == 1800) QVERIFY(!pf->horizontalScrollBar()->isVisible());
        }
    }

    void export_files() {
        QTemporaryDir dir;
        EpgStore store;
        EitMyRec& rec = store.entry(1);
        rec.schedule = {"8/15\t2026/12/14 08:00:00\t00:30:00\tEight; late",
                        "1/15\t2026/12/13 21:00:00\t00:45:00\tOne"};
        EpgPage page(store, [] {
            return std::vector<std::pair<std::string, uint16_t>>{{"A/B", 1}, {"Empty", 2}};
        });
        QStringList suggested, errors;
        std::pair<QString, int> answer;
        page.set_save_dialog([&](const QString& s) {
            suggested << s;
            return std::optional(answer);
        });
        page.set_error_sink([&](const QString& e) { errors << e; });
        page.set_work_folder([&dir] { return dir.path().toStdString(); });
        page.EPG_TabShow();
        page.select_first_service();

        // Text: arrival order, UTF-16LE with BOM, CR LF; ".txt" added.
        answer = {dir.filePath("guide"), 1};
        page.ExportBitBtnClick();
        QCOMPARE(suggested.back(), dir.filePath(QStringLiteral("EPG_A_B (0x1, 1)")));
        QCOMPARE(read_all(dir.filePath("guide.txt")),
                 utf16le_bom(u"8/15\t2026/12/14 08:00:00\t00:30:00\tEight; late\r\n"
                             u"1/15\t2026/12/13 21:00:00\t00:45:00\tOne\r\n"));
        // CSV: the rows as shown (sorted), ';' separated; ".csv" added.
        answer = {dir.filePath("guide"), 2};
        page.ExportBitBtnClick();
        QCOMPARE(read_all(dir.filePath("guide.csv")),
                 utf16le_bom(u"Section;Start time;Duration;Event\r\n"
                             u"1/15;2026/12/13 21:00:00;00:45:00;One\r\n"
                             u"8/15;2026/12/14 08:00:00;00:30:00;\"Eight; late\"\r\n"));
        // Events that arrived after the grid was filled are in both files;
        // a DVB line break, a tab and emphasis codes are written readably.
        rec.schedule.push_back(
            "2/15\t2026/12/13 22:00:00\t00:10:00\tNews\xC2\x8A"
            "Late\tedition \xC2\x86"
            "bold\xC2\x87");
        answer = {dir.filePath("later"), 1};
        page.ExportBitBtnClick();
        QVERIFY(read_all(dir.filePath("later.txt"))
                    .endsWith(utf16le_bom(u"2/15\t2026/12/13 22:00:00\t00:10:00\t"
                                          u"News Late edition bold\r\n")
                                  .mid(2)));
        answer = {dir.filePath("later"), 2};
        page.ExportBitBtnClick();
        QCOMPARE(read_all(dir.filePath("later.csv")),
                 utf16le_bom(u"Section;Start time;Duration;Event\r\n"
                             u"1/15;2026/12/13 21:00:00;00:45:00;One\r\n"
                             u"2/15;2026/12/13 22:00:00;00:10:00;\"News\nLate\tedition bold\"\r\n"
                             u"8/15;2026/12/14 08:00:00;00:30:00;\"Eight; late\"\r\n"));
        rec.schedule.pop_back();

        // A name with its own extension keeps it.
        answer = {dir.filePath("mine.lst"), 1};
        page.ExportBitBtnClick();
        QVERIFY(QFile::exists(dir.filePath("mine.lst")));

        // No guide data: the text export writes nothing.
        page.Service_Box->setCurrentIndex(1);
        page.Service_BoxChange();
        answer = {dir.filePath("empty"), 1};
        page.ExportBitBtnClick();
        QVERIFY(!QFile::exists(dir.filePath("empty.txt")));
        QVERIFY(errors.isEmpty());

        // A failed write is reported, not passed off as done.
        answer = {dir.filePath("no/such/folder/x.csv"), 2};
        page.ExportBitBtnClick();
        QCOMPARE(errors.size(), 1);
    }
};

QTEST_MAIN(PageGridsTest)
#include "page_grids_test.moc"
