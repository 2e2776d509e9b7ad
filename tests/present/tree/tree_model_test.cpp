// The tree control's model over a Tables view that grows section by section.
#include <QAbstractItemModelTester>
#include <QTreeView>
#include <QtTest>

#include "analysis/tables/decode_packet.h"
#include "core/clock.h"
#include "present/tree/tables_view.h"
#include "present/tree/tree_model.h"
#include "tests/support/section_builder.h"

namespace zentrio::test {

// A Tables view with its model checked by Qt's model tester, shown in a tree.
struct Rig {
    Rig() { model.attach(&widget); }
    ManualClock clock;
    AnalysisState state{clock, 1 << 16};
    TablesContext ctx{state};
    bool tables_ready = (tables_init(ctx), true);  // before the view is made
    EpgStore epg;
    TablesView view{ctx, epg};
    TreeModel model{view.tree()};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QTreeView widget;
};

class TreeModelTest : public QObject {
    Q_OBJECT

    void feed(TablesContext& ctx, TablesView& view, uint16_t pid, const Bytes& section) {
        for (const auto& p : packetize(pid, section, cc_[pid])) {
            uint16_t got = 0;
            if (decode_packet(ctx, p.data(), p.size(), got) == kDecodeOk) view.HandleTablePid(got);
        }
    }
    uint8_t cc_[8192] = {};

  private slots:
    void modelFollowsTheTablesViewAndKeepsExpansion() {
        Rig rig;
        TablesContext& ctx = rig.ctx;
        TablesView& view = rig.view;
        TreeModel& model = rig.model;
        QTreeView& widget = rig.widget;

        feed(ctx, view, 0, pat_section(7, 1, {{1, 0x100}}));
        feed(ctx, view, 16, network_section(0x40, 5, 1, {}, {{1, 2}}, 0, 1));
        feed(ctx, view, 0x100, pmt_section(1, 1, 0x101, {{0x02, 0x101}}));
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex root = model.index(0, 0);
        QCOMPARE(model.data(root).toString(), QStringLiteral("Tables"));
        QCOMPARE(model.rowCount(root), 3);
        QVERIFY(widget.isExpanded(root));

        // Expanding in the widget marks the node; a later rebuild keeps it open.
        const QModelIndex nit = model.index_of(view.tree().FindNodeAtLevel("NIT", 1));
        QVERIFY(nit.isValid());
        QCOMPARE(model.parent(nit), root);
        widget.expand(nit);
        QVERIFY(view.tree().FindNodeAtLevel("NIT", 1)->expanded());
        feed(ctx, view, 16, network_section(0x40, 5, 1, {}, {{1, 2}}, 1, 1));
        QVERIFY(widget.isExpanded(model.index_of(view.tree().FindNodeAtLevel("NIT", 1))));

        // Switching views swaps the whole tree under the model.
        view.SwitchView(kServicesView);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Services"));
        view.SwitchView(kTablesView);
        QVERIFY(widget.isExpanded(model.index_of(view.tree().FindNodeAtLevel("NIT", 1))));
        QCOMPARE(model.data(model.index(0, 0), TreeModel::kImageIndexRole).toInt(), -1);
    }

    // New versions and new tables arrive while the user stands on a field
    // line: the current row, the selection and the expansion stay, and the
    // arrow keys go on from there.
    void refreshesKeepTheUsersRow() {
        Rig rig;
        TablesContext& ctx = rig.ctx;
        TablesView& view = rig.view;
        TreeModel& model = rig.model;
        QTreeView& widget = rig.widget;
        widget.resize(400, 600);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        int resets = 0;
        connect(&model, &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });

