// The table tree on a narrow panel: long field lines scroll sideways.
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "app/widgets/tree_width_fitter.h"

using namespace zentrio;

class TreeWidthFitterTest : public QObject {
    Q_OBJECT
  private slots:
    void long_lines_scroll_sideways() {
        QStandardItemModel model;
        const QString long_line =
            QStringLiteral("transport_stream_id = 18432 [0x4800] (a line longer than the panel)");
        for (int i = 0; i < 200; ++i) model.appendRow(new QStandardItem(QStringLiteral("short")));
        auto* deep = new QStandardItem(QStringLiteral("section"));
        deep->appendRow(new QStandardItem(long_line));
        model.appendRow(deep);
        QTreeView tree;
        tree.setHeaderHidden(true);
        tree.setUniformRowHeights(true);
        tree.setModel(&model);
        TreeWidthFitter fitter(&tree);
        tree.resize(220, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        fitter.fit();
        // Only short lines in sight: the column fills the view, no bar.
        QCOMPARE(tree.columnWidth(0), tree.viewport()->width());
        const int text = tree.fontMetrics().horizontalAdvance(long_line);
        // The long line comes into sight: the column takes its whole width.
        tree.expand(deep->index());
        tree.scrollToBottom();
        fitter.fit();
        QVERIFY2(tree.columnWidth(0) >= text,
                 qPrintable(QStringLiteral("%1 px for %2").arg(tree.columnWidth(0)).arg(text)));
        QTRY_VERIFY(tree.horizontalScrollBar()->maximum() > 0);
        // Back to the top by scrolling: the width stays, so the bar does not
        // jump away under the hand; a collapse lets it shrink again.
        tree.scrollToTop();
        fitter.fit();
        QVERIFY(tree.columnWidth(0) >= text);
        tree.collapse(deep->index());
        QTRY_COMPARE(tree.columnWidth(0), tree.viewport()->width());
    }
};

QTEST_MAIN(TreeWidthFitterTest)
#include "tree_width_fitter_test.moc"
