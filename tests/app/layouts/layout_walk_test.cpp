// The window at every size of the "Layouts" menu and at sizes a user drags
// it to, on the screen the test is given (96 or 192 DPI, device-pixel
// ratio 1, 1.5 or 2): every visible widget inside its parent, none over a
// sibling, none squeezed to nothing.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "app/layouts/layout_rules.h"
#include "app/settings/settings.h"
#include "app/startup/main_form.h"
#include "frontend/rf/led_bar_meter.h"
#include "frontend/rf/rf_page.h"
#include "tests/app/window_parts.h"

using namespace zentrio;
using zentrio::test::part;

namespace {

// Drawn on purpose over the chart they belong to.
const QStringList kOverlays = {QStringLiteral("CaptureBtn"), QStringLiteral("BufferingBanner")};

QString name_of(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

void walk(const QWidget* w, const QString& path, QStringList& faults) {
    QList<const QWidget*> kids;
    for (const QObject* o : w->children()) {
        const auto* k = qobject_cast<const QWidget*>(o);
        if (k && !k->isWindow() && k->isVisible()) kids << k;
    }
    // What a scroll area scrolls may be larger than its viewport.
    const bool scrolled = w->objectName() == QLatin1String("qt_scrollarea_viewport");
    for (qsizetype i = 0; i < kids.size(); ++i) {
        const QWidget* k = kids[i];
        const QString here = path + '/' + name_of(k);
        if (k->width() <= 0 || k->height() <= 0)
            faults << here + QStringLiteral(" squeezed");
        else if (!scrolled && !w->rect().contains(k->geometry()))
            faults << here + QStringLiteral(" outside its parent");
        for (qsizetype j = i + 1; j < kids.size(); ++j) {
            if (kOverlays.contains(k->objectName()) || kOverlays.contains(kids[j]->objectName()))
                continue;
            if (k->geometry().intersects(kids[j]->geometry()))
                faults << here + QStringLiteral(" over ") + name_of(kids[j]);
        }
        walk(k, here, faults);
    }
}

// Cut texts and rows the walk cannot see: whole names in the TR 101 290
// lists, the source box's labels, the guide's rows above its scroll bar.
QStringList cut_texts(const TMainForm& f, const QString& context) {
    QStringList faults;
    for (const char* name :
         {"Level1ColListBox", "Level2ColListBox", "Level3ColListBox", "MicsColListBox"}) {
        const auto* list = part<QTreeWidget>(f, name);
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            const QModelIndex i = list->model()->index(r, 1);
            if (list->header()->sectionSize(1) < list->sizeHintForIndex(i).width())
                faults << context + ' ' + i.data().toString() + QStringLiteral(" shortened");
        }
    }
    for (const char* name : {"ActiveFLabel", "ActiveBLabel", "ActiveSLabel"}) {
        const auto* label = part<QLabel>(f, name);
        if (label->width() < label->sizeHint().width())
            faults << context + ' ' + label->text() + QStringLiteral(" cut");
    }
    const auto* pf = part<QTableWidget>(f, "EIT_PF_Grid");
    if (pf->isVisible() && pf->rowViewportPosition(3) + pf->rowHeight(3) > pf->viewport()->height())
        faults << context + QStringLiteral(" the guide's \"Next\" row under its scroll bar");
    return faults;
}

QStringList faults_on_every_page(TMainForm& f, const QString& context) {
    QStringList faults;
    auto* pages = part<QTabWidget>(f, "PageControl1");
    const int shown = pages->currentIndex();
    for (int p = 0; p < pages->count(); ++p) {
        if (!pages->isTabVisible(p)) continue;
        pages->setCurrentIndex(p);
        QApplication::processEvents();
        QStringList here;
        walk(&f, QString(), here);
        here << cut_texts(f, QString());
        for (const QString& fault : here)
            faults << context + ' ' + pages->tabText(p) + ": " + fault;
    }
    pages->setCurrentIndex(shown);
    return faults;
}

}  // namespace

class LayoutWalkTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    MainFormOptions options() {
        MainFormOptions o;
        o.store_size = 188 * 64;
        o.user_folder = dir_.path().toStdString();
        o.config_home = (dir_.path() + QStringLiteral("/config")).toStdString();
        return o;
    }

  private slots:
    void every_layout_item_fits() {
        TMainForm f(options());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QStringList faults;
        for (int i = 0; i < kLayoutCount; ++i) {
            f.LayoutClick(i);
            QApplication::processEvents();
            const QSize want = i == kFullScreenLayout
                                   ? f.screen()->availableGeometry().size()
                                   : QSize(kLayouts[size_t(i)].width, kLayouts[size_t(i)].height);
            // The window takes the size asked for: its contents fit in it. On
            // a 192 DPI screen the same texts need twice the room: the window
            // may then be larger, but stays on the screen.
            if (f.logicalDpiY() <= 96)
                QCOMPARE(f.frameGeometry().size(), want);
            else
                QVERIFY(f.screen()->availableGeometry().contains(f.frameGeometry()));
            faults << faults_on_every_page(f, QString::fromLatin1(kLayouts[size_t(i)].caption));
            // Pictures to look at: ZENTRIO_LAYOUT_SHOTS=folder.
            if (const QString shots = qEnvironmentVariable("ZENTRIO_LAYOUT_SHOTS");
                !shots.isEmpty())
                f.grab().save(shots +
                              QStringLiteral("/layout-%1-dpi%2.png").arg(i).arg(f.logicalDpiY()));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void any_size_a_user_drags_to() {
        TMainForm f(options());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QStringList faults;
        for (const QSize size : {QSize(1280, 720), QSize(1366, 768), QSize(1440, 900),
                                 QSize(1920, 1200), QSize(2560, 1440), QSize(3840, 2160)}) {
            f.showNormal();
            // Dragged there: through the sizes between, as a drag goes.
            const QSize from = f.size();
            for (int step = 1; step <= 4; ++step) {
                f.resize(from + (size - from) * step / 4);
                QApplication::processEvents();
            }
            if (f.logicalDpiY() <= 96) QCOMPARE(f.size(), size);
            faults << faults_on_every_page(
                f, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // A 1024 x 700 screen less the window's frame: every page whole, the
    // bottom buttons with their whole captions, the source box with its
    // longest texts, the pages with the larger part of the height.
    void fits_a_small_screen() {
        TMainForm f(options());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        if (f.logicalDpiY() > 96) QSKIP("the small screen is one of 96 DPI");
        part<QGroupBox>(f, "AdvGroupBox1")->setTitle(QStringLiteral("RF Source: Rai "));
        part<QLabel>(f, "ActiveFLabel")
            ->setText(QStringLiteral("DVB-T2 Lite, Frequency: 858.000 MHz"));
        part<QLabel>(f, "ActiveBLabel")->setText(QStringLiteral("Symbol Rate: 45.00 Mbps"));
        part<QLabel>(f, "ActiveSLabel")->setText(QStringLiteral("Bitrate: 100.00 MBit/s"));
        // The desktop size first: what the lists panel then has, it has again
        // there after the small size.
        f.resize(1920, 1050);
        QApplication::processEvents();
        auto* pages = part<QTabWidget>(f, "PageControl1");
        auto* lists = part<QWidget>(f, "CategoryPanelGroup2");
        const int lists_tall = lists->height();
        QVERIFY(!part<QScrollArea>(f, "EtrListsScroll")->horizontalScrollBar()->isVisible());
        const QSize small(1024, 670);
        const QSize least = f.minimumSizeHint().expandedTo(f.minimumSize());
        QStringList parts;
        for (const char* name : {"LPanel", "CPanel", "BPanel", "PageControl1",
                                 "CategoryPanelGroup2", "BtnPanel", "AdvGroupBox1"}) {
            const QSize m = part<QWidget>(f, name)->minimumSizeHint();
            parts << QStringLiteral("%1 %2x%3")
                         .arg(QLatin1String(name))
                         .arg(m.width())
                         .arg(m.height());
        }
        QVERIFY2(
            least.width() <= small.width() && least.height() <= small.height(),
            qPrintable(
                QStringLiteral("window at least %1x%2: ").arg(least.width()).arg(least.height()) +
                parts.join(QStringLiteral(", "))));
        f.resize(small);
        QApplication::processEvents();
        QCOMPARE(f.size(), small);
        QStringList faults = faults_on_every_page(f, QStringLiteral("1024x670"));
        // The pages get two thirds of the centre, the lists the rest.
        const int centre = pages->height() + lists->height();
        if (pages->height() < centre * 2 / 3)
            faults << QStringLiteral("pages %1 px of %2").arg(pages->height()).arg(centre);
        auto* buttons = part<QWidget>(f, "BtnPanel");
        for (QPushButton* b : buttons->findChildren<QPushButton*>()) {
            const int caption = b->fontMetrics().horizontalAdvance(b->text());
            // The caption and the style's padding around it.
            if (b->contentsRect().width() < caption || b->width() < b->minimumSizeHint().width())
                faults << b->text() + QStringLiteral(" cut: %1 px for %2")
                                          .arg(b->width())
                                          .arg(b->minimumSizeHint().width());
        }
        f.resize(1920, 1050);
        QApplication::processEvents();
        QCOMPARE(lists->height(), lists_tall);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void rf_arrangement_follows_the_layouts() {
        TMainForm f(options());
        f.show();
        auto* pages = part<QTabWidget>(f, "PageControl1");
        auto* meter = part<frontend::LedBarMeter>(f, "SSI_LedMatrix");
        QWidget* views = f.rf_page()->views();
        // No configuration yet: the DVB-T2 arrangement.
        f.LayoutClick(0);
        QCOMPARE(meter->cells(), 80);
        QVERIFY(pages->isTabVisible(6));
        QVERIFY(f.rf_t2_page()->isAncestorOf(views));
        f.LayoutClick(3);  // both compact: not compacted twice
        QCOMPARE(meter->cells(), 80);
        QCOMPARE(f.previous_layout_index(), 3);
        f.LayoutClick(5);
        QCOMPARE(meter->cells(), 100);
        QVERIFY(!pages->isTabVisible(6));
        QVERIFY(f.rf_page()->isAncestorOf(views));
        QCOMPARE(pages->currentWidget(), static_cast<QWidget*>(f.rf_page()));
        QVERIFY(part<QAction>(f, "L1600x1024")->isChecked());
        // The choice is written to the settings.
        Settings read;
        QVERIFY(read_settings(f.settings_path(), {}, read));
        QCOMPARE(read.layout, 5);
    }
};

QTEST_MAIN(LayoutWalkTest)
#include "layout_walk_test.moc"