        feed(ctx, view, 0, pat_section(7, 1, {{1, 0x100}}));
        feed(ctx, view, 16, network_section(0x40, 5, 1, {}, {{1, 2}}, 0, 1));
        const QModelIndex nit = model.index_of(view.tree().FindNodeAtLevel("NIT", 1));
        widget.expand(nit);
        QVERIFY(model.rowCount(nit) > 0);
        // Down to the NIT section's own field lines.
        QModelIndex table = nit;
        while (model.rowCount(table) > 0 && model.rowCount(model.index(0, 0, table)) > 0) {
            table = model.index(0, 0, table);
            widget.expand(table);
        }
        QVERIFY(model.rowCount(table) > 2);
        const QModelIndex field = model.index(1, 0, table);
        const QString field_text = field.data().toString();
        widget.setCurrentIndex(field);
        const QPersistentModelIndex held(field);

        // A new version of the NIT, then the PMT: rows come and change around it.
        feed(ctx, view, 16, network_section(0x40, 5, 2, {}, {{1, 2}}, 0, 1));
        feed(ctx, view, 0x100, pmt_section(1, 1, 0x101, {{0x02, 0x101}}));
        feed(ctx, view, 0, pat_section(7, 2, {{1, 0x100}, {2, 0x200}}));
        QCOMPARE(resets, 0);
        QVERIFY(held.isValid());
        QCOMPARE(widget.currentIndex(), QModelIndex(held));
        QCOMPARE(widget.currentIndex().data().toString(), field_text);
        QVERIFY(widget.selectionModel()->isSelected(held));
        QVERIFY(widget.isExpanded(held.parent()));

        // Keyboard walk: each key goes on from the row before it, not from the top.
        widget.setFocus();
        QTest::keyClick(&widget, Qt::Key_Down);
        QCOMPARE(widget.currentIndex().row(), held.row() + 1);
        feed(ctx, view, 16, network_section(0x40, 5, 3, {}, {{1, 2}}, 0, 1));
        QTest::keyClick(&widget, Qt::Key_Up);
        QCOMPARE(widget.currentIndex(), QModelIndex(held));
        QCOMPARE(resets, 0);

        // Another view replaces the rows; coming back shows the tree as it was left.
        view.SwitchView(kServicesView);
        QCOMPARE(resets, 1);
        view.SwitchView(kTablesView);
        QVERIFY(widget.isExpanded(model.index_of(view.tree().FindNodeAtLevel("NIT", 1))));
    }

    // A PAT with two bytes left over after its programs is cut short; the
    // next version is whole. The PAT's own caption is the same both times,
    // yet its row is redrawn without the warning.
    void aCutShortMarkThatChangesAloneIsRedrawn() {
        Rig rig;
        TreeModel& model = rig.model;
        feed(rig.ctx, rig.view, 0, long_section(0x00, 7, 1, {0x00, 0x01, 0xE1, 0x00, 0xAA, 0xBB}));
        const auto pat_row = [&] {
            return model.index_of(
                rig.view.tree().FindKeyed(rig.view.tree().first(), NodeKey(TreeRole::Pat)));
        };
        QVERIFY(pat_row().isValid());
        QVERIFY(!model.data(pat_row(), Qt::ToolTipRole).toString().isEmpty());
        const QString caption = model.data(pat_row()).toString();

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        feed(rig.ctx, rig.view, 0, pat_section(7, 2, {{1, 0x100}}));
        QCOMPARE(model.data(pat_row()).toString(), caption);
        QVERIFY(model.data(pat_row(), Qt::ToolTipRole).isNull());
        const bool redrawn = std::any_of(changed.begin(), changed.end(), [&](const auto& args) {
            const QModelIndex from = args.at(0).template value<QModelIndex>();
            const QModelIndex to = args.at(1).template value<QModelIndex>();
            return from.parent() == pat_row().parent() && from.row() <= pat_row().row() &&
                   to.row() >= pat_row().row();
        });
        QVERIFY(redrawn);
    }
};

}  // namespace zentrio::test

QTEST_MAIN(zentrio::test::TreeModelTest)
#include "tree_model_test.moc"
